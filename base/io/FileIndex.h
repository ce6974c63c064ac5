// The file index of a CWindowsFileSystem: one record per file and folder
// under the root, keyed by the interned relative path.
//
// Keys are relative to the root, lower case (ASCII letters), with '\' and
// without a leading or trailing separator, "." and ".." resolved: the folder
// Data\Base has the key data\base, the root itself the empty key. Their
// texts live in the process-wide CStringPool.
#pragma once

#include <cstdint>

#include "base/io/HashTable.h"

namespace CBase {

enum EFileIndexFlags : uint32_t {
  eIndexDirectory = 1,  // a folder
  eIndexStale = 2,      // read again from the disk before use
  eIndexAbsent = 4,     // known not to exist (removed, or gone when refreshed)
};

struct SFileIndexEntry {
  uint32_t flags;
  uint32_t size;           // low 32 bits of the file size
  uint64_t lastWriteTime;  // FILETIME, low word first
};

using CFileIndex = CHashMap<SFileIndexEntry>;

}  // namespace CBase
