#include "base/diagnostics/FaultGuard.h"

#include "base/WindowsApi.h"
#include "base/diagnostics/TargetProcessor.h"

#if defined(__i386__)

#include <csetjmp>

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

#else  // x64

// x64 has no handler chain on the stack: a frame's exception handler is named
// by the unwind tables of its function. Neither g++ nor clang offers
// __try/__except for this target, so the guard is a small function of its
// own whose unwind record names GuardHandler as its exception handler. It
// calls function(context); when a structured exception reaches its frame,
// the handler records the code and unwinds to CBaseGuardResume inside that
// same frame, the way the compilers' own __except does with RtlUnwindEx.
//
// CBaseGuardedCall(function, context, code): 1 when function returned, 0
// after a caught exception, whose code is then in *code. The frame keeps the
// code pointer at rsp+32, above the 32 bytes of home space it gives the
// function it calls; the handler finds it there through the establisher
// frame, which is rsp after the prologue.
extern "C" {
int CBaseGuardedCall(void (*function)(void*), void* context, DWORD* code);
extern const char CBaseGuardResume[];
EXCEPTION_DISPOSITION CBaseGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT* context,
                                        DISPATCHER_CONTEXT* dispatch);
}

__asm__(R"(
    .text
    .p2align 4
    .globl CBaseGuardedCall
    .def CBaseGuardedCall; .scl 2; .type 32; .endef
    .seh_proc CBaseGuardedCall
CBaseGuardedCall:
    .seh_handler CBaseGuardHandler, @except
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %r8, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    movl $1, %eax
    addq $40, %rsp
    ret
    .globl CBaseGuardResume
CBaseGuardResume:
    xorl %eax, %eax
    addq $40, %rsp
    ret
    .seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION CBaseGuardHandler(EXCEPTION_RECORD* record, void* establisherFrame,
                                                   CONTEXT* /*context*/, DISPATCHER_CONTEXT* dispatch) {
  // An unwind passing through (a C++ exception's, or our own to this frame)
  // has nothing for the guard to undo; a C++ throw is the C++ runtime's to
  // deliver, and passes through unchanged.
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (CBase::IsCppRuntimeException(record->ExceptionCode)) return ExceptionContinueSearch;

  DWORD* const code = *reinterpret_cast<DWORD* const*>(static_cast<char*>(establisherFrame) + 32);
  *code = record->ExceptionCode;
  // Calls the handlers of the frames in between for their unwind (the C++
  // runtime's run no destructors for a foreign exception) and resumes at
  // CBaseGuardResume with this frame's stack pointer and the nonvolatile
  // registers the frames in between had saved. Does not return.
  ::RtlUnwindEx(establisherFrame, const_cast<char*>(CBaseGuardResume), record, nullptr, dispatch->ContextRecord,
                dispatch->HistoryTable);
  return ExceptionContinueSearch;
}

namespace CBase {

bool RunGuarded(void (*function)(void* context), void* context, unsigned long* exceptionCode) {
  DWORD code = 0;
  const bool completed = CBaseGuardedCall(function, context, &code) != 0;
  if (exceptionCode) *exceptionCode = completed ? 0 : code;
  return completed;
}

}  // namespace CBase

#endif
