// The trace channel: one process-wide sink for every diagnostic text.
//
// Texts are split into lines at line feeds, indented in steps of four spaces,
// cut at 1024 bytes, cleaned of control and non-ASCII bytes, and every finished
// line goes to the log file (when one is open, ending in CR LF) and to the line
// callback (when one is set, ending in LF alone without a log file). Runs of
// empty lines collapse to one. With neither target a line is dropped.
//
// Any thread may print: one lock keeps every print's lines whole and in order,
// and the callback is called under it, one line at a time (a line assembled
// from several prints can still take in another thread's print). A callback
// may print through the channel itself: its lines reach the callback again,
// up to four callbacks deep, and past that the log file only. The print path
// takes no heap memory of its own (the format buffer is on the caller's
// stack, the line area is static), and no operation here changes the
// caller's last-error code.
//
// Once the channel has a log file or a line or report callback, it is also
// where the memory room reports a failed allocation ("Failed to allocate N
// bytes!" and the memory status, base/memory/Memory.h).
#pragma once

#include <cstdarg>

#include "base/Compiler.h"

namespace CBase {

// Receives one emitted line, terminated; the line is the callback's own copy
// for the length of the call. The result is ignored. Runs under a fault
// guard, so a fault inside it is swallowed; a C++ exception it throws is
// caught and costs it that one line, and it is called again for the next.
// It runs under the channel's lock, on the thread that printed, so it must
// not wait for another thread that may be printing: a SendMessage to a window
// of another thread, or a failure report raised while another thread's
// report runs, never returns. Post to such a window instead. The lines of a
// crash report are printed on the crash reporter's thread (CrashReporter.h),
// not on the thread that crashed; that thread lets messages sent to its own
// windows through while it waits, so a SendMessage to one of them returns.
using TraceLineCallback = int (*)(const char* line);

// Category masks callers pass; the sink itself does not look at them.
enum ETraceCategory { eTraceInfo = 1, eTraceError = 3 };

// printf-style, Microsoft meaning of the conversions (%S is a wide string).
// The formatted text is cut to 32766 characters.
void TracePrint(const char* format, ...) CBASE_PRINTF_FORMAT(1, 2);
void TracePrintEx(int category, const char* format, ...) CBASE_PRINTF_FORMAT(2, 3);
// Unformatted: a percent sign is literal. Null or empty text does nothing.
void TraceText(const char* text);
void TraceTextEx(int category, const char* text);

// Writes count bytes straight to the log file: no lines, no indent, no
// callback. Nothing happens without a log file, for null bytes or when the
// first byte is 0.
void TraceBytes(const char* bytes, int count);

// "[ yyyy/mm/dd hh:mm:ss:mmmm ]" in local time, with no line end.
void TraceTimestamp();

// The stamp of the log's reports in local time, terminated:
// "[ yyyy/mm/dd hh:mm:ss ]", or with milliseconds (four wide, padded with
// spaces) "[ yyyy/mm/dd hh:mm:ss:mmmm ]". Needs no heap and no lock.
enum ETimestampForm { eTimestampSeconds, eTimestampMilliseconds };
struct STimestampText {
  char text[32];
};
STimestampText FormatTimestamp(ETimestampForm form = eTimestampSeconds);
// The system memory status in one paragraph, in whole mebibytes.
void TraceMemoryStatus();

void TraceIndent();
// Never goes below level 0.
void TraceUnindent();

// The log file is opened by TraceOpenLog (TraceLog.h). The sink owns the
// handle it is given here: a Win32 file handle, or null / INVALID_HANDLE_VALUE
// for none. Closes any open log file first and allows the next empty line.
void TraceAttachLog(void* fileHandle);
bool TraceHasLog();
void TraceCloseLog();

// Null removes. The report callback is stored here and swapped into the line
// callback by the failure report while it runs.
void TraceSetLineCallback(TraceLineCallback callback);
TraceLineCallback TraceGetLineCallback();
void TraceSetReportCallback(TraceLineCallback callback);
TraceLineCallback TraceGetReportCallback();

// At most 1023 bytes are kept; null stores the empty text. The returned
// buffer is the sink's own and stays valid for the life of the process.
void TraceSetAdditionalInfo(const char* text);
const char* TraceGetAdditionalInfo();

// For the crash report, on any thread, once: from then on every print waits
// for the channel's lock at most about a second and prints without it when
// the wait runs out (to the log file only, not to the callback), so a crash
// while another thread holds the lock still reports. After one such wait
// has run out, later prints try the lock once until one gets it again.
void TraceEnterCrashMode();

// Formats into buffer[0 .. size - 2] (at most size - 2 characters) and always
// leaves buffer[size - 1] at 0. Null buffer or size <= 0: nothing. Null format:
// empty text. A format with a conversion the runtime may reject (%n, %k, a
// lone % at the end, sizes such as %zu or %hh) gives the text up to that
// conversion followed by the line feeds that end the format, and never
// reaches the runtime's invalid-parameter handler. A conversion that passes
// that scan and that the runtime rejects all the same (a width it cannot
// give, such as %2147483647d) gives nothing and loses only itself; a
// character 0 (%c of 0) is left out. Either way the text around it and the
// line feeds stay, cut where they do not fit so that the line still ends. A
// fault while formatting (a bad string pointer, say) leaves the buffer empty
// and reports "Exceptions during string formating!" to the sink.
void FormatGuarded(char* buffer, int size, const char* format, va_list arguments);

// Saves the thread's last-error code and puts it back when it goes out of
// scope, so that diagnostics never change what GetLastError tells the caller.
class CLastErrorKeeper {
public:
  CLastErrorKeeper();
  ~CLastErrorKeeper();
  CLastErrorKeeper(const CLastErrorKeeper&) = delete;
  CLastErrorKeeper& operator=(const CLastErrorKeeper&) = delete;

private:
  unsigned long m_saved;
};

}  // namespace CBase
