// The call-stack dump of the calling thread, walked from a second thread
// while the caller waits, followed by a minidump.
//
// One dump at a time: a dump that starts while another runs (nested or on
// another thread) returns at once without output. Nothing is dumped without
// the symbol handler, nor once ApplicationExiting is set. Every line of the
// dump is printed on the calling thread, after the second thread has ended,
// so a line callback may work with windows of the calling thread. Our part of
// the dump allocates no heap memory; DbgHelp's does, when the walk loads
// symbols and when the minidump is written. The caller waits for the second
// thread without a time limit: it is suspended by that thread while its
// stack is walked and the dump written, so a limit of its own could not end
// the wait; the minidump step itself waits for another dump at most ten
// seconds.
#pragma once

namespace CBase {

// Set just before the diagnostics end the process themselves (fatal-error
// report, runtime handlers); from then on DumpCallStack refuses to dump.
extern volatile bool ApplicationExiting;

// How the diagnostics end the process themselves: sets ApplicationExiting and
// ends it at once with exitCode, without exit-time clean-up (destructors,
// atexit handlers and the DLLs' detach, which may fail or wait for a lock in
// the state that brought the process here). Does not return.
[[noreturn]] void EndProcess(int exitCode);

// Dumps the calling thread's stack and writes a minidump; returns when done.
void DumpCallStack();

// Thread procedure of the dump; the argument is a real handle of the thread to
// dump (not owned). Suspends that thread, collects its frames into the dump's
// fixed buffer and writes the minidump, then resumes it; prints nothing (the
// DumpCallStack that started it prints what it collected). Returns 1 when at
// least one frame was found, else 0.
unsigned long __stdcall TraceStackDumpThreadProc(void* threadHandle);

}  // namespace CBase
