/*
 * Wraps the Win32 calls that tests need for folders, registry keys, files, child processes and
 * text encodings. Failures show as false, empty text or result fields, not as exceptions of these
 * helpers' own. The two scoped classes keep a path and delete what it names in their destructors,
 * the folder one through RemoveTree. File, search and process handles sit in scoped wrappers, so
 * early returns close them.
 */
#include "testing/TestSupport.h"

#include <vector>

#include "base/ScopedHandle.h"

namespace Testing {

std::wstring ProgramFolder() {
  // Room for the longest path Windows handles, so the result is not cut short.
  std::vector<wchar_t> buffer(32768);
  DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  std::wstring path(buffer.data(), length);
  // Without a trailing separator: C:\build\Tests.exe gives C:\build.
  return path.substr(0, path.find_last_of(L"\\/"));
}

CScopedTempDir::CScopedTempDir() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  static LONG counter = 0;
  // CreateDirectoryW fails on a folder that exists, so a leftover name is passed over for the next
  // number and the folder is new. The process id keeps programs running at once apart, the
  // interlocked counter the objects of one program.
  for (;;) {
    wchar_t name[64];
    wsprintfW(name, L"cbase-test-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    std::wstring candidate = std::wstring(temp) + name;
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      m_path = candidate;
      return;
    }
  }
}

CScopedTempDir::~CScopedTempDir() { RemoveTree(m_path); }

CScopedRegistryKey::CScopedRegistryKey(HKEY root, std::wstring path) : m_root(root), m_path(std::move(path)) {
  // The tree goes first because RegDeleteKeyW refuses a key with subkeys. Results are ignored: a
  // key that is not there is what is wanted.
  RegDeleteTreeW(m_root, m_path.c_str());
  RegDeleteKeyW(m_root, m_path.c_str());
}

CScopedRegistryKey::~CScopedRegistryKey() {
  RegDeleteTreeW(m_root, m_path.c_str());
  RegDeleteKeyW(m_root, m_path.c_str());
}

void CScopedRegistryKey::SetString(const wchar_t* name, const std::wstring& value) const {
  // Makes the key if it is missing. The size is in bytes and includes the terminating zero: "abc"
  // takes 8.
  RegSetKeyValueW(m_root, m_path.c_str(), name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void CScopedRegistryKey::SetDword(const wchar_t* name, DWORD value) const {
  RegSetKeyValueW(m_root, m_path.c_str(), name, REG_DWORD, &value, sizeof value);
}

std::wstring CScopedRegistryKey::GetString(const wchar_t* name) const {
  std::vector<wchar_t> buffer(32768);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  // The type flag refuses other types and ensures a terminating zero, which the return below
  // relies on.
  if (RegGetValueW(m_root, m_path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
    return std::wstring();
  return std::wstring(buffer.data());
}

bool CScopedRegistryKey::HasValue(const wchar_t* name) const {
  return RegGetValueW(m_root, m_path.c_str(), name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool MakeFolders(const std::wstring& path) {
  // The search starts behind the root: for C:\a\b it finds the backslash at 4 and makes C:\a, then
  // the last call makes the whole path. Single results are ignored, as existing folders fail too;
  // the attributes decide.
  for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(path.c_str(), nullptr);
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveTree(const std::wstring& path) {
  // An empty path would turn the pattern into \*, the root of the current drive.
  if (path.empty()) return;
  WIN32_FIND_DATAW entry;
  CBase::CScopedFindHandle find(FindFirstFileW((path + L"\\*").c_str(), &entry));
  if (find) {
    do {
      std::wstring name = entry.cFileName;
      // Following these would recurse into the folder itself or its parent.
      if (name == L"." || name == L"..") continue;
      std::wstring child = path + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        // DeleteFileW refuses read-only files.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find.Get(), &entry));
  }
  // An open search keeps the folder in use, so it must be closed before the removal.
  find.Reset();
  RemoveDirectoryW(path.c_str());
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  CBase::CScopedFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path) {
  // Sharing for writing lets this read a file that another program still has open, such as a log.
  CBase::CScopedFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::string();
  std::string bytes;
  char chunk[65536];
  // At the end of the file ReadFile succeeds with zero bytes, so the loop tests both.
  DWORD got = 0;
  while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  return bytes;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

SProcessResult RunProcess(const std::wstring& application, const std::wstring& commandLine,
                          const std::wstring& folder, DWORD timeoutMs) {
  SProcessResult result;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info))
    return result;
  CBase::CScopedKernelHandle process(info.hProcess);
  CBase::CScopedKernelHandle thread(info.hThread);
  result.started = true;
  // TerminateProcess returns before the process is gone, hence the second wait. The exit code is
  // then 0xDEAD.
  if (WaitForSingleObject(process.Get(), timeoutMs) != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(process.Get(), 0xDEAD);
    WaitForSingleObject(process.Get(), 5000);
  }
  GetExitCodeProcess(process.Get(), &result.exitCode);
  return result;
}

bool WaitForFile(const std::wstring& path, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!FileExists(path)) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call only measures. Explicit lengths keep a terminator out of the result, and the
  // empty text returned early because a length of 0 is an error here.
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(units, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], units);
  return text;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return std::string();
  int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                                  nullptr);
  std::string text(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), &text[0], bytes, nullptr, nullptr);
  return text;
}

}  // namespace Testing
