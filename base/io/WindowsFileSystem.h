// CWindowsFileSystem: IFileSystem on the Windows file system under an
// optional root folder, with an optional index of everything under the root.
//
// Rules a caller must know:
// - An empty root (the default) hands paths to Windows unchanged, so they are
//   relative to the current directory, or absolute as written. The root is
//   kept with backslashes and without a trailing separator, except a root of
//   its own ("\", "C:\"), which stays that root.
// - Under a root, a path's leading separators are dropped: every path names
//   something below the root.
// - Paths reach Windows as UTF-16. Names are compared as Windows compares
//   them, except in the index, whose keys fold the ASCII letters only.
// - Streams are buffered by 1 MiB for reading or writing; read-write streams
//   and read-only streams opened with eFileUnbuffered come bare.
// - With the index in use, GetFileInfo answers from memory and LoadFile fails
//   at once for a path the index knows to be missing. The index is a cache of
//   the disk: it answers only what the disk would. Every spelling of a path
//   is read as the system reads it ('/' or '\', ASCII case, "." and "..", the
//   one trailing separator dropped, the trailing dots and spaces the system
//   drops) and gives one key, used alike for the scan, the marks, the
//   refreshes (which read the disk at the key's own path) and the lookups. A
//   spelling the key rules cannot be sure of goes to the disk instead of
//   being answered "missing": short 8.3 names ('~'), non-ASCII letters in
//   another case, device names, more trailing separators or other trailing
//   dots and spaces than the system drops, a path that climbs above the
//   root, holds wildcards or a drive, or, without a root, is absolute, and
//   under a verbatim ("\\?\") root any spelling the system would not
//   normalise there.
// - The index follows what this file system does through any spelling (write
//   opens, RemoveFile, RemoveDir, MakeDir): a change through an unsure
//   spelling asks the disk which entry it touched. A file opened for writing
//   is read from the disk at every query, since its stream may still be
//   writing. Anything else that changes on disk is seen after MarkModified of
//   that path or the next RebuildIndex; the content of a folder made behind
//   the file system's back needs the rebuild.
// - The scan does not enter a linked folder (symbolic link, junction): it
//   records the link, and everything below it is answered by the disk. The
//   scan has no depth limit.
// - One thread at a time: the index interns its keys in the process-wide,
//   unlocked CStringPool.
#pragma once

#include <cstdint>
#include <memory>

