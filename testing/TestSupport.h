// Helpers for the tests: scoped temporary folders and registry keys, child
// processes with a time limit, whole-file reads and writes. Tests only.
#pragma once

#include <cstdint>
#include <string>

#include "base/WindowsApi.h"

namespace Testing {

// The folder of the running test program; every program of the build lands there.
std::wstring ProgramFolder();

// A new, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class CScopedTempDir {
public:
  CScopedTempDir();
  ~CScopedTempDir();
  CScopedTempDir(const CScopedTempDir&) = delete;
  CScopedTempDir& operator=(const CScopedTempDir&) = delete;

  const std::wstring& Path() const { return m_path; }
  // Path() joined with a relative path by a backslash.
  std::wstring operator/(const std::wstring& relative) const { return m_path + L"\\" + relative; }

private:
  std::wstring m_path;
};

// Removes a registry key and all below it, now and again on destruction, so a
// test starts and leaves without it.
class CScopedRegistryKey {
public:
  CScopedRegistryKey(HKEY root, std::wstring path);
  ~CScopedRegistryKey();
  CScopedRegistryKey(const CScopedRegistryKey&) = delete;
  CScopedRegistryKey& operator=(const CScopedRegistryKey&) = delete;

  const std::wstring& Path() const { return m_path; }
  void SetString(const wchar_t* name, const std::wstring& value) const;
  void SetDword(const wchar_t* name, DWORD value) const;
  // Empty when the value is missing or not a REG_SZ.
  std::wstring GetString(const wchar_t* name) const;
  bool HasValue(const wchar_t* name) const;

private:
  HKEY m_root;
  std::wstring m_path;
};

// Makes every folder on the path (backslashes); true when it exists afterwards.
bool MakeFolders(const std::wstring& path);
void RemoveTree(const std::wstring& path);

bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// Empty when the file cannot be read.
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);

struct SProcessResult {
  bool started = false;
  bool timedOut = false;
  DWORD exitCode = 0;
};

// Starts a program with a whole command line (quote it yourself) in a folder
// (empty: this process's current folder) and waits up to timeoutMs for it.
// A program that outlives the limit is terminated.
SProcessResult RunProcess(const std::wstring& application, const std::wstring& commandLine,
                          const std::wstring& folder = L"", DWORD timeoutMs = 20000);

// Polls for a file until it exists or timeoutMs passes.
bool WaitForFile(const std::wstring& path, DWORD timeoutMs = 10000);

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace Testing
