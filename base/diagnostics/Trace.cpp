#include "base/diagnostics/Trace.h"

#include <cstdio>
#include <cstring>

#include "base/WindowsApi.h"
#include "base/diagnostics/FaultGuard.h"
#include "base/diagnostics/RuntimeChecks.h"
#include "base/diagnostics/StaticLock.h"
#include "base/memory/Memory.h"
#include "base/text/CText.h"

namespace CBase {
namespace {

constexpr unsigned SpacePrefixSize = 256;
constexpr unsigned MaximumLineLength = 1024;
// Room behind a full line for CR, LF and the terminator.
constexpr unsigned LinePartSize = 1032;
constexpr unsigned MaximumIndentLevels = SpacePrefixSize / 4;
constexpr unsigned AdditionalInfoSize = 1024;
constexpr int FormatBufferSize = 32768;
#if defined(__x86_64__)
static_assert(sizeof(MEMORYSTATUS) == 56, "MEMORYSTATUS has its x64 layout");
#else
static_assert(sizeof(MEMORYSTATUS) == 32, "MEMORYSTATUS has its 32-bit layout");
#endif

// The sink is a handful of process-wide variables, all constant-initialised,
// so a trace from another object's static constructor finds them ready.
int SinkState = 0;
unsigned IndentLevel = 0;
bool LastLineEmpty = false;
unsigned LinePosition = 0;
// The pending line sits behind a prefix of spaces; indenting a line means
// starting the output earlier inside that prefix, never copying the text.
char LineArea[SpacePrefixSize + LinePartSize];
char AdditionalInfo[AdditionalInfoSize];
// Null stands for "no log file" here, whatever the caller handed over.
HANDLE LogFile = nullptr;
TraceLineCallback LineCallback = nullptr;
TraceLineCallback ReportCallback = nullptr;
// How many line callbacks are running, one inside the other, on the thread
// that holds the lock (a callback that prints reaches itself again). Past the
// limit lines go to the log file only, so a callback that prints every line it
// gets cannot recurse without end.
unsigned CallbackDepth = 0;
constexpr unsigned MaximumCallbackDepth = 4;

// One lock around line assembly and delivery. It needs neither the heap nor
// a static constructor, so prints from other objects' constructors and on an
// exhausted heap find it working. It is re-entrant, so a callback may print
// through the channel.
CStaticLock SinkLock;
// Set once by TraceEnterCrashMode; from then on the lock is waited for only
// so long, and a print goes ahead without it when the wait runs out.
volatile LONG CrashMode = 0;
constexpr DWORD CrashModeWaitMs = 1000;
// A crash-mode wait ran out: whoever holds the lock is taken to be stuck, and
// later crash-mode prints try it once instead of waiting a second each, until
// one gets it again.
volatile LONG SinkLockStuck = 0;

bool EnterSinkLock() {
  if (CrashMode == 0) {
    SinkLock.Enter();
    return true;
  }
  if (SinkLock.TryEnter()) {
    SinkLockStuck = 0;
    return true;
  }
  if (SinkLockStuck != 0) return false;
  if (SinkLock.EnterWithin(CrashModeWaitMs)) return true;
  SinkLockStuck = 1;
  return false;
}

// Held() is false only in crash mode, when the wait for the lock ran out.
class CSinkLock {
public:
  CSinkLock() : m_held(EnterSinkLock()) {}
  ~CSinkLock() {
    if (m_held) SinkLock.Leave();
  }
  CSinkLock(const CSinkLock&) = delete;
  CSinkLock& operator=(const CSinkLock&) = delete;

