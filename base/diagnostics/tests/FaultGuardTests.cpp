/*
 * Runs functions that fault on purpose under RunGuarded and RunFaultGuarded, and checks the
 * result, the reported exception code and the state of the thread's handler chain. RunGuarded
 * takes a plain function with a context pointer, RunFaultGuarded a callable such as a lambda; both
 * give false after a fault and true after a normal return. ChainHead is sampled before and after a
 * call, so a frame left linked shows as a changed head. Other tests cover nesting, many faults in
 * a row, a second thread, code with its own handler and C++ exceptions.
 */
#include "base/diagnostics/FaultGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Compiler.h"
#include "base/WindowsApi.h"

namespace {

using CBase::RunFaultGuarded;
using CBase::RunGuarded;

// On 32-bit x86 Windows, fs:0 holds the head of the running thread's list of exception handlers.
// The volatile asm keeps two reads from being merged into one, which would make every before and
// after comparison succeed.
void* ChainHead() {
  void* head;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
  return head;
}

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
    void* const headBefore = ChainHead();
    // Passed to each row as its context, but only DivideByZero reads it.
    int zero = 0;
    unsigned long code = 0;
    EXPECT_FALSE(RunGuarded(row.function, &zero, &code));
    EXPECT_EQ(row.code, code);
    EXPECT_EQ(headBefore, ChainHead()) << "the guard's frame must be unlinked";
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
  void* const headBefore = ChainHead();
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
        // Address 8 lies in the unmapped lowest pages, so this read faults just as one through
        // null does.
        ReadAt(8);
      },
      &code);
  EXPECT_FALSE(outerFaulted);
  EXPECT_TRUE(innerAfterwards);
  EXPECT_EQ(static_cast<unsigned long>(EXCEPTION_ACCESS_VIOLATION), code);
  EXPECT_EQ(headBefore, ChainHead());
}

TEST(FaultGuard, SurvivesTenThousandCaughtFaults) {
  void* const headBefore = ChainHead();
  int caught = 0;
  for (int i = 0; i < 10000; ++i) {
    if (!RunGuarded(ReadNull, nullptr)) ++caught;
  }
  EXPECT_EQ(10000, caught);
  EXPECT_EQ(headBefore, ChainHead());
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

TEST(FaultGuard, CppExceptionPassesThroughAndLeavesTheChainClean) {
  void* const headBefore = ChainHead();
  // A throw leaves the guard without either of its two results, so the frame has to be unlinked on
  // this path as well.
  EXPECT_THROW(RunFaultGuarded([] { throw std::runtime_error("inside"); }), std::runtime_error);
  EXPECT_EQ(headBefore, ChainHead());
  // The chain still works after the exception went through.
  EXPECT_FALSE(RunGuarded(ReadNull, nullptr));
}

}  // namespace
