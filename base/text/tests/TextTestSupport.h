// Fixtures for the text tests: text at the end of a readable page, and a
// C runtime locale set for one scope. Tests only.
#pragma once

#include <clocale>
#include <cstddef>
#include <cstring>
#include <string>

#include "base/WindowsApi.h"

namespace Testing {

// Characters placed at the very end of a readable page that a no-access page
// follows, so that a read of one character too many faults at once instead of
// passing unseen.
template <typename TChar>
class CPageEndText {
public:
  // Copies count characters (a terminator only if the caller counts one) so
  // that the last of them is the last readable character.
  CPageEndText(const TChar* characters, size_t count) {
    m_pages = static_cast<char*>(::VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD previous = 0;
    m_guarded = m_pages != nullptr && ::VirtualProtect(m_pages + kPage, kPage, PAGE_NOACCESS, &previous) != 0;
    m_text = reinterpret_cast<TChar*>(m_pages + kPage) - count;
    if (m_guarded) std::memcpy(m_text, characters, count * sizeof(TChar));
  }
  ~CPageEndText() {
    if (m_pages != nullptr) ::VirtualFree(m_pages, 0, MEM_RELEASE);
  }
  CPageEndText(const CPageEndText&) = delete;
  CPageEndText& operator=(const CPageEndText&) = delete;

  // False when the pages could not be set up; check before use.
  bool IsGuarded() const { return m_guarded; }
  const TChar* Text() const { return m_text; }

private:
  static constexpr size_t kPage = 4096;
  char* m_pages = nullptr;
  bool m_guarded = false;
  TChar* m_text = nullptr;
};

// Sets the C runtime's locale (all categories) and restores the previous one.
class CScopedLocale {
public:
  explicit CScopedLocale(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr)) {
    m_set = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~CScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
  CScopedLocale(const CScopedLocale&) = delete;
  CScopedLocale& operator=(const CScopedLocale&) = delete;

  bool IsSet() const { return m_set; }

private:
  std::string m_previous;
  bool m_set = false;
};

}  // namespace Testing
