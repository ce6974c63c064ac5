// The crash report: header, exception details and minidump, written to the
// trace channel (and so to the log file).
//
// A report is written on a thread with a stack of its own (the crash
// reporter, started by InstallCrashHandlers; a fresh thread when it is not
// running), while the thread that failed waits; the report still describes
// the failing thread. Reports are written one at a time and allocate no heap
// memory. Every section runs under a fault guard of its own: a fault while
// reporting (unreadable code bytes, a failing symbol engine) ends that
// section only.
#pragma once

#include <cstdint>

struct _EXCEPTION_POINTERS;
struct HINSTANCE__;

namespace CBase {

// Header line, WriteExceptionDetails, then WriteMiniDump with the same
// pointers. With null pointers: the header without code and address, no
// details, and a minidump without exception information.
// The exception is taken as raised on the calling thread.
void WriteCrashReport(_EXCEPTION_POINTERS* exception);

// WriteCrashReport for a crash that ends the process. Returns still holding
// the report lock, so that no other report starts (and is cut short) while
// the process ends. A second thread that crashes while a report is written
// waits for it and then writes its own; the thread whose report finished
// first then never returns, so the last report to finish ends the process.
// Returns at once, with no report, on the reporter's own thread.
void WriteFinalCrashReport(_EXCEPTION_POINTERS* exception);

// Starts the crash reporter thread once; later calls do nothing. Without it
// every report needs a fresh thread, which a program out of memory may not
// be able to create.
void StartCrashReporter();

// The report body: executable and faulting module, the access line of an
// access violation, the symbol at the instruction pointer, the registers, a
// dump of the code bytes there, the stack, the memory status and the
// StaticDiagnostics ring. Nothing for null.
// The exception is taken as raised on the calling thread; no lock.
void WriteExceptionDetails(_EXCEPTION_POINTERS* exception);

// The name of an exception code with its article ("an access violation"),
// or "an unknown" for a code outside the table. Never null.
const char* GetExceptionName(uint32_t code);

// The link time stamp from the PE header of a loaded module; 0 for null, for
// memory that is not an image, or when reading it faults.
uint32_t GetModuleTimeStamp(HINSTANCE__* module);

}  // namespace CBase
