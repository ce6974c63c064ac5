// Holds a file open without sharing it, as the update tool does while it
// rewrites the edition file, until it is ended.
//
//   FileHolder.exe PATH    writes PATH.held once the file is open

#include <string>

#include "base/WindowsApi.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  const std::wstring marker = std::wstring(argv[1]) + L".held";
  HANDLE held = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 4;
  CloseHandle(held);
  // Ended by the test; the time limit only keeps a forgotten holder from living on.
  Sleep(60000);
  CloseHandle(file);
  return 0;
}
