#include "base/diagnostics/FaultGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/Compiler.h"
#include "base/WindowsApi.h"

namespace {

using CBase::RunFaultGuarded;
using CBase::RunGuarded;

#if defined(__i386__)
// On x86 the guard links a record into the thread's handler chain at fs:[0],
// and every way out must unlink it. x64 keeps no chain on the stack (a
// frame's handler is in the unwind tables), so there is nothing to compare.
void* ChainHead() {
  void* head;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
  return head;
}
#define EXPECT_CHAIN_HEAD_IS(head) EXPECT_EQ(head, ChainHead()) << "the guard's frame must be unlinked"
#define CHAIN_HEAD_BEFORE void* const headBefore = ChainHead()
#else
#define EXPECT_CHAIN_HEAD_IS(head) \
  do {                             \
  } while (0)
#define CHAIN_HEAD_BEFORE
#endif

// Through a volatile pointer so the optimiser cannot prove the fault away.
CBASE_NO_SANITIZE int ReadAt(volatile uintptr_t address) { return *reinterpret_cast<volatile int*>(address); }

void ReadNull(void*) { ReadAt(0); }
CBASE_NO_SANITIZE void WriteNull(void*) {
  volatile uintptr_t address = 0;
  *reinterpret_cast<volatile int*>(address) = 1;
}
CBASE_NO_SANITIZE void DivideByZero(void* context) {
  volatile int zero = *static_cast<int*>(context);
  volatile int result = 10 / zero;
  (void)result;
}
void RaiseCustom(void*) { ::RaiseException(0xE0000042, 0, 0, nullptr); }
void DoNothing(void* context) { ++*static_cast<int*>(context); }

TEST(FaultGuard, CatchesFaultsAndReportsTheirCodes) {
  struct SCase {
    const char* name;
    void (*function)(void*);
    unsigned long code;
  } const cases[] = {
      {"read through null", ReadNull, EXCEPTION_ACCESS_VIOLATION},
      {"write through null", WriteNull, EXCEPTION_ACCESS_VIOLATION},
      {"integer division by zero", DivideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO},
      {"raised exception", RaiseCustom, 0xE0000042},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.name);
    CHAIN_HEAD_BEFORE;
    int zero = 0;
    unsigned long code = 0;
    EXPECT_FALSE(RunGuarded(row.function, &zero, &code));
    EXPECT_EQ(row.code, code);
    EXPECT_CHAIN_HEAD_IS(headBefore);
  }
}

TEST(FaultGuard, NormalReturnIsTrueWithCodeZero) {
  int calls = 0;
  // Starts at 99 so that the check for 0 shows that the guard writes the code on a normal return
  // too.
  unsigned long code = 99;
  EXPECT_TRUE(RunGuarded(DoNothing, &calls, &code));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0u, code);
}

TEST(FaultGuard, NamedCallableIsCalledItselfNotACopy) {
  struct SCounter {
    int calls = 0;
    bool fault = false;
    void operator()() {
      ++calls;
      if (fault) ReadAt(0);
    }
  } counter;
  EXPECT_TRUE(RunFaultGuarded(counter));
  counter.fault = true;
  EXPECT_FALSE(RunFaultGuarded(counter));
  // The count reaches 2 only if both runs worked on this object, including the one that faulted
  // after its increment.
  EXPECT_EQ(2, counter.calls);
}

