// CStringArray: an array of owned CUtf8String elements whose addresses never
// change while the array lives; growing only moves the table of pointers.
//
// Shrinking destroys the elements beyond the new count; growing again gives
// new empty elements. Memory that cannot be had raises the library's
// out-of-memory CException; the array keeps its elements.
#pragma once

#include <cstdint>
#include <memory>

#include "base/text/BlockPool.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CStringArray {
 public:
  CStringArray();
  ~CStringArray();
  CStringArray(const CStringArray&) = delete;
  CStringArray& operator=(const CStringArray&) = delete;

  // New elements are empty strings.
  void Resize(uint32_t n);
  uint32_t GetCount() const { return m_count; }
  // i must be below GetCount().
  CUtf8String& operator[](uint32_t i) { return *m_elements[i]; }
  const CUtf8String& operator[](uint32_t i) const { return *m_elements[i]; }
  // The first index not below start whose element contains text; -1 if none.
  int32_t FindContaining(const char* text, uint32_t start = 0) const;


 private:
  friend class CStringArrayTestAccess;  // the tests look at the pool behind the elements

  std::unique_ptr<CUtf8String*[]> m_elements;
  std::unique_ptr<CBlockPool> m_pool;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
};

}  // namespace CBase
