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

  const std::lock_guard<std::mutex> hold(m_lock);
  m_last = (m_last < 0 || m_last == Capacity - 1) ? 0 : m_last + 1;
  if (m_count < Capacity) ++m_count;
  m_entries[m_last] = entry;
}

bool CIgnoreList::Contains(const char* fileName, int line) const {
  const char* name = fileName != nullptr ? fileName : "";
  const std::lock_guard<std::mutex> hold(m_lock);
  for (int i = 0; i < m_count; ++i)
    if (m_entries[i].line == line && std::strcmp(m_entries[i].name, name) == 0) return true;
  return false;
}

}  // namespace CBase
