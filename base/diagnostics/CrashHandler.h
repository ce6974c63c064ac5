// The process's last line of defence: the unhandled-exception filter, the C
// runtime's invalid-parameter and pure-call handlers, and the terminate
// handler, all of which write a crash or failure report before the process
// ends.
//
// InstallCrashHandlers is called once the log file is open (installing again
// replaces the same handlers; there is no uninstall). The handlers run on the
// failing thread; the crash report itself is written on the crash reporter's
// thread while the failing thread waits (CrashReporter.h).
//
// After its report a crash ends the process, with the exception code as its
// exit code: CrashFilter answers EXCEPTION_EXECUTE_HANDLER, on which the
// system ends the process at once. Returning EXCEPTION_CONTINUE_SEARCH would
// hand the crash on to the system's own handling, and under Wine that waits
// for ever once Wine has ended a thread after a stack overflow. The price on
// Windows: Windows Error Reporting never sees the crash (no "stopped working"
// box, no report or dump of its own, no offer of a just-in-time debugger);
// the log's report and our minidump take its place. A debugger attached to
// the process still gets the crash first: the system calls the filter only
// when none is attached.
#pragma once

#include <cstdint>

struct _EXCEPTION_POINTERS;

namespace CBase {

// Zeroes StaticDiagnostics, sets up DbgHelp and the symbol handler when it
// can, starts the crash reporter thread, holds back address space for the
// minidump writer, and installs CrashFilter, OnInvalidParameter, OnPureCall and a
// terminate handler that reports an uncaught C++ exception like a crash.
void InstallCrashHandlers();

// Writes the crash report (WriteFinalCrashReport) and returns
// EXCEPTION_EXECUTE_HANDLER, which ends the process when the system called
// it. A filter of the program's own may call it and go on: no lock is held
// afterwards, and a later crash is reported like the first.
long __stdcall CrashFilter(_EXCEPTION_POINTERS* exception);

// The C runtime's invalid-parameter handler: a fatal-error report, then the
// end of the process with exit code 1. Does not return.
[[noreturn]] void OnInvalidParameter(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                     unsigned line, uintptr_t reserved);

// The pure-call handler: prints the address the pure call came from, a
// fatal-error report, then the end of the process with exit code 1. Also
// reached from every pure virtual call of g++ code. Does not return.
[[noreturn]] void OnPureCall();

}  // namespace CBase
