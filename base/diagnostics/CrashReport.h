// The crash report: header, exception details and minidump, written to the
// trace channel (and so to the log file).
//
// A report is written on a thread with a stack of its own (the crash
// reporter, CrashReporter.h), while the thread that failed waits a bounded
// time; the report still describes the failing thread, and the line
// callback receives its lines on the thread that writes it. Our sections
// allocate no heap memory; DbgHelp does, when the stack walk loads symbols
// and when the minidump is written. Every section runs under a fault guard of
// its own: a fault while reporting (unreadable code bytes, a failing symbol
// engine) ends that section only.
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

// WriteCrashReport for a crash after which the process is to end. Holds no
// lock when it returns. A second thread that crashes while a report is
// written waits for it (while it makes progress) and then writes its own; a
// final report returns only once no other is being written, so that the end
// of the process cuts none short. On a thread that writes a report for
// another (the reporter, a fallback thread) it writes nothing and ends that
// thread; the report it was writing goes on elsewhere.
void WriteFinalCrashReport(_EXCEPTION_POINTERS* exception);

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