  bool Held() const { return m_held; }

private:
  const bool m_held;
};

void SetUpSink() {
  if (SinkState != 0) return;
  IndentLevel = 0;
  LinePosition = 0;
  LastLineEmpty = false;
  std::memset(LineArea, 0, sizeof LineArea);
  std::memset(LineArea, ' ', SpacePrefixSize);
  std::memset(AdditionalInfo, 0, sizeof AdditionalInfo);
  SinkState = 1;
}

struct SCallbackCall {
  TraceLineCallback callback;
  const char* line;
};

void EmitPendingLine(bool locked) {
  char* const pending = LineArea + SpacePrefixSize;
  unsigned length = LinePosition;
  LinePosition = 0;

  char* start = pending;
  if (length == 0) {
    if (LastLineEmpty) return;
    LastLineEmpty = true;
  } else {
    LastLineEmpty = false;
    const unsigned levels = IndentLevel < MaximumIndentLevels ? IndentLevel : MaximumIndentLevels;
    start -= 4 * levels;
    length += 4 * levels;
  }

  if (LogFile) {
    start[length] = '\r';
    start[length + 1] = '\n';
    start[length + 2] = '\0';
    DWORD written = 0;
    ::WriteFile(LogFile, start, length + 2, &written, nullptr);
  } else {
    start[length] = '\n';
    start[length + 1] = '\0';
  }

  // Without the lock (a crash-mode wait that ran out) the callback is left
  // out: the thread that holds the lock is most likely stuck inside it.
  const TraceLineCallback callback = LineCallback;
  if (callback && locked && CallbackDepth < MaximumCallbackDepth) {
    // The callback gets a copy: a print of its own reuses the line area.
    char line[LinePartSize + SpacePrefixSize];
    std::memcpy(line, start, length + 3);
    SCallbackCall call{callback, line};
    ++CallbackDepth;
    RunGuarded([](void* context) {
      const SCallbackCall& inner = *static_cast<const SCallbackCall*>(context);
      // A C++ exception costs the callback this one line. Caught inside the
      // guard: unwinding past its frame would leave that frame linked into
      // the thread's chain, and past this function it would skip the depth
      // count and end a crash report in the terminate handler.
      try {
        inner.callback(inner.line);
      } catch (...) {
      }
    }, &call);
    --CallbackDepth;
  }
}

// Callers hold the lock, or locked is false.
void FeedSink(const char* text, bool locked) {
  SetUpSink();
  if (!text || text[0] == '\0') return;
  char* const pending = LineArea + SpacePrefixSize;
  for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte != 0; ++byte) {
    const unsigned char value = *byte;
    if (value == 0x07) {
      ++IndentLevel;
    } else if (value == 0x08) {
      if (IndentLevel > 0) --IndentLevel;
    } else if (value == '\t') {
      if (LinePosition < MaximumLineLength) {
        do {
          pending[LinePosition++] = ' ';
        } while (LinePosition % 4 != 0);
      }
    } else if (value == '\n') {
      EmitPendingLine(locked);
    } else if (value >= 0x20 && value <= 0x7F) {
      if (LinePosition < MaximumLineLength) pending[LinePosition++] = static_cast<char>(value);
    }
    // Every other byte (the other control bytes, CR among them, and all of
    // 0x80-0xFF) is dropped: the log stays plain ASCII.
  }
}

void FeedSinkLocked(const char* text) {
  CSinkLock lock;
  FeedSink(text, lock.Held());
}

// The one body of TracePrint and TracePrintEx.
void PrintV(const char* format, va_list arguments) {
  CLastErrorKeeper keeper;
  // Formatting runs outside the lock: it may be slow or fault.
  char buffer[FormatBufferSize];
  FormatGuarded(buffer, FormatBufferSize, format, arguments);
  FeedSinkLocked(buffer);
}

struct SFormatCall {
  char* buffer;
  int size;
  const char* format;
  va_list* arguments;
};

// The argument a conversion takes, after any '*' widths and precisions.
enum EConversionArgument { eArgumentNone, eArgumentInt, eArgumentInt64, eArgumentDouble, eArgumentPointer };

struct SConversion {
  const char* end;  // past the conversion; null when it is rejected
  int starCount;    // '*' widths and precisions, each an int argument
  EConversionArgument argument;
};

// Longest conversion handed to the runtime on its own; longer ones (a
// width of dozens of digits) count as rejected.
constexpr int MaximumConversionLength = 63;

bool IsDigit(char value) { return value >= '0' && value <= '9'; }

// Parses the conversion at percent by the grammar every msvcrt.dll accepts:
// flags "-+ #0", a width and a precision (digits or '*'), one of the sizes h,
// l, ll, L, w, I, I32, I64 where it fits the type, and one of the types
// c C d i o u x X e E f g G p s S Z, or "%%". Everything else is rejected,
// among it %n (it writes through its argument), the C99 sizes hh, j, z and t
// and the types a and A, which not every msvcrt.dll knows.
SConversion ParseConversion(const char* percent) {
  SConversion result{nullptr, 0, eArgumentNone};
  const char* at = percent + 1;
  if (*at == '%') {
    result.end = at + 1;
    return result;
  }
  while (*at == '-' || *at == '+' || *at == ' ' || *at == '#' || *at == '0') ++at;
  if (*at == '*') {
    ++result.starCount;
    ++at;
  } else {
    while (IsDigit(*at)) ++at;
  }
  if (*at == '.') {
    ++at;
    if (*at == '*') {
      ++result.starCount;
      ++at;
    } else {
      while (IsDigit(*at)) ++at;
    }
  }
  enum { eSizeNone, eSizeShort, eSizeLong, eSizeLongLong, eSizeLongDouble, eSizeWide, eSizePointer, eSize32, eSize64 }
  sizePrefix = eSizeNone;
  if (at[0] == 'h') {
    if (at[1] == 'h') return result;
    sizePrefix = eSizeShort;
    at += 1;
  } else if (at[0] == 'l' && at[1] == 'l') {
    sizePrefix = eSizeLongLong;
    at += 2;
  } else if (at[0] == 'l') {
    sizePrefix = eSizeLong;
    at += 1;
  } else if (at[0] == 'L') {
    sizePrefix = eSizeLongDouble;
    at += 1;
  } else if (at[0] == 'w') {
    sizePrefix = eSizeWide;
    at += 1;
  } else if (at[0] == 'I' && at[1] == '6' && at[2] == '4') {
    sizePrefix = eSize64;
    at += 3;
  } else if (at[0] == 'I' && at[1] == '3' && at[2] == '2') {
    sizePrefix = eSize32;
    at += 3;
  } else if (at[0] == 'I') {
    sizePrefix = eSizePointer;
    at += 1;
  }
  switch (*at) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      if (sizePrefix == eSizeLongDouble || sizePrefix == eSizeWide) return result;
      result.argument = sizePrefix == eSizeLongLong || sizePrefix == eSize64 ? eArgumentInt64 : eArgumentInt;
      break;
    case 'c': case 'C':
      if (sizePrefix != eSizeNone && sizePrefix != eSizeShort && sizePrefix != eSizeLong && sizePrefix != eSizeWide)
        return result;
      result.argument = eArgumentInt;
      break;
    case 's': case 'S': case 'Z':
      if (sizePrefix != eSizeNone && sizePrefix != eSizeShort && sizePrefix != eSizeLong && sizePrefix != eSizeWide)
        return result;
      result.argument = eArgumentPointer;
      break;
    case 'e': case 'E': case 'f': case 'g': case 'G':
      if (sizePrefix != eSizeNone && sizePrefix != eSizeLong && sizePrefix != eSizeLongDouble) return result;
      // msvcrt.dll's long double is a double.
      result.argument = eArgumentDouble;
      break;
    case 'p':
      if (sizePrefix != eSizeNone) return result;
      result.argument = eArgumentPointer;
      break;
    default:
      return result;
  }
  if (at + 1 - percent <= MaximumConversionLength) result.end = at + 1;
  return result;
}

