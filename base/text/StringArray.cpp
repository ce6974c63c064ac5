// CStringArray: element table growth over a block pool.
#include "base/text/StringArray.h"

#include <new>

namespace CBase {

CStringArray::CStringArray() : m_pool(new CBlockPool(sizeof(CUtf8String), 32)) {}

CStringArray::~CStringArray() {
  Resize(0);
  m_elements.reset();
  m_pool.reset();
}

void CStringArray::Resize(uint32_t n) {
  if (m_capacity < n) {
    const uint64_t doubled = static_cast<uint64_t>(m_capacity) * 2;
    const uint32_t capacity = doubled > n ? static_cast<uint32_t>(doubled > 0xFFFFFFFFu ? 0xFFFFFFFFu : doubled) : n;
    std::unique_ptr<CUtf8String*[]> elements(NewTable<CUtf8String*>(capacity));
    for (uint32_t i = 0; i < m_count; ++i) elements[i] = m_elements[i];
    m_elements.swap(elements);
    m_capacity = capacity;
    m_pool->Reserve(capacity);
  }
  // The count follows every element made, so a failure half way leaves an
  // array that the destructor can still take apart.
  while (m_count < n) {
    m_elements[m_count] = new (m_pool->GetItem(m_count)) CUtf8String();
    ++m_count;
  }
  while (m_count > n) {
    --m_count;
    m_elements[m_count]->~CUtf8String();
  }
}

int32_t CStringArray::FindContaining(const char* text, uint32_t start) const {
  for (uint32_t i = start; i < m_count; ++i) {
    if (m_elements[i]->Find(text, 0) != -1) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace CBase
