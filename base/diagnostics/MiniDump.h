// Minidump files of the own process: where they go and the writer.
//
// A file is named <folder><prefix>_YYYY-MM-DD_hh-mm-ss.dmp after the local time;
// two dumps in the same second share the name, and the later replaces the
// earlier. Folder and prefix default to the executable's folder and "MiniDump"
// the first time a dump is written, and keep their values for later dumps.
// The outcome of every dump is printed to the trace channel.
#pragma once

struct _EXCEPTION_POINTERS;

namespace CBase {

class CUtf8String;

// Writes one minidump with the exception information, or without when null.
void WriteMiniDump(_EXCEPTION_POINTERS* exception);
// The same for an exception raised on another thread (threadId) while this
// one writes the dump on its behalf.
void WriteMiniDump(_EXCEPTION_POINTERS* exception, unsigned long threadId);

// Sets the folder (a separator is added unless it is empty or ends in '/', '\'
// or ':') and the file-name prefix of later dumps.
void SetMiniDumpLocation(const CUtf8String& folder, const CUtf8String& prefix);

// Releases both texts (they are released at process exit as well).
void ReleaseMiniDumpLocation();

}  // namespace CBase
