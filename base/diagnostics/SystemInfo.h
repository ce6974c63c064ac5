// The machine and process facts of the log header, printed through the trace
// channel: DbgHelp version, loaded modules, processor, memory, command line
// and local time.
//
// Each stands alone and may be called at any time; none changes the caller's
// last-error code.
#pragma once

namespace CBase {

// DbgHelp line, TraceModuleList, processor and core lines, memory status.
void TraceSystemInfo();

// One line per loaded module: base, size, name, file version, link time stamp
// and that time (UTC plus one hour). Toolhelp is bound at run time; without it
// or without a snapshot, one error line instead.
void TraceModuleList();

void TraceLocalTime();

// The process command line with every control character shown as a space.
void TraceCommandLine();

}  // namespace CBase
