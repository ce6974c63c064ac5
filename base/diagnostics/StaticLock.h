// A re-entrant lock for the last-resort paths (failure report, crash report,
// minidump) that works before, during and after static initialisation and
// never allocates.
//
// A CStaticLock with static storage needs no constructor: its zero bytes are
// a valid, not yet set up lock, and the first Enter sets it up exactly once,
// thread-safe, without heap memory. It is never torn down, so a report raised
// while exit-time destructors run can still take it.
#pragma once

#include "base/WindowsApi.h"

namespace CBase {

class CStaticLock {
public:
  // Blocks until the calling thread holds the lock; re-entrant.
  void Enter();
  // Takes the lock only if no other thread holds it; true when taken.
  bool TryEnter();
  // Waits for the lock at most about milliseconds (a critical section has no
  // timed wait: this polls); true when taken. For the last-resort paths,
  // whose lock a stuck or dead thread may hold for good.
  bool EnterWithin(unsigned long milliseconds);
  void Leave();

  // Not a constructor: an object with static storage must stay zero-filled
  // until its first use, whichever translation unit uses it first.
  INIT_ONCE m_once;
  CRITICAL_SECTION m_section;
};

// Holds a CStaticLock for its scope.
class CStaticLockHold {
public:
  explicit CStaticLockHold(CStaticLock& lock) : m_lock(lock) { m_lock.Enter(); }
  ~CStaticLockHold() { m_lock.Leave(); }
  CStaticLockHold(const CStaticLockHold&) = delete;
  CStaticLockHold& operator=(const CStaticLockHold&) = delete;

private:
  CStaticLock& m_lock;
};

// Holds a CStaticLock for its scope when EnterWithin got it in time.
class CStaticLockTimedHold {
public:
  CStaticLockTimedHold(CStaticLock& lock, unsigned long milliseconds)
      : m_lock(lock), m_held(lock.EnterWithin(milliseconds)) {}
  ~CStaticLockTimedHold() {
    if (m_held) m_lock.Leave();
  }
  CStaticLockTimedHold(const CStaticLockTimedHold&) = delete;
  CStaticLockTimedHold& operator=(const CStaticLockTimedHold&) = delete;

  bool Held() const { return m_held; }

private:
  CStaticLock& m_lock;
  const bool m_held;
};

}  // namespace CBase
