// The crash report: header, exception details and minidump, written to the
// trace channel (and so to the log file) on the thread that failed.
//
// Every section runs under a fault guard of its own: a fault while reporting
// (unreadable code bytes, a failing symbol engine) ends that section only.
// The report takes no lock; other threads must not print meanwhile.
#pragma once

#include <cstdint>

struct _EXCEPTION_POINTERS;
struct HINSTANCE__;

namespace CBase {

// Header line, WriteExceptionDetails, then WriteMiniDump with the same
// pointers. With null pointers: the header without code and address, no
// details, and a minidump without exception information.
void WriteCrashReport(_EXCEPTION_POINTERS* exception);
// The same for an exception raised on another thread (its id and a real
// handle of it, not owned), while this thread writes the report.
void WriteCrashReport(_EXCEPTION_POINTERS* exception, unsigned long threadId, void* threadHandle);

// The report body: executable and faulting module, the access line of an
// access violation, the symbol at the instruction pointer, the registers, a
// dump of the code bytes there, the stack, the memory status and the
// StaticDiagnostics ring. Nothing for null.
void WriteExceptionDetails(_EXCEPTION_POINTERS* exception);
void WriteExceptionDetails(_EXCEPTION_POINTERS* exception, void* threadHandle);

// The name of an exception code with its article ("an access violation"),
// or "an unknown" for a code outside the table. Never null.
const char* GetExceptionName(uint32_t code);

// The link time stamp from the PE header of a loaded module; 0 for null, for
// memory that is not an image, or when reading it faults.
uint32_t GetModuleTimeStamp(HINSTANCE__* module);

}  // namespace CBase
