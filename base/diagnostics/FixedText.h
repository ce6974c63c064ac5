// UTF-8 / UTF-16 conversion into caller buffers, for the paths that must not
// allocate (failure report, crash report, minidump).
//
// A text that does not fit is cut at the last whole character that does; the
// result is always terminated when size is at least 1.
#pragma once

namespace CBase {

// Returns the units written, terminator excluded. Null text: empty.
int Utf8ToUtf16Fixed(const char* text, wchar_t* out, int size);
// Returns the bytes written, terminator excluded. Null text: empty.
int Utf16ToUtf8Fixed(const wchar_t* text, char* out, int size);

}  // namespace CBase
