// Plain text on the clipboard, without an owner window: the library's UTF-8
// bytes as CF_TEXT, and the same text as CF_UNICODETEXT for Unicode readers.
#pragma once

namespace CBase {

// Replaces the clipboard content by the text (null: the empty text), as
// CF_TEXT byte for byte and as CF_UNICODETEXT converted from UTF-8. Allocates
// nothing from the heap but the clipboard's own global memory. Does nothing
// when the clipboard cannot be opened.
void CopyTextToClipboard(const char* text);

// Copies the clipboard's CF_TEXT into buffer, cut to size - 1 bytes and
// terminated; empty when the clipboard holds no text. Returns 0 for a null
// buffer, a size of 0 or a clipboard that cannot be opened, otherwise the
// result of closing the clipboard (non-zero on success).
int GetClipboardText(char* buffer, int size);

}  // namespace CBase