// The first conversion of format the scan rejects, or null when there is none.
const char* FindRejectedConversion(const char* format) {
  for (const char* at = format; *at != '\0';) {
    if (*at != '%') {
      ++at;
      continue;
    }
    const SConversion conversion = ParseConversion(at);
    if (!conversion.end) return at;
    at = conversion.end;
  }
  return nullptr;
}

// Takes one conversion's arguments off the list, as the runtime would have.
void SkipConversionArguments(const SConversion& conversion, va_list& arguments) {
  for (int star = 0; star < conversion.starCount; ++star) (void)va_arg(arguments, int);
  switch (conversion.argument) {
    case eArgumentNone: break;
    case eArgumentInt: (void)va_arg(arguments, int); break;
    case eArgumentInt64: (void)va_arg(arguments, long long); break;
    case eArgumentDouble: (void)va_arg(arguments, double); break;
    case eArgumentPointer: (void)va_arg(arguments, void*); break;
  }
}

// How many line feeds end text.
int CountEndingLineFeeds(const char* text) {
  const char* end = text + std::strlen(text);
  int count = 0;
  while (end - count > text && end[-count - 1] == '\n') ++count;
  return count;
}

// Puts lineFeeds line feeds behind the first length characters of buffer and
// terminates it; where both do not fit into size - 2 characters the text is
// cut, so that the line still ends.
void EndTextWithLineFeeds(char* buffer, int size, int length, int lineFeeds) {
  const int capacity = size - 2;
  if (lineFeeds > capacity) lineFeeds = capacity;
  if (length > capacity - lineFeeds) length = capacity - lineFeeds;
  for (int i = 0; i < lineFeeds; ++i) buffer[length++] = '\n';
  buffer[length] = '\0';
}

