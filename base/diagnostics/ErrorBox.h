// A plain error message box over the active window, and the full-screen test
// it uses to get a full-screen window out of the box's way.
#pragma once

struct HWND__;

namespace CBase {

// Shows the message (null: empty) in a box titled "Error", owned by the active
// window; a full-screen active window is minimised first. The file name, line
// and expression are accepted for the shape of a report callback and ignored.
// Returns 0.
int ShowErrorBox(const char* fileName, int line, const char* expression, const char* message);

// True when the window's rectangle is exactly the whole primary screen; false
// for no window or when the screen size or the rectangle cannot be read.
bool IsFullScreenWindow(HWND__* window);

}  // namespace CBase
