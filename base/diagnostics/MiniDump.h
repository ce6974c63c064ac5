// Minidump files of the own process: where they go, the writer, and the
// address space held back so that the writer still works when the program
// has used up its own.
//
// A file is named <folder><prefix>_YYYY-MM-DD_hh-mm-ss.dmp after the local
// time. When a file of that name exists (a dump of the same second, from this
// process or any other), "_2", "_3", ... go before ".dmp": a dump is only ever
// written into a file it created, never over another. Folder and prefix
// default to the executable's folder and "MiniDump". Our part of writing a
// dump allocates no heap memory (DbgHelp's writer does allocate), and dumps
// are written one at a time; a dump that fails leaves no file behind.
#pragma once

struct _EXCEPTION_POINTERS;

namespace CBase {

class CUtf8String;

enum EMiniDumpOutcome {
  eMiniDumpWritten,
  // The file could not be opened or written.
  eMiniDumpFailed,
  eMiniDumpNoDbgHelp,
  // DbgHelp lacks MiniDumpWriteDump.
  eMiniDumpNoWriter,
};

// Writes one minidump and prints its outcome.
void WriteMiniDump(_EXCEPTION_POINTERS* exception);

// Writes one minidump without printing anything. exception (or null for
// none) was raised on the thread threadId, which need not be the calling one.
EMiniDumpOutcome WriteMiniDumpFile(_EXCEPTION_POINTERS* exception, unsigned long threadId);

// Prints the text of an outcome: "Minidump successfully written.", "Error
// while writing minidump!" or one of the two "Can't write minidump" texts.
void TraceMiniDumpOutcome(EMiniDumpOutcome outcome);

// Sets the folder (a separator is added unless it is empty or ends in '/', '\'
// or ':') and the file-name prefix of later dumps. Allocates; call it while
// the program is sound, not from a report.
void SetMiniDumpLocation(const CUtf8String& folder, const CUtf8String& prefix);

// Releases both texts (they are released at process exit as well).
void ReleaseMiniDumpLocation();

// The system's minidump writer needs free address space of its own, and
// DbgHelp's symbol loading some too. ReserveMiniDumpMemory holds address space
// back (reserved, not committed: it costs no memory, only addresses); the
// last-resort reports hand it back with ReleaseMiniDumpMemory before they walk
// the stack and write the dump, and take it again afterwards. Both are cheap
// when there is nothing to do; a reserve that cannot be made is simply absent.
//
// The default, 32 MB, costs a 32-bit program under 2% of what it can allocate
// and carries the text report through an exhausted address space. Under
// Wine 8 the minidump writer needs far more there: it crashed with 64 MB and
// wrote the dump with 128 MB handed back (a larger program was seen to need
// more than 192 MB), so a program that wants its dump after exhausting its
// address space chooses 256 (StartDiagnostics). 0 holds nothing back.
constexpr unsigned DefaultMiniDumpReserveMegabytes = 32;
// Sets the size of the reserve; a reserve already held is made anew.
void SetMiniDumpReserveMegabytes(unsigned megabytes);
void ReserveMiniDumpMemory();
void ReleaseMiniDumpMemory();

}  // namespace CBase