// Formats format one conversion at a time into buffer (size >= 2): up to
// rejected, a conversion the scan rejected (its arguments, and so those of
// every later conversion, are unknown), or else up to the line feeds that end
// the format; then puts those line feeds behind the text, cutting the text
// where both do not fit. The runtime sees one accepted conversion at a time,
// so one it rejects all the same gives nothing and takes only its own
// arguments, and a character 0 that %c or %C gives is left out instead of
// ending the text there. The literal text between them is copied here.
void FormatPiecewise(char* buffer, int size, const char* format, const char* rejected, va_list arguments) {
  int lineFeeds = CountEndingLineFeeds(format);
  const char* const stop = rejected ? rejected : format + std::strlen(format) - lineFeeds;
  if (lineFeeds > size - 2) lineFeeds = size - 2;
  const int textCapacity = size - 2 - lineFeeds;

  va_list list;
  va_copy(list, arguments);
  int length = 0;
  for (const char* at = format; at < stop && length < textCapacity;) {
    if (*at != '%') {
      buffer[length++] = *at++;
      continue;
    }
    const SConversion conversion = ParseConversion(at);
    char single[MaximumConversionLength + 1];
    const int singleLength = static_cast<int>(conversion.end - at);
    std::memcpy(single, at, static_cast<size_t>(singleLength));
    single[singleLength] = '\0';
    va_list one;
    va_copy(one, list);
    const int written = _vsnprintf_s(buffer + length, static_cast<size_t>(textCapacity - length + 1), _TRUNCATE,
                                     single, one);
    va_end(one);
    SkipConversionArguments(conversion, list);
    at = conversion.end;
    if (written >= 0) {
      int kept = length;
      for (int i = length; i < length + written; ++i)
        if (buffer[i] != '\0') buffer[kept++] = buffer[i];
      length = kept;
    } else if (static_cast<int>(std::strlen(buffer + length)) >= textCapacity - length) {
      // Cut at the capacity: the text is full.
      length = textCapacity;
    }
    // Otherwise the runtime rejected the conversion: what it may have left
    // is written over by what follows.
  }
  va_end(list);
  EndTextWithLineFeeds(buffer, size, length, lineFeeds);
}

// The memory room's report of a request it cannot satisfy. It prints
// through the stack buffer of TracePrint, so a report about exhausted memory
// needs none itself.
void ReportFailedAllocation(unsigned long long size) {
  TracePrint("\n\nFailed to allocate %I64u bytes!\n\n", size);
  TraceMemoryStatus();
}

// Called wherever the channel gets somewhere to write (a log file, a
// callback): from then on a failed allocation reaches it. Before that its
// lines would have been dropped all the same.
void InstallAllocationFailureReport() { SetAllocationFailureReport(ReportFailedAllocation); }

void CloseLogFile() {
  if (!LogFile) return;
  ::CloseHandle(LogFile);
  LogFile = nullptr;
}

}  // namespace

CLastErrorKeeper::CLastErrorKeeper() : m_saved(::GetLastError()) {}
CLastErrorKeeper::~CLastErrorKeeper() { ::SetLastError(m_saved); }

// A variadic function cannot hand its arguments on to another one: each
// takes them and gives them to the one body.
void TracePrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  PrintV(format, arguments);
  va_end(arguments);
}

void TracePrintEx(int /*category*/, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  PrintV(format, arguments);
  va_end(arguments);
}

void TraceText(const char* text) { TraceTextEx(eTraceInfo, text); }

void TraceTextEx(int /*category*/, const char* text) {
  CLastErrorKeeper keeper;
  FeedSinkLocked(text);
}

void TraceBytes(const char* bytes, int count) {
  CLastErrorKeeper keeper;
  CSinkLock lock;
  SetUpSink();
  if (!LogFile || !bytes || bytes[0] == '\0' || count <= 0) return;
  DWORD written = 0;
  ::WriteFile(LogFile, bytes, static_cast<DWORD>(count), &written, nullptr);
}