#include "base/io/FileIndex.h"
#include "base/io/FileMode.h"
#include "base/io/FileSystem.h"
#include "base/io/Stream.h"
#include "base/text/TextBuffer.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CWindowsFileSystem : public IFileSystem {
 public:
  // Buffer of the streams that OpenStream puts in front of the file.
  static constexpr uint32_t kStreamBufferSize = 0x100000;

  // No root, no index.
  CWindowsFileSystem();
  CWindowsFileSystem(const CUtf8String& root, bool useIndex);
  ~CWindowsFileSystem() override;
  CWindowsFileSystem(const CWindowsFileSystem&) = delete;
  CWindowsFileSystem& operator=(const CWindowsFileSystem&) = delete;

  // Rebuilds the index when the root text changes, or when the index is
  // switched on.
  void SetRoot(const CUtf8String& root, bool useIndex);
  const CUtf8String& GetRoot() const { return m_root; }
  bool UsesIndex() const { return m_useIndex; }

  // Appends the Win32 path of a path to out: the root and one '\' (none after
  // a root ending in '\'), the path without its leading separators and with
  // '/' as '\', one trailing '\' dropped unless a bare root ("\", "C:\")
  // would be left. Without a root the path is only converted.
  void ResolvePath(CTextBuffer& out, const CUtf8String& path) const;
  CUtf8String ResolvePath(const CUtf8String& path) const;
  // The same text as ResolvePath.
  CUtf8String GetFullPath(const CUtf8String& path) const;
  // False for an empty root.
  bool RootIsDirectory();
  // Removes an empty folder below the root; false when Windows refuses, and
  // for the root itself, through any spelling ("", ".", "sub/..", "/").
  bool RemoveDir(const CUtf8String& path);
  // Creates the folder, and with recursive every missing folder on the way,
  // exactly where the path points (without a root: a leading "\", "C:\" or
  // "\\server\share\" is kept). Failures are not reported.
  void MakeDir(const CUtf8String& path, bool recursive);

  void ListDirectory(CFileNameSet& out, const CUtf8String& directory, uint32_t flags) override;
  bool MakeRelative(CUtf8String& path) override;
  void GetRootOfDirectory(CUtf8String& out, const CUtf8String& path, uint32_t unused) override;
  void GetFileInfo(SFileInfo& out, const CUtf8String& path, EFileMode mode) override;
  // eFileModeDefault opens an existing file to read, shared for reading. A
  // mode without a creation kind raises CFileException (eFileErrorGeneric).
  // eFileAppend places the stream at the end of the file (a buffered
  // stream's own position still starts at 0).
  std::unique_ptr<IStream> OpenStream(const CUtf8String& path, EFileMode mode) override;
  bool OpenHandle(void*& handle, uint32_t& size, const CUtf8String& path, uint32_t offset) override;
  bool CloseFileHandle(void* handle) override;
  // Only eFileMayNotExist of the mode counts: the file is always opened to
  // read, shared for reading. While the index is in use, a path it knows to
  // be missing gives false without disk access.
  bool LoadFile(CMemoryStream& out, const CUtf8String& path, EFileMode mode) override;
  bool RemoveFile(const CUtf8String& path) override;

  // The index.
  // Appends the canonical key of a path to out: separators '\' or '/',
  // written '\', none at either end; "." pieces dropped and ".." taking the
  // piece before it away; one trailing dot of a folder piece and every
  // trailing dot and space of the last piece dropped; A-Z as a-z. The empty
  // key is the root folder. The result says how far the key can be trusted
  // (see EIndexKey); below eIndexKeyPresentOnly out is left as it was.
  // verbatimRoot: the path is below a "\\?\" root, where the system takes
  // none of those steps.
  static EIndexKey MakeIndexKey(CTextBuffer& out, const CUtf8String& path);
  static EIndexKey MakeIndexKey(CTextBuffer& out, const CUtf8String& path, bool verbatimRoot);
  // Empties the index and, while it is in use, scans the whole root.
  void RebuildIndex();
  // Records every entry under the relative directory (empty: the root).
  void ScanDirectory(const CUtf8String& relativeDirectory);
  // Reads the path's entry again from the disk at its next use, adding a
  // record for a path the index does not hold. A path that cannot be told
  // apart from others and is gone makes every record be read again. Nothing
  // while the index is not in use.
  void MarkModified(const CUtf8String& path);
  // Reads the entry again from the disk at the path's key, and clears its
  // stale flag; a path that cannot be found is recorded as absent.
  void RefreshEntry(SFileIndexEntry& entry, const CUtf8String& path);

 private:
  friend struct SFileSystemTestAccess;

  // The UTF-16 form of ResolvePath.
  void ResolvePathWide(CWideTextBuffer& out, const CUtf8String& path) const;
  // What a change through the file system touches in the index, found
  // before the change is made.
  struct SIndexChange {
    CTextBuffer key;
    EIndexKey trust;
    bool before;  // key holds the entry the path named before the change
  };

  // MakeIndexKey under this root; eIndexKeyNone too for an absolute path
  // without a root.
  EIndexKey IndexKeyOf(CTextBuffer& out, const CUtf8String& path) const;
  // The Win32 path of a key.
  void ResolveKeyWide(CWideTextBuffer& out, const char* key) const;
  // The key of the entry the path names on the disk now; false when it names
  // nothing there, or nothing the index can hold.
  bool FindKeyOnDisk(CTextBuffer& out, const CUtf8String& path) const;
  void PrepareChange(SIndexChange& change, const CUtf8String& path) const;
  // Marks what the path named before the change and what it names after.
  void FinishChange(SIndexChange& change, const CUtf8String& path, uint32_t flags);
  // Marks the key stale (with the extra flags) and its folder with it;
  // nothing below a link.
  void MarkKey(CTextBuffer& keyText, uint32_t flags);
  void MarkEverythingStale();
  bool IsBelowLink(CTextBuffer& keyText) const;
  // Whether a key the index does not hold is missing on the disk: its nearest
  // recorded folder is listed, not a link.
  bool MissingHere(CTextBuffer& keyText);
  void Refresh(SFileIndexEntry& entry, const char* key);
  bool IsRoot(const CUtf8String& path) const;
  // The full Win32 paths of the path and of the root, as the system reads
  // them, without trailing separators.
  bool FullPathsOf(CWideTextBuffer& full, CWideTextBuffer& rootFull, const CUtf8String& path) const;
  void GetDiskFileInfo(SFileInfo& out, const CUtf8String& path) const;
  void GetIndexedFileInfo(SFileInfo& out, const CUtf8String& path);
  // The answer for a key of the path (its text length bytes, terminated).
  void AnswerFromIndex(SFileInfo& out, const CUtf8String& path, const CHashKey& key, uint32_t length, EIndexKey trust);

  CUtf8String m_root;
  bool m_verbatimRoot;  // "\\?\": the system takes paths below it as written
  bool m_useIndex;
  CFileIndex m_index;
};

}  // namespace CBase
