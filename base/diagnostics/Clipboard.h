// Plain text on the clipboard (CF_TEXT), without an owner window.
#pragma once

namespace CBase {

// Replaces the clipboard content by the text (null: the empty text). Does
// nothing when the clipboard cannot be opened.
void CopyTextToClipboard(const char* text);

// Copies the clipboard's text into buffer, cut to size - 1 bytes and
// terminated; empty when the clipboard holds no text. Returns 0 for a null
// buffer, a size of 0 or a clipboard that cannot be opened, otherwise the
// result of closing the clipboard (non-zero on success).
int GetClipboardText(char* buffer, int size);

}  // namespace CBase
