#include "base/diagnostics/FaultGuard.h"

#include <csetjmp>

#include "base/WindowsApi.h"

namespace CBase {
namespace {

// g++ on i686 has no __try/__except, so the guard links a registration record
// of its own into the thread's exception chain at fs:[0]. The first two fields
// are the layout the system dispatcher walks; the rest rides along behind them.
struct SGuardFrame {
  SGuardFrame* next;
  void* handler;
  jmp_buf resume;
  DWORD code;
};

// The head of the chain is the first field of the thread information block;
// asm, because the fs-based intrinsics trip g++'s array-bounds checks.
SGuardFrame* ReadChain() {
  SGuardFrame* head;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head) : : "memory");
  return head;
}

void WriteChain(SGuardFrame* frame) { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(frame) : "memory"); }

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                     CONTEXT* /*context*/, void* /*dispatcherContext*/) {
  // During an unwind started by someone else the guard has nothing to undo.
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;

  SGuardFrame* frame = static_cast<SGuardFrame*>(establisherFrame);
  frame->code = record->ExceptionCode;
  // Unlinks every record above ours, the dispatcher's own included, and lets
  // their handlers clean up; afterwards fs:[0] points at our frame again.
  RtlUnwind(frame, nullptr, record, nullptr);
  longjmp(frame->resume, 1);
}

// A C++ exception does not travel through the SEH chain, so it would leave
// the frame linked after the stack below it is gone; unlink it on the way out.
void CallLinked(void (*function)(void*), void* context, SGuardFrame* frame) {
  try {
    function(context);
  } catch (...) {
    WriteChain(frame->next);
    throw;
  }
}

}  // namespace

bool RunGuarded(void (*function)(void* context), void* context, unsigned long* exceptionCode) {
  // Volatile: it is read again after the longjmp, when register copies are stale.
  volatile SGuardFrame frame;
  SGuardFrame* guard = const_cast<SGuardFrame*>(&frame);
  guard->code = 0;
  guard->handler = reinterpret_cast<void*>(&GuardHandler);
  guard->next = ReadChain();
  WriteChain(guard);

  // setjmp after linking, so that the chain recorded in the jump buffer is
  // already ours and longjmp has no further unwinding to do.
  if (setjmp(guard->resume) != 0) {
    WriteChain(frame.next);
    if (exceptionCode) *exceptionCode = frame.code;
    return false;
  }
  CallLinked(function, context, guard);
  WriteChain(frame.next);
  if (exceptionCode) *exceptionCode = 0;
  return true;
}

}  // namespace CBase
