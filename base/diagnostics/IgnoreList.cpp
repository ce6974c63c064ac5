/*
 * A fixed ring of silenced locations: Add overwrites its slots in turn and Contains scans the
 * filled ones, both under one reader/writer lock.
 */
#include "base/diagnostics/IgnoreList.h"

#include <cstring>

namespace CBase {

CIgnoreList IgnoreList;

void CIgnoreList::Add(const char* fileName, int line) {
  SEntry entry = {};
  if (fileName != nullptr) {
    const size_t length = strnlen(fileName, NameSize - 1);
    std::memcpy(entry.name, fileName, length);
    entry.name[length] = '\0';
  }
  entry.line = line;

  ::AcquireSRWLockExclusive(&m_lock);
  // Slots fill from 0 upward, so the first m_count are the written ones; after slot 19 the index
  // wraps to 0, the oldest entry.
  m_last = (m_last < 0 || m_last == Capacity - 1) ? 0 : m_last + 1;
  if (m_count < Capacity) ++m_count;
  m_entries[m_last] = entry;
  ::ReleaseSRWLockExclusive(&m_lock);
}

bool CIgnoreList::Contains(const char* fileName, int line) const {
  const char* name = fileName != nullptr ? fileName : "";
  ::AcquireSRWLockShared(&m_lock);
  bool found = false;
  for (int i = 0; i < m_count && !found; ++i)
    found = m_entries[i].line == line && std::strcmp(m_entries[i].name, name) == 0;
  ::ReleaseSRWLockShared(&m_lock);
  return found;
}

}  // namespace CBase
