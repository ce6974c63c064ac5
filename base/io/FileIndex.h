// The file index of a CWindowsFileSystem: one record per file and folder
// under the root, keyed by the interned relative path.
//
// Keys are relative to the root, lower case (ASCII letters), with '\' and
// without a leading or trailing separator, "." and ".." resolved and the
// trailing dots and spaces the system drops dropped: the folder Data\Base has
// the key data\base, the root itself the empty key. Their texts live in the
// process-wide CStringPool.
#pragma once

#include <cstdint>

#include "base/io/HashTable.h"

namespace CBase {

enum EFileIndexFlags : uint32_t {
  eIndexDirectory = 1,  // a folder
  eIndexStale = 2,      // read again from the disk before use
  eIndexAbsent = 4,     // known not to exist (removed, or gone when refreshed)
  eIndexLink = 8,       // a linked folder: what lies below it is the disk's to answer
  eIndexWritten = 16,   // opened for writing, so read from the disk at every use
};

// How far the key of a spelling can be trusted.
enum EIndexKey : uint32_t {
  eIndexKeyNone = 0,  // no key: above the root, a pattern, a drive or stream, a control byte
  // The system may read the spelling otherwise than the key rules do
  // (trailing separators or dots it keeps, a device name, a verbatim root).
  eIndexKeyDiskOnly = 1,
  // Names what the key names when the key is recorded, but may name a
  // recorded entry of another key too (non-ASCII letters in another case, a
  // short 8.3 name): a miss is not an answer.
  eIndexKeyPresentOnly = 2,
  eIndexKeySure = 3,
};

struct SFileIndexEntry {
  uint32_t flags;
  uint32_t size;           // low 32 bits of the file size
  uint64_t lastWriteTime;  // FILETIME, low word first
  // Bytes of the record's key text: a lookup that knows the length of its
  // own key compares the texts a word at a time, which it could not do
  // safely with a stored text of unknown length.
  uint32_t keyLength;
};

using CFileIndex = CHashMap<SFileIndexEntry>;

// The hash of an index key text, read a word at a time: the index lives in
// memory only, so its hash need not be HashText, and its lookups would spend
// most of their time in HashText's byte-serial loop.
uint32_t HashFileIndexKey(const char* text, uint32_t length);
// The key under which the index holds a key text.
CHashKey MakeFileIndexKey(const char* keyText);

}  // namespace CBase
