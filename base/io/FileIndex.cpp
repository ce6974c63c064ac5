// The file index of CWindowsFileSystem: the scan of the root, the keys, and
// the answers given from memory.
#include "base/io/FileIndex.h"

#include "base/io/FileSearch.h"
#include "base/io/StringPool.h"
#include "base/io/WindowsFileSystem.h"
#include "base/text/AsciiCase.h"
#include "base/text/PathText.h"
#include "base/text/TextHash.h"

namespace CBase {

namespace {

// A key over the scratch text, for lookups; it is interned before it is stored.
CHashKey LookupKey(CTextBuffer& keyText) { return CHashKey{HashText(keyText.GetText()), keyText.GetText()}; }

SFileIndexEntry RecordOf(const SFoundEntry& found) {
  return SFileIndexEntry{found.directory ? static_cast<uint32_t>(eIndexDirectory) : 0u, found.size,
                         found.lastWriteTime};
}

// Without a root a leading separator names the drive's root or a network
// share, not a place under the current folder that the index holds.
bool OutsideRootlessIndex(const CUtf8String& root, const CUtf8String& path) {
  return root.IsEmpty() && IsPathSeparator(path.GetText()[0]);
}

constexpr uint32_t kNoKey = 0xFFFFFFFFu;
// Keys of paths shorter than this are built on the stack by lookups.
constexpr uint32_t kShortKey = 260;

// Writes the key of the length bytes at in to out and returns its length, or
// kNoKey. out may be in itself: the key never grows past what it has read,
// since every piece but the first was preceded by at least one separator.
uint32_t BuildKey(const char* in, uint32_t length, char* out) {
  const char* const end = in + length;
  char* write = out;
  while (in < end) {
    while (in < end && IsPathSeparator(*in)) ++in;
    const char* piece = in;
    while (in < end && !IsPathSeparator(*in)) {
      const char c = *in;
      // A pattern, a drive or a stream name: only the disk can say.
      if (c == '*' || c == '?' || c == ':' || c == '\0') return kNoKey;
      ++in;
    }
    const uint32_t size = static_cast<uint32_t>(in - piece);
    if (size == 0 || (size == 1 && piece[0] == '.')) continue;
    if (size == 2 && piece[0] == '.' && piece[1] == '.') {
      if (write == out) return kNoKey;  // above the root
      while (write > out && write[-1] != '\\') --write;
      if (write > out) --write;
      continue;
    }
    if (write > out) *write++ = '\\';
    for (uint32_t i = 0; i < size; ++i) *write++ = FoldAscii(piece[i]);
  }
  *write = 0;
  return static_cast<uint32_t>(write - out);
}

}  // namespace

bool CWindowsFileSystem::MakeIndexKey(CTextBuffer& out, const CUtf8String& path) {
  const uint32_t start = out.GetLength();
  out.Append(path.GetText(), path.GetLength());
  char* const key = out.GetText() + start;
  const uint32_t length = BuildKey(key, path.GetLength(), key);
  out.SetLength(length == kNoKey ? start : start + length);
  return length != kNoKey;
}

bool CWindowsFileSystem::IndexKeyOf(CTextBuffer& out, const CUtf8String& path) const {
  if (OutsideRootlessIndex(m_root, path)) return false;
  return MakeIndexKey(out, path);
}

void CWindowsFileSystem::RebuildIndex() {
  m_index.Clear();
  if (!m_useIndex) return;
  // The root has the empty key; a drive root has no "." entry to give it.
  CWideTextBuffer root;
  root.AppendUtf8(m_root.GetText(), m_root.GetLength());
  const CFileSearch search(root.GetText());
  if (!search.Found() || !search.GetEntry().directory) return;
  m_index.Insert(GetStringPool().Intern(""), RecordOf(search.GetEntry()));
  ScanDirectory(CUtf8String());
}

void CWindowsFileSystem::ScanDirectory(const CUtf8String& relativeDirectory) {
  CTextBuffer pattern;
  ResolvePath(pattern, relativeDirectory);
  // Without root and directory the scan is of the current directory, where
  // the paths of such a file system resolve; "\*" would be the drive's root.
  const uint32_t length = pattern.GetLength();
  if (length > 0 && pattern.GetText()[length - 1] != '\\') pattern.Append('\\');
  pattern.Append('*');
  CWideTextBuffer widePattern;
  widePattern.AppendUtf8(pattern.GetText(), pattern.GetLength());

  for (CFileSearch search(widePattern.GetText()); search.Found(); search.Next()) {
    if (search.IsDotEntry()) continue;
    const SFoundEntry found = search.GetEntry();

    CUtf8String relative(relativeDirectory);
    if (!relative.IsEmpty()) relative.Append("\\");
    relative.Append(CUtf8String(search.GetName()));

    // Keys are made as lookups make them, so every name the disk has is found.
    CTextBuffer keyText;
    if (!MakeIndexKey(keyText, relative)) continue;
    m_index.Insert(GetStringPool().Intern(LookupKey(keyText)), RecordOf(found));

    if (found.descend) ScanDirectory(relative);
  }
}

void CWindowsFileSystem::MarkModified(const CUtf8String& path) {
  if (!m_useIndex) return;
  CTextBuffer keyText;
  if (!IndexKeyOf(keyText, path)) return;
  const CHashKey key = LookupKey(keyText);
  SFileIndexEntry* entry = m_index.Find(key);
  if (entry == nullptr) entry = &m_index.Insert(GetStringPool().Intern(key), SFileIndexEntry{0, 0, 0});
  entry->flags |= eIndexStale;
}

void CWindowsFileSystem::RefreshEntry(SFileIndexEntry& entry, const CUtf8String& path) {
  CWideTextBuffer wide;
  ResolvePathWide(wide, path);
  const CFileSearch search(wide.GetText());
  entry = search.Found() ? RecordOf(search.GetEntry()) : SFileIndexEntry{eIndexAbsent, 0, 0};
}

void CWindowsFileSystem::GetIndexedFileInfo(SFileInfo& out, const CUtf8String& path) {
  const uint32_t length = path.GetLength();
  if (OutsideRootlessIndex(m_root, path)) {
    GetDiskFileInfo(out, path);
    return;
  }
  // The key of a usual path is built on the stack in one pass: a lookup costs
  // that pass, one hash and a probe.
  char key[kShortKey];
  if (length >= kShortKey) {
    GetLongPathInfo(out, path);
    return;
  }
  if (BuildKey(path.GetText(), length, key) == kNoKey) {
    GetDiskFileInfo(out, path);
    return;
  }
  AnswerFromIndex(out, CHashKey{HashText(key), key}, path);
}

void CWindowsFileSystem::GetLongPathInfo(SFileInfo& out, const CUtf8String& path) {
  CTextBuffer key;
  if (!MakeIndexKey(key, path)) {
    GetDiskFileInfo(out, path);
    return;
  }
  AnswerFromIndex(out, LookupKey(key), path);
}

void CWindowsFileSystem::AnswerFromIndex(SFileInfo& out, const CHashKey& key, const CUtf8String& path) {
  SFileIndexEntry* entry = m_index.Find(key);
  if (entry != nullptr && (entry->flags & eIndexStale) != 0) RefreshEntry(*entry, path);
  if (entry == nullptr || (entry->flags & eIndexAbsent) != 0) {
    out = SFileInfo{0, 0, false, false};
    return;
  }
  out = SFileInfo{entry->lastWriteTime, entry->size, true, (entry->flags & eIndexDirectory) != 0};
}

}  // namespace CBase