TEST(FaultGuard, NestedGuardsCatchAtTheInnermostAndOuterGoesOn) {
  CHAIN_HEAD_BEFORE;
  bool innerResult = true;
  bool reachedAfterInner = false;
  const bool outer = RunFaultGuarded([&] {
    innerResult = RunGuarded(ReadNull, nullptr);
    reachedAfterInner = true;
  });
  EXPECT_TRUE(outer);
  EXPECT_FALSE(innerResult);
  EXPECT_TRUE(reachedAfterInner);

  // A fault after the inner guard has returned belongs to the outer one.
  bool innerAfterwards = false;
  unsigned long code = 0;
  const bool outerFaulted = RunFaultGuarded(
      [&] {
        innerAfterwards = RunGuarded(DoNothing, &code);
        ReadAt(8);
      },
      &code);
  EXPECT_FALSE(outerFaulted);
  EXPECT_TRUE(innerAfterwards);
  EXPECT_EQ(static_cast<unsigned long>(EXCEPTION_ACCESS_VIOLATION), code);
  EXPECT_CHAIN_HEAD_IS(headBefore);
}

TEST(FaultGuard, SurvivesTenThousandCaughtFaults) {
  CHAIN_HEAD_BEFORE;
  int caught = 0;
  for (int i = 0; i < 10000; ++i) {
    if (!RunGuarded(ReadNull, nullptr)) ++caught;
  }
  EXPECT_EQ(10000, caught);
  EXPECT_CHAIN_HEAD_IS(headBefore);
}

struct SThreadResult {
  int caught = 0;
  bool normal = false;
};

DWORD WINAPI GuardOnThread(void* context) {
  SThreadResult& out = *static_cast<SThreadResult*>(context);
  for (int i = 0; i < 100; ++i) {
    if (!RunGuarded(ReadNull, nullptr)) ++out.caught;
  }
  int calls = 0;
  // The guarded call stands first, so calls is already updated when it is compared.
  out.normal = RunGuarded(DoNothing, &calls) && calls == 1;
  return 0;
}

TEST(FaultGuard, WorksOnASecondThread) {
  SThreadResult result;
  HANDLE handle = ::CreateThread(nullptr, 0, GuardOnThread, &result, 0, nullptr);
  ASSERT_NE(nullptr, handle);
  // WAIT_OBJECT_0 means that the thread has ended, so its writes to result are complete.
  EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(handle, 20000));
  ::CloseHandle(handle);
  EXPECT_EQ(100, result.caught);
  EXPECT_TRUE(result.normal);
}

TEST(FaultGuard, InnerCodeThatHandlesItsOwnFaultsKeepsWorking) {
  // Both flags start at the opposite of the expected answer, so a lambda that never ran would fail
  // the checks.
  BOOL badPointerIsBad = FALSE;
  BOOL goodPointerIsBad = TRUE;
  int local = 5;
  const bool completed = RunFaultGuarded([&] {
    badPointerIsBad = ::IsBadReadPtr(reinterpret_cast<const void*>(16), 4);
    goodPointerIsBad = ::IsBadReadPtr(&local, sizeof local);
  });
  EXPECT_TRUE(completed) << "IsBadReadPtr's own fault must not reach the guard";
  EXPECT_TRUE(badPointerIsBad);
  EXPECT_FALSE(goodPointerIsBad);
}

int DestructorRuns = 0;
struct SCountsItsDestruction {
  ~SCountsItsDestruction() { ++DestructorRuns; }
};

// A frame with something to destroy between the throw and the guard: on x64
// the C++ runtime unwinds to that cleanup with an exception of its own that
// crosses the guard's frame as well.
__attribute__((noinline)) void ThrowPastACleanup(void*) {
  SCountsItsDestruction local;
  throw std::runtime_error("inside");
}

TEST(FaultGuard, CppExceptionPassesThroughAndLeavesTheChainClean) {
  CHAIN_HEAD_BEFORE;
  EXPECT_THROW(RunFaultGuarded([] { throw std::runtime_error("inside"); }), std::runtime_error);
  EXPECT_CHAIN_HEAD_IS(headBefore);

  // Straight through the guard's own frame, with no catch of the template's
  // in between.
  DestructorRuns = 0;
  std::string caught;
  try {
    RunGuarded(ThrowPastACleanup, nullptr);
  } catch (const std::runtime_error& error) {
    caught = error.what();
  }
  EXPECT_EQ("inside", caught);
  EXPECT_EQ(1, DestructorRuns);
  EXPECT_CHAIN_HEAD_IS(headBefore);
  // The guard still works after the exceptions went through.
  EXPECT_FALSE(RunGuarded(ReadNull, nullptr));
}

