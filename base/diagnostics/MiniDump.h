// Minidump files of the own process: where they go, the writer, and the
// address space held back so that the writer still works when the program
// has used up its own.
//
// A file is named <folder><prefix>_YYYY-MM-DD_hh-mm-ss.dmp after the local
// time. A later dump of the same process in the same second adds "_2", "_3",
// ... before ".dmp", so it never overwrites an earlier one; a file of that
// name left by another process is written over from its start. Folder and
// prefix default to the executable's folder and "MiniDump". Writing a dump
// allocates no heap memory, and dumps are written one at a time; a dump that
// fails leaves no file behind.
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

// The system's minidump writer needs a large amount of free address space of
// its own (Wine's crashes with less than some 200 MB free), and loading
// symbols needs some too. ReserveMiniDumpMemory holds that much address space
// back (reserved, not committed: it costs no memory); the last-resort reports
// hand it back with ReleaseMiniDumpMemory before they walk the stack and
// write the dump, and take it again afterwards. Both are cheap when there is
// nothing to do; a reserve that cannot be made is simply absent.
void ReserveMiniDumpMemory();
void ReleaseMiniDumpMemory();

}  // namespace CBase
