// IFileSystem: the place files come from. Callers name files by paths relative
// to the file system and get streams, whole-file copies, raw read handles,
// file information and directory listings back.
//
// Rules a caller must know:
// - Paths are UTF-8; '/' and '\' are both separators.
// - Streams from OpenStream belong to the caller and do not depend on the file
//   system staying alive.
// - I/O failures of OpenStream and LoadFile are raised as CFileException; the
//   other operations report through their result and never raise for a
//   Win32 failure.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "base/io/FileMode.h"
#include "base/io/Stream.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CMemoryStream;

struct SFileInfo {
  uint64_t lastWriteTime;  // FILETIME, low word first; 0 when missing
  uint32_t size;           // low 32 bits; 0 when missing
  bool exists;             // a file or a directory
  bool directory;
};

enum EListFlags : uint32_t {
  eListNoDirectories = 1,
  eListNoFiles = 2,
};

// Names in byte order (CUtf8String::Compare).
using CFileNameSet = std::set<CUtf8String>;

class IFileSystem {
 public:
  virtual ~IFileSystem() {}

  // Inserts the names of the directory's entries ("." and ".." left out) into
  // out, which is not cleared first.
  virtual void ListDirectory(CFileNameSet& out, const CUtf8String& directory, uint32_t flags) = 0;
  // Turns a full path under the root into one relative to it, keeping the
  // separator after the root at its front. false, with the path unchanged,
  // for a path outside the root.
  virtual bool MakeRelative(CUtf8String& path) = 0;
  // out is the root when the path names an existing directory, else empty.
  virtual void GetRootOfDirectory(CUtf8String& out, const CUtf8String& path, uint32_t unused) = 0;
  // All fields 0 / false for a missing path. The mode is not used.
  virtual void GetFileInfo(SFileInfo& out, const CUtf8String& path, EFileMode mode) = 0;
  // Null only for a missing file opened with eFileMayNotExist.
  virtual std::unique_ptr<IStream> OpenStream(const CUtf8String& path, EFileMode mode) = 0;
  // A Win32 handle open for sequential reading, placed at offset; size is the
  // whole file's. false (handle invalid, size 0) when it cannot be had or the
  // offset lies beyond the end. Close it with CloseFileHandle.
  virtual bool OpenHandle(void*& handle, uint32_t& size, const CUtf8String& path, uint32_t offset) = 0;
  virtual bool CloseFileHandle(void* handle) = 0;
  // The whole file in out, in one exactly sized read. false for a missing
  // file under eFileMayNotExist; out is then empty, as it is when the open or
  // the read raises.
  virtual bool LoadFile(CMemoryStream& out, const CUtf8String& path, EFileMode mode) = 0;
  virtual bool RemoveFile(const CUtf8String& path) = 0;

  bool IsDirectory(const CUtf8String& path, EFileMode mode);
};

}  // namespace CBase
