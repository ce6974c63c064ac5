// CWindowsFileSystem: IFileSystem on the Windows file system under an
// optional root folder, with an optional index of everything under the root.
//
// Rules a caller must know:
// - An empty root (the default) hands paths to Windows unchanged, so they are
//   relative to the current directory. The root is kept with backslashes and
//   without a trailing separator.
// - Paths reach Windows as UTF-16. Names are compared as Windows compares
//   them, except in the index, whose keys fold the ASCII letters only.
// - Streams are buffered by 1 MiB for reading or writing; read-write streams
//   and read-only streams opened with eFileUnbuffered come bare.
// - With the index in use, GetFileInfo answers from memory and LoadFile fails
//   at once for a path the index does not hold. The index is filled when the
//   root is set and learns only of files opened for writing here; anything
//   else that changes on disk is seen after the next RebuildIndex.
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

  // Appends the Win32 path of a path to out: root, '\', the path with '/' as
  // '\', one trailing '\' dropped.
  void ResolvePath(CTextBuffer& out, const CUtf8String& path) const;
  CUtf8String ResolvePath(const CUtf8String& path) const;
  // The root and the path joined, with backslashes, without a trailing
  // separator.
  CUtf8String GetFullPath(const CUtf8String& path) const;
  bool RootIsDirectory();
  // Removes an empty folder; false when Windows refuses.
  bool RemoveDir(const CUtf8String& path);
  // Creates the folder, and with recursive every missing folder on the way.
  // Failures are not reported.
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
  // Appends the index key of a path to out: leading '\' skipped, '/' as '\',
  // A-Z as a-z, trailing '\' dropped.
  static void MakeIndexKey(CTextBuffer& out, const CUtf8String& path);
  // Empties the index and, while it is in use, scans the whole root.
  void RebuildIndex();
  // Records every entry under the relative directory (empty: the root).
  void ScanDirectory(const CUtf8String& relativeDirectory);
  // Marks the path to be read again from the disk, adding an empty record for
  // a path the index does not hold. Nothing while the index is not in use.
  void MarkModified(const CUtf8String& path);
  // Reads the entry's size, time and folder flag from the disk and clears its
  // stale flag; a path that cannot be found leaves the entry as it is.
  void RefreshEntry(SFileIndexEntry& entry, const CUtf8String& path);
  const CFileIndex& GetIndex() const { return m_index; }

 private:
  // The UTF-16 path that RemoveFile, RemoveDir and MakeDir hand to Windows:
  // the root and one '\' (neither for an empty root, no '\' after a root
  // ending in ':' when the path begins with a separator), then the path with
  // backslashes.
  void JoinRootWide(CWideTextBuffer& out, const CUtf8String& path) const;
  void GetIndexedFileInfo(SFileInfo& out, const CUtf8String& path);

  CUtf8String m_root;
  bool m_useIndex;
  CFileIndex m_index;
};

}  // namespace CBase
