// Watches and fails the test program's allocations, for tests that prove what
// an operation does when memory runs out: CAllocationHooks swaps the entries
// of malloc, calloc, realloc, free, HeapAlloc, HeapReAlloc and HeapFree in the
// program's own import table, and SweepAllocationFailures runs an operation
// once for every allocation it makes, with exactly that one failing. Tests only.
//
// Rules a caller must know:
// - Only calls made through this program's import table are seen: our code,
//   the statically linked C and C++ run-times (operator new calls malloc
//   there), not what Wine's DLLs allocate for themselves.
// - Only the thread that installed the hooks is watched; other threads (a
//   thread that answers a message box, say) allocate untouched.
// - Blocks are tracked from their allocation to their free while the hooks are
//   installed, in a fixed table that allocates nothing itself; a free of a
//   block allocated before is ignored.
// - One CAllocationHooks at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Testing {

class CAllocationHooks {
public:
  CAllocationHooks();
  ~CAllocationHooks();
  CAllocationHooks(const CAllocationHooks&) = delete;
  CAllocationHooks& operator=(const CAllocationHooks&) = delete;

  // Import entries swapped; malloc and HeapAlloc are always among them.
  int GetPatchedCount() const;

  // Allocation requests seen on the watched thread since the last reset
  // (failed ones included).
  int GetAllocationCount() const;
  void ResetAllocationCount();
  // Blocks allocated on the watched thread while the hooks were installed and
  // not yet freed.
  int GetLiveBlockCount() const;

  // The n-th request from now (1 = the next one) fails; 0 fails none.
  void FailAt(int n);
  // Whether the armed failure has happened.
  bool HasFailed() const;
  // Every request of at least bytes fails, besides the one FailAt arms; 0
  // fails none by its size.
  void FailFrom(size_t bytes);
};

// While one lives, requests of ImpossibleRequestFloor bytes or more on this
// thread fail, as they do in a 32-bit process, which has no 2 GiB in one
// piece. A 64-bit process may well get them; there it installs the hooks, on
// x86 nothing. For tests of what a request that cannot be had does.
constexpr size_t ImpossibleRequestFloor = 0x7FFFFF00u;
class CImpossibleRequests {
public:
  CImpossibleRequests();
  ~CImpossibleRequests();
  CImpossibleRequests(const CImpossibleRequests&) = delete;
  CImpossibleRequests& operator=(const CImpossibleRequests&) = delete;

private:
  std::unique_ptr<CAllocationHooks> m_hooks;
};

// How one attempt of an operation ended.
enum class EAllocationOutcome {
  eCompleted,    // returned normally
  eOutOfMemory,  // raised CBase::CException "Out of memory!"
  eBadAlloc,     // raised std::bad_alloc (the standard containers' answer)
  eOther,        // raised anything else; see SAttempt::message
};

struct SAttempt {
  EAllocationOutcome outcome = EAllocationOutcome::eCompleted;
  // Whether the injected failure happened inside the attempt.
  bool injected = false;
  std::string message;
};

// One step of a sweep: the body builds its objects, runs the operation under
// test through Attempt (where the step's allocation fails), and checks what
// it finds afterwards.
class CSweepStep {
public:
  CSweepStep(CAllocationHooks& hooks, int failAt) : m_hooks(hooks), m_failAt(failAt) {}

  int GetFailAt() const { return m_failAt; }
  // Runs the operation with the step's allocation failing, counted from the
  // first allocation of this attempt; catches what it raises.
  SAttempt Attempt(const std::function<void()>& operation);
  // True when an attempt of this step reached the failing allocation.
  bool Injected() const { return m_injected; }

private:
  CAllocationHooks& m_hooks;
  int m_failAt;
  bool m_injected = false;
};

// Runs body once with no failure (so that what is made once on first use is
// not counted as a leak), then for n = 1, 2, ... until a step's attempts no
// longer reach their n-th allocation (the operation completed without an
// injected failure).
// After each step every block allocated in it must have been freed; a leak,
// or more than maxSteps steps, is a test failure. Prints the number of steps
// as "[ sweep ] name: N steps" and returns it.
int SweepAllocationFailures(const char* name, const std::function<void(CSweepStep&)>& body,
                            int maxSteps = 20000);

const char* ToString(EAllocationOutcome outcome);

}  // namespace Testing
