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
//   at once for a path the index does not hold. The index is filled when the
//   root is set and follows what this file system does (write opens,
//   RemoveFile, RemoveDir, MakeDir); anything else that changes on disk is
//   seen after the next RebuildIndex. A path the index cannot answer for (one
//   that climbs above the root, holds wildcards or a drive, or, without a
//   root, is absolute) goes to the disk.
// - The scan lists a linked folder (symbolic link, junction) as a folder but
//   does not enter it.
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
  // Removes an empty folder; false when Windows refuses.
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
  // read, shared for reading. While the index is in use, a path it does not
  // hold gives false without disk access.
  bool LoadFile(CMemoryStream& out, const CUtf8String& path, EFileMode mode) override;
  bool RemoveFile(const CUtf8String& path) override;

  // The index.
  // Appends the index key of a path to out: separators '\' or '/', written
  // '\', none at either end; "." pieces dropped and ".." taking the piece
  // before it away; A-Z as a-z. The empty key is the root folder. False, with
  // out as it was, for a path the index cannot hold: one that climbs above
  // the root, or holds a wildcard or a drive (':').
  static bool MakeIndexKey(CTextBuffer& out, const CUtf8String& path);
  // Empties the index and, while it is in use, scans the whole root.
  void RebuildIndex();
  // Records every entry under the relative directory (empty: the root).
  void ScanDirectory(const CUtf8String& relativeDirectory);
  // Marks the path to be read again from the disk, adding a record for a
  // path the index does not hold. Nothing while the index is not in use.
  void MarkModified(const CUtf8String& path);
  // Reads the entry again from the disk and clears its stale flag; a path
  // that cannot be found is recorded as absent.
  void RefreshEntry(SFileIndexEntry& entry, const CUtf8String& path);

 private:
  friend struct SFileSystemTestAccess;

  // The UTF-16 form of ResolvePath.
  void ResolvePathWide(CWideTextBuffer& out, const CUtf8String& path) const;
  // MakeIndexKey, and false too for an absolute path without a root.
  bool IndexKeyOf(CTextBuffer& out, const CUtf8String& path) const;
  void GetDiskFileInfo(SFileInfo& out, const CUtf8String& path) const;
  void GetIndexedFileInfo(SFileInfo& out, const CUtf8String& path);
  // The same for a path too long for a key on the stack.
  void GetLongPathInfo(SFileInfo& out, const CUtf8String& path);
  void AnswerFromIndex(SFileInfo& out, const CHashKey& key, const CUtf8String& path);

  CUtf8String m_root;
  bool m_useIndex;
  CFileIndex m_index;
};

}  // namespace CBase
