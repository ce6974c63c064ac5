// The file index of CWindowsFileSystem: the scan of the root, the keys, and
// the answers given from memory.
#include <cstring>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/StringPool.h"
#include "base/io/WindowsFileSystem.h"
#include "base/text/TextHash.h"

namespace CBase {

namespace {

uint64_t TimeOf(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool IsDirectoryEntry(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A key over the scratch text, for lookups; it is interned before it is stored.
CHashKey LookupKey(CTextBuffer& keyText) { return CHashKey{HashText(keyText.GetText()), keyText.GetText()}; }

}  // namespace

void CWindowsFileSystem::MakeIndexKey(CTextBuffer& out, const CUtf8String& path) {
  const uint32_t start = out.GetLength();
  const char* text = path.GetText();
  // Only '\' is skipped: a path with a leading '/' keeps a separator in its
  // key and so is never found.
  while (*text == '\\') ++text;
  out.AppendMapped(text, MapLowerSlash);
  uint32_t length = out.GetLength();
  while (length > start && out.GetText()[length - 1] == '\\') --length;
  out.SetLength(length);
}

void CWindowsFileSystem::RebuildIndex() {
  m_index.Clear();
  if (m_useIndex) ScanDirectory(CUtf8String());
}

void CWindowsFileSystem::ScanDirectory(const CUtf8String& relativeDirectory) {
  CTextBuffer pattern;
  pattern.Append(m_root.GetText(), m_root.GetLength());
  if (!relativeDirectory.IsEmpty()) {
    if (!m_root.IsEmpty()) pattern.Append('\\');
    pattern.Append(relativeDirectory.GetText(), relativeDirectory.GetLength());
  }
  // Without root and directory the scan is of the current directory, where
  // the paths of such a file system resolve; "\*" would be the drive's root.
  pattern.Append(pattern.GetLength() > 0 ? "\\*" : "*");
  CWideTextBuffer widePattern;
  widePattern.AppendUtf8(pattern.GetText(), pattern.GetLength());

  WIN32_FIND_DATAW data;
  const CScopedFindHandle find(::FindFirstFileW(widePattern.GetText(), &data));
  if (!find) return;
  do {
    if (std::wcscmp(data.cFileName, L"..") == 0) continue;
    const bool isDirectory = IsDirectoryEntry(data);
    const SFileIndexEntry entry{isDirectory ? static_cast<uint32_t>(eIndexDirectory) : 0u, data.nFileSizeLow,
                                TimeOf(data.ftLastWriteTime)};

    CUtf8String relative(relativeDirectory);
    if (!relative.IsEmpty()) relative.Append("\\");
    relative.Append(CUtf8String(data.cFileName));

    CTextBuffer keyText;
    keyText.Append(relative.GetText(), relative.GetLength());
    keyText.ToLower();
    m_index.Insert(GetStringPool().Intern(keyText.GetText()), entry);

    // "." is recorded like any other entry, but not descended into.
    if (isDirectory && std::wcscmp(data.cFileName, L".") != 0) ScanDirectory(relative);
  } while (::FindNextFileW(find.Get(), &data));
}

void CWindowsFileSystem::MarkModified(const CUtf8String& path) {
  if (!m_useIndex) return;
  CTextBuffer keyText;
  MakeIndexKey(keyText, path);
  const CHashKey key = LookupKey(keyText);
  SFileIndexEntry* entry = m_index.Find(key);
  if (entry == nullptr) entry = &m_index.Insert(GetStringPool().Intern(key), SFileIndexEntry{0, 0, 0});
  entry->flags |= eIndexStale;
}

void CWindowsFileSystem::RefreshEntry(SFileIndexEntry& entry, const CUtf8String& path) {
  CTextBuffer full;
  ResolvePath(full, path);
  CWideTextBuffer wide;
  wide.AppendUtf8(full.GetText(), full.GetLength());
  WIN32_FIND_DATAW data;
  const CScopedFindHandle find(::FindFirstFileW(wide.GetText(), &data));
  if (!find) return;
  entry.flags &= ~static_cast<uint32_t>(eIndexStale);
  entry.size = data.nFileSizeLow;
  entry.lastWriteTime = TimeOf(data.ftLastWriteTime);
  if (IsDirectoryEntry(data)) entry.flags |= eIndexDirectory;
}

void CWindowsFileSystem::GetIndexedFileInfo(SFileInfo& out, const CUtf8String& path) {
  CTextBuffer keyText;
  MakeIndexKey(keyText, path);
  SFileIndexEntry* entry = m_index.Find(LookupKey(keyText));
  if (entry == nullptr) {
    out = SFileInfo{0, 0, false, false};
    return;
  }
  if ((entry->flags & eIndexStale) != 0) RefreshEntry(*entry, path);
  out = SFileInfo{entry->lastWriteTime, entry->size, true, (entry->flags & eIndexDirectory) != 0};
}

}  // namespace CBase
