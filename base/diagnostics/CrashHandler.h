// The process's last line of defence: the unhandled-exception filter, the C
// runtime's invalid-parameter and pure-call handlers, and the terminate
// handler, all of which write a crash or failure report before the process
// ends.
//
// InstallCrashHandlers is called once the log file is open (installing again
// replaces the same handlers; there is no uninstall). The handlers run on the
// failing thread; the crash report itself is written on the crash reporter's
// thread while the failing thread waits (CrashReport.h).
#pragma once

#include <cstdint>

struct _EXCEPTION_POINTERS;

namespace CBase {

// Zeroes StaticDiagnostics, sets up DbgHelp and the symbol handler when it
// can, starts the crash reporter thread, holds back address space for the
// minidump writer, and installs CrashFilter, OnInvalidParameter, OnPureCall and a
// terminate handler that reports an uncaught C++ exception like a crash.
void InstallCrashHandlers();

// Writes the crash report (WriteFinalCrashReport) and lets the system's
// default handling go on (returns EXCEPTION_CONTINUE_SEARCH).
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
