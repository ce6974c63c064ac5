// CFileSearch: one FindFirstFileW / FindNextFileW walk, and what each entry
// it finds tells the file system and its index.
//
// Rules a caller must know:
// - The pattern reaches the system as it stands: wildcards match. The empty
//   text means the current folder, and a root of its own ("\", "C:\", which
//   the search cannot find) is asked of GetFileAttributesExW instead.
// - A folder that is a reparse point (a symbolic link or a junction) is a
//   folder to list, never one to descend into: a link to a parent would make
//   a tree walk endless.
#pragma once

#include <cstdint>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"

namespace CBase {

// What the file system records of one entry.
struct SFoundEntry {
  uint64_t lastWriteTime;  // FILETIME, low word first
  uint32_t size;           // low 32 bits
  bool directory;
  bool descend;  // a folder whose content belongs to the tree below it
  bool link;     // a reparse point: a linked folder, a symbolic link
};

class CFileSearch {
 public:
  explicit CFileSearch(const wchar_t* pattern);
  CFileSearch(const CFileSearch&) = delete;
  CFileSearch& operator=(const CFileSearch&) = delete;

  // Whether the current entry is valid: after construction, the first one.
  bool Found() const { return m_found; }
  // Moves to the next entry; false (and Found false) after the last.
  bool Next();

  const wchar_t* GetName() const { return m_data.cFileName; }
  // "." or "..": the folder itself or its parent, never entries of their own.
  bool IsDotEntry() const;
  SFoundEntry GetEntry() const;

 private:
  CScopedFindHandle m_find;
  WIN32_FIND_DATAW m_data;
  bool m_found;
};

}  // namespace CBase
