// ASCII case folding, the library's only kind: letters outside A-Z (and every
// byte of a UTF-8 sequence) stay as they are, whatever the C runtime's locale.
#pragma once

namespace CBase {

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace CBase
