#include "base/diagnostics/Trace.h"

#include <cstdio>
#include <cstring>

#include "base/WindowsApi.h"
#include "base/diagnostics/FaultGuard.h"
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
static_assert(sizeof(MEMORYSTATUS) == 32, "MEMORYSTATUS has its 32-bit layout");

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

void EmitPendingLine() {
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

  if (LineCallback) {
    SCallbackCall call{LineCallback, start};
    RunGuarded([](void* context) {
      const SCallbackCall& inner = *static_cast<const SCallbackCall*>(context);
      inner.callback(inner.line);
    }, &call);
  }
}

void FeedSink(const char* text) {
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
      EmitPendingLine();
    } else if (value >= 0x20 && value <= 0x7F) {
      if (LinePosition < MaximumLineLength) pending[LinePosition++] = static_cast<char>(value);
    }
    // Every other byte (the other control bytes, CR among them, and all of
    // 0x80-0xFF) is dropped: the log stays plain ASCII.
  }
}

void PrintV(const char* format, va_list arguments) {
  char buffer[FormatBufferSize];
  FormatGuarded(buffer, FormatBufferSize, format, arguments);
  FeedSink(buffer);
}

struct SFormatCall {
  char* buffer;
  int size;
  const char* format;
  va_list* arguments;
};

void CloseLogFile() {
  if (!LogFile) return;
  ::CloseHandle(LogFile);
  LogFile = nullptr;
}

}  // namespace

CLastErrorKeeper::CLastErrorKeeper() : m_saved(::GetLastError()) {}
CLastErrorKeeper::~CLastErrorKeeper() { ::SetLastError(m_saved); }

void TracePrint(const char* format, ...) {
  CLastErrorKeeper keeper;
  va_list arguments;
  va_start(arguments, format);
  PrintV(format, arguments);
  va_end(arguments);
}

void TracePrintEx(int /*category*/, const char* format, ...) {
  CLastErrorKeeper keeper;
  va_list arguments;
  va_start(arguments, format);
  PrintV(format, arguments);
  va_end(arguments);
}

void TraceText(const char* text) {
  CLastErrorKeeper keeper;
  FeedSink(text);
}

void TraceTextEx(int /*category*/, const char* text) {
  CLastErrorKeeper keeper;
  FeedSink(text);
}

void TraceBytes(const char* bytes, int count) {
  CLastErrorKeeper keeper;
  SetUpSink();
  if (!LogFile || !bytes || bytes[0] == '\0' || count <= 0) return;
  DWORD written = 0;
  ::WriteFile(LogFile, bytes, static_cast<DWORD>(count), &written, nullptr);
}

void TraceTimestamp() {
  CLastErrorKeeper keeper;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  TracePrint("[ %04i/%02i/%02i %02i:%02i:%02i:%4i ]", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
             now.wSecond, now.wMilliseconds);
}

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
  SetUpSink();
  ++IndentLevel;
}

void TraceUnindent() {
  SetUpSink();
  if (IndentLevel > 0) --IndentLevel;
}

void TraceAttachLog(void* fileHandle) {
  CLastErrorKeeper keeper;
  CloseLogFile();
  LogFile = fileHandle == INVALID_HANDLE_VALUE ? nullptr : static_cast<HANDLE>(fileHandle);
  LastLineEmpty = false;
}

bool TraceHasLog() { return LogFile != nullptr; }

void TraceCloseLog() {
  CLastErrorKeeper keeper;
  CloseLogFile();
}

void TraceSetLineCallback(TraceLineCallback callback) { LineCallback = callback; }
TraceLineCallback TraceGetLineCallback() { return LineCallback; }
void TraceSetReportCallback(TraceLineCallback callback) { ReportCallback = callback; }
TraceLineCallback TraceGetReportCallback() { return ReportCallback; }

void TraceSetAdditionalInfo(const char* text) {
  // Set the sink up now: its first set-up clears the buffer, and would
  // otherwise throw away a text stored before the first print.
  SetUpSink();
  CopyText(AdditionalInfo, AdditionalInfoSize, text, AdditionalInfoSize - 1);
}

const char* TraceGetAdditionalInfo() { return AdditionalInfo; }

void FormatGuarded(char* buffer, int size, const char* format, va_list arguments) {
  if (!buffer || size <= 0) return;
  CLastErrorKeeper keeper;
  buffer[0] = '\0';
  buffer[size - 1] = '\0';
  // With one byte there is no room for a character, and _vsnprintf_s would
  // only reject a destination size of 0.
  if (!format || size < 2) return;

  va_list copy;
  va_copy(copy, arguments);
  SFormatCall call{buffer, size, format, &copy};
  const bool completed = RunGuarded([](void* context) {
    const SFormatCall& inner = *static_cast<const SFormatCall*>(context);
    _vsnprintf_s(inner.buffer, static_cast<size_t>(inner.size - 1), _TRUNCATE, inner.format, *inner.arguments);
  }, &call);
  va_end(copy);
  if (!completed) {
    buffer[0] = '\0';
    buffer[size - 1] = '\0';
    FeedSink("\n\nExceptions during string formating!\n\n");
  }
}

}  // namespace CBase
