// The assertion locations the user chose to silence for the rest of the run:
// a ring of 20 (file name, line) entries; the 21st addition replaces the oldest.
//
// File names are compared byte for byte (case-sensitive) and stored cut to
// 259 bytes, so a longer name never matches. Add and Contains may be called
// from different threads at the same time; neither allocates, so the failure
// report can consult the list when the heap is exhausted.
#pragma once

#include "base/WindowsApi.h"

namespace CBase {

class CIgnoreList {
public:
  static constexpr int Capacity = 20;
  static constexpr int NameSize = 260;

  CIgnoreList() = default;
  CIgnoreList(const CIgnoreList&) = delete;
  CIgnoreList& operator=(const CIgnoreList&) = delete;

  // A null file name is stored as the empty text.
  void Add(const char* fileName, int line);
  // A null file name is looked up as the empty text.
  bool Contains(const char* fileName, int line) const;

private:
  struct SEntry {
    char name[NameSize];
    int line;
  };

  // Needs no set-up and no clean-up: a slim reader/writer lock is a word.
  mutable SRWLOCK m_lock = SRWLOCK_INIT;
  SEntry m_entries[Capacity] = {};
  int m_count = 0;
  // Index of the most recently written entry; -1 before the first.
  int m_last = -1;
};

// The process-wide list that ReportFailure consults; never cleared.
extern CIgnoreList IgnoreList;

}  // namespace CBase
