#include "base/diagnostics/StaticLock.h"

namespace CBase {
namespace {

BOOL CALLBACK SetUpSection(INIT_ONCE*, void* section, void**) {
  // Without the flag the system allocates debug information for the section
  // from the process heap, which may be the very thing that has run out.
  return ::InitializeCriticalSectionEx(static_cast<CRITICAL_SECTION*>(section), 0,
                                       CRITICAL_SECTION_NO_DEBUG_INFO);
}

}  // namespace

void CStaticLock::Enter() {
  ::InitOnceExecuteOnce(&m_once, SetUpSection, &m_section, nullptr);
  ::EnterCriticalSection(&m_section);
}

bool CStaticLock::TryEnter() {
  ::InitOnceExecuteOnce(&m_once, SetUpSection, &m_section, nullptr);
  return ::TryEnterCriticalSection(&m_section) != FALSE;
}

bool CStaticLock::EnterWithin(unsigned long milliseconds) {
  const DWORD start = ::GetTickCount();
  while (!TryEnter()) {
    if (::GetTickCount() - start >= milliseconds) return false;
    ::Sleep(1);
  }
  return true;
}

void CStaticLock::Leave() { ::LeaveCriticalSection(&m_section); }

}  // namespace CBase
