// Finds, reads and answers the message boxes that the reports show, from the
// test's own thread while another thread or a child process waits in the box.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/WindowsApi.h"

namespace Testing {

// The box with this caption, or null when none appears within the time.
inline HWND WaitForMessageBox(const wchar_t* caption, DWORD timeoutMs = 15000) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND box = FindWindowW(L"#32770", caption);
    if (box != nullptr) return box;
    if (GetTickCount() - start > timeoutMs) return nullptr;
    Sleep(20);
  }
}

// The message text of a box (its static control 0xFFFF).
inline std::wstring MessageBoxText(HWND box) {
  wchar_t text[8192] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 8192);
  return text;
}

inline void SendControlKey(bool down) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_CONTROL;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

// Holds CTRL down, through keyboard input, until the box's thread reads it as
// held (checked through its input state, which this thread shares while
// attached; the caller detaches). Keyboard input goes to the foreground
// window, which another program's window may take at any moment, and Wine
// takes the key state from the X server when a window gets the X focus,
// undoing a key pressed just before: so wait for the box to be in front, let
// the focus settle, and try again until the key is seen. False when it never
// was.
inline bool HoldControlFor(HWND box) {
  bool held = false;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    SetForegroundWindow(box);
    for (DWORD start = GetTickCount(); GetForegroundWindow() != box && GetTickCount() - start < 2000;) Sleep(20);
    Sleep(300);
    SendControlKey(true);
    for (DWORD start = GetTickCount(); !held && GetTickCount() - start < 1000; Sleep(10))
      held = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  }
  return held;
}

// Presses OK; with control, CTRL is held down while the box takes the OK and
// released once the box is gone. A held key repeats, as a keyboard's does:
// Wine reads the key state back from the X server whenever any window of the
// desktop gets the focus, which would release it under the box's feet.
// False when the box stays or CTRL could not be held.
inline bool AnswerMessageBoxOk(HWND box, bool control = false) {
  const DWORD boxThread = GetWindowThreadProcessId(box, nullptr);
  const DWORD ownThread = GetCurrentThreadId();
  const bool attached = control && AttachThreadInput(ownThread, boxThread, TRUE);
  const bool held = attached && HoldControlFor(box);
  std::atomic<bool> repeating{held};
  std::thread repeater([&] {
    while (repeating) {
      SendControlKey(true);
      Sleep(5);
    }
  });
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  const DWORD start = GetTickCount();
  while (IsWindow(box) && GetTickCount() - start < 10000) Sleep(5);
  // The box's thread reads the key right after the box is gone.
  Sleep(200);
  repeating = false;
  repeater.join();
  if (attached) AttachThreadInput(ownThread, boxThread, FALSE);
  if (control) SendControlKey(false);
  return !IsWindow(box) && (held || !control);
}

// Waits for the box with this caption, keeps its text when asked and presses
// OK. False when no box appeared within the time.
inline bool AnswerNextMessageBox(const wchar_t* caption, std::wstring* text = nullptr, DWORD timeoutMs = 15000) {
  HWND box = WaitForMessageBox(caption, timeoutMs);
  if (box == nullptr) return false;
  if (text != nullptr) *text = MessageBoxText(box);
  AnswerMessageBoxOk(box);
  return true;
}

// Lines of a text that ends its lines in CR LF or LF, without the line ends.
inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace Testing