// Puts garbage into every register that a caller keeps its values in across
// a call, then faults before the function's epilogue could restore them.
CBASE_NO_SANITIZE void ClobberSavedRegistersAndFault(void*) {
#if defined(__x86_64__)
  __asm__ __volatile__(
      "movq $-1, %%rbx\n\tmovq $-1, %%rsi\n\tmovq $-1, %%rdi\n\t"
      "movq $-1, %%r12\n\tmovq $-1, %%r13\n\tmovq $-1, %%r14\n\tmovq $-1, %%r15\n\t"
      "pcmpeqd %%xmm6, %%xmm6\n\tpcmpeqd %%xmm7, %%xmm7\n\tpcmpeqd %%xmm8, %%xmm8\n\t"
      "pcmpeqd %%xmm9, %%xmm9\n\tpcmpeqd %%xmm10, %%xmm10\n\tpcmpeqd %%xmm11, %%xmm11\n\t"
      "pcmpeqd %%xmm12, %%xmm12\n\tpcmpeqd %%xmm13, %%xmm13\n\tpcmpeqd %%xmm14, %%xmm14\n\t"
      "pcmpeqd %%xmm15, %%xmm15\n\t"
      "xorl %%eax, %%eax\n\tmovl %%eax, (%%rax)"
      :
      :
      : "rax", "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
        "xmm12", "xmm13", "xmm14", "xmm15", "memory");
#else
  __asm__ __volatile__(
      "movl $-1, %%ebx\n\tmovl $-1, %%esi\n\tmovl $-1, %%edi\n\t"
      "xorl %%eax, %%eax\n\tmovl %%eax, (%%eax)"
      :
      :
      : "eax", "ebx", "esi", "edi", "memory");
#endif
}

void ReturnAtOnce(void*) {}

// More values than scratch registers live across the guarded call, so the
// optimiser keeps them in the registers a callee must preserve: general
// registers, and on x64 also xmm6 to xmm15 (x86 preserves no SSE register,
// and its x87 doubles would not compare exactly between two runs).
__attribute__((noinline)) uintptr_t ValuesAcrossAGuardedCall(uintptr_t seed, void (*function)(void*)) {
  uintptr_t a = seed + 1, b = seed * 3, c = seed ^ 0x55, d = seed - 7, e = seed * 11, f = seed + 13;
  __asm__ __volatile__("" : "+r"(a));
  __asm__ __volatile__("" : "+r"(b));
  __asm__ __volatile__("" : "+r"(c));
  __asm__ __volatile__("" : "+r"(d));
  __asm__ __volatile__("" : "+r"(e));
  __asm__ __volatile__("" : "+r"(f));
#if defined(__x86_64__)
  double x = static_cast<double>(seed) / 3.0, y = static_cast<double>(seed) * 1.5, z = static_cast<double>(seed) + 0.25;
  RunGuarded(function, nullptr);
  const uintptr_t floats = static_cast<uintptr_t>(x * 13 + y * 17 + z * 19);
#else
  RunGuarded(function, nullptr);
  const uintptr_t floats = 0;
#endif
  return a + 2 * b + 3 * c + 5 * d + 7 * e + 11 * f + floats;
}

TEST(FaultGuard, CaughtFaultHandsTheCallerItsPreservedRegistersBack) {
  for (uintptr_t seed : {uintptr_t{5}, uintptr_t{0x12345}}) {
    SCOPED_TRACE(seed);
    EXPECT_EQ(ValuesAcrossAGuardedCall(seed, ReturnAtOnce), ValuesAcrossAGuardedCall(seed, ClobberSavedRegistersAndFault));
  }
}

}  // namespace