STimestampText FormatTimestamp(ETimestampForm form) {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  STimestampText stamp;
  if (form == eTimestampMilliseconds)
    FormatText(stamp.text, sizeof stamp.text, "[ %04i/%02i/%02i %02i:%02i:%02i:%4i ]", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  else
    FormatText(stamp.text, sizeof stamp.text, "[ %04i/%02i/%02i %02i:%02i:%02i ]", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond);
  return stamp;
}

void TraceTimestamp() { TraceText(FormatTimestamp(eTimestampMilliseconds).text); }

void TraceMemoryStatus() {
  CLastErrorKeeper keeper;
  MEMORYSTATUS status;
  status.dwLength = sizeof status;
  ::GlobalMemoryStatus(&status);
  TracePrintEx(eTraceError,
               "\n\nMemory load %u%%, available virtual %u MB, total virtual %u MB, available physical %u MB, "
               "total physical %u MB, available page file %u MB, total page file %u MB.\n\n",
               static_cast<unsigned>(status.dwMemoryLoad), static_cast<unsigned>(status.dwAvailVirtual >> 20),
               static_cast<unsigned>(status.dwTotalVirtual >> 20), static_cast<unsigned>(status.dwAvailPhys >> 20),
               static_cast<unsigned>(status.dwTotalPhys >> 20), static_cast<unsigned>(status.dwAvailPageFile >> 20),
               static_cast<unsigned>(status.dwTotalPageFile >> 20));
}

// Both set the sink up first: its first set-up resets the level, and would
// otherwise undo an indent made before the first print.
void TraceIndent() {
  CSinkLock lock;
  SetUpSink();
  ++IndentLevel;
}

void TraceUnindent() {
  CSinkLock lock;
  SetUpSink();
  if (IndentLevel > 0) --IndentLevel;
}

void TraceAttachLog(void* fileHandle) {
  CLastErrorKeeper keeper;
  CSinkLock lock;
  CloseLogFile();
  LogFile = fileHandle == INVALID_HANDLE_VALUE ? nullptr : static_cast<HANDLE>(fileHandle);
  LastLineEmpty = false;
  if (LogFile) InstallAllocationFailureReport();
}

bool TraceHasLog() { return LogFile != nullptr; }

void TraceCloseLog() {
  CLastErrorKeeper keeper;
  CSinkLock lock;
  CloseLogFile();
}

// Under the lock, so that once it returns no other thread is still inside
// the callback that was replaced.
void TraceSetLineCallback(TraceLineCallback callback) {
  CSinkLock lock;
  LineCallback = callback;
  if (callback) InstallAllocationFailureReport();
}
TraceLineCallback TraceGetLineCallback() { return LineCallback; }
void TraceSetReportCallback(TraceLineCallback callback) {
  CSinkLock lock;
  ReportCallback = callback;
  if (callback) InstallAllocationFailureReport();
}
TraceLineCallback TraceGetReportCallback() { return ReportCallback; }

void TraceSetAdditionalInfo(const char* text) {
  // Set the sink up now: its first set-up clears the buffer, and would
  // otherwise throw away a text stored before the first print.
  CSinkLock lock;
  SetUpSink();
  CopyText(AdditionalInfo, AdditionalInfoSize, text, AdditionalInfoSize - 1);
}

const char* TraceGetAdditionalInfo() { return AdditionalInfo; }

void TraceEnterCrashMode() { ::InterlockedExchange(&CrashMode, 1); }

void FormatGuarded(char* buffer, int size, const char* format, va_list arguments) {
  if (!buffer || size <= 0) return;
  CLastErrorKeeper keeper;
  buffer[0] = '\0';
  buffer[size - 1] = '\0';
  // With one byte there is no room for a character, and _vsnprintf_s would
  // only reject a destination size of 0.
  if (!format || size < 2) return;

  // A check the runtime makes all the same (on a format the scan let pass)
  // must not become a fatal report: the caller only gets less text.
  CInvalidParameterShield shield;
  va_list copy;
  va_copy(copy, arguments);
  SFormatCall call{buffer, size, format, &copy};
  const bool completed = RunGuarded([](void* context) {
    const SFormatCall& inner = *static_cast<const SFormatCall*>(context);
    const char* rejected = FindRejectedConversion(inner.format);
    if (!rejected) {
      va_list whole;
      va_copy(whole, *inner.arguments);
      const int written =
          _vsnprintf_s(inner.buffer, static_cast<size_t>(inner.size - 1), _TRUNCATE, inner.format, whole);
      va_end(whole);
      // Done when the text is whole or cut at the capacity. Otherwise the
      // runtime rejected a conversion the scan let pass (-1 short of the
      // capacity), or a character 0 cut the text short.
      const int length = static_cast<int>(std::strlen(inner.buffer));
      if (written >= 0 ? length == written : length >= inner.size - 2) return;
    }
    FormatPiecewise(inner.buffer, inner.size, inner.format, rejected, *inner.arguments);
  }, &call);
  va_end(copy);
  if (!completed) {
    buffer[0] = '\0';
    buffer[size - 1] = '\0';
    FeedSinkLocked("\n\nExceptions during string formating!\n\n");
  }
}

}  // namespace CBase
