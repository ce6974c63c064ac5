// Stands in for the game and the update tool in the launcher's tests: records
// how it was started in "<own path>.started.txt" and exits.
//
// The record is UTF-8, one "name=value" line each for the process id, the
// command line, the current folder and the image path. It is written under
// another name and renamed, so a reader never sees half of it.

#include <string>

#include "base/WindowsApi.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? bytes - 1 : 0, '\0');
  if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  wchar_t image[32768] = {};
  GetModuleFileNameW(nullptr, image, 32768);
  wchar_t folder[32768] = {};
  GetCurrentDirectoryW(32768, folder);

  std::string record = "pid=" + std::to_string(GetCurrentProcessId()) + "\n";
  record += "commandline=" + Utf8(GetCommandLineW()) + "\n";
  record += "folder=" + Utf8(folder) + "\n";
  record += "image=" + Utf8(image) + "\n";

  const std::wstring target = std::wstring(image) + L".started.txt";
  const std::wstring partial = target + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 3;
  return 0;
}
