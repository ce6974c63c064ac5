// The one place that reads an entry of the disk for the file system and its
// index.
#include "base/io/FileSearch.h"

#include <cstring>
#include <cwchar>

namespace CBase {

namespace {

uint64_t TimeOf(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// "\", "C:\" and "C:": names FindFirstFileW never finds, because they have no
// entry in a parent folder.
bool IsBareRoot(const wchar_t* path) {
  if (path[0] == L'\\' && path[1] == 0) return true;
  return path[0] != 0 && path[1] == L':' && (path[2] == 0 || (path[2] == L'\\' && path[3] == 0));
}

}  // namespace

CFileSearch::CFileSearch(const wchar_t* pattern) : m_found(false) {
  std::memset(&m_data, 0, sizeof m_data);
  if (pattern[0] == 0) pattern = L".";
  m_find.Reset(::FindFirstFileW(pattern, &m_data));
  m_found = m_find.IsValid();
  if (m_found || !IsBareRoot(pattern)) return;
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!::GetFileAttributesExW(pattern, GetFileExInfoStandard, &attributes)) return;
  m_data.dwFileAttributes = attributes.dwFileAttributes;
  m_data.ftLastWriteTime = attributes.ftLastWriteTime;
  m_data.nFileSizeLow = attributes.nFileSizeLow;
  m_found = true;
}

bool CFileSearch::Next() {
  m_found = m_find.IsValid() && ::FindNextFileW(m_find.Get(), &m_data) != FALSE;
  return m_found;
}

bool CFileSearch::IsDotEntry() const {
  return std::wcscmp(m_data.cFileName, L".") == 0 || std::wcscmp(m_data.cFileName, L"..") == 0;
}

SFoundEntry CFileSearch::GetEntry() const {
  const bool directory = (m_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Wine reports a linked folder as directory plus reparse point (0x410).
  const bool link = (m_data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return SFoundEntry{TimeOf(m_data.ftLastWriteTime), m_data.nFileSizeLow, directory, directory && !link, link};
}

}  // namespace CBase
