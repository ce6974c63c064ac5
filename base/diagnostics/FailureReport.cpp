#include "base/diagnostics/FailureReport.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/WindowsApi.h"
#include "base/diagnostics/Clipboard.h"
#include "base/diagnostics/FixedText.h"
#include "base/diagnostics/IgnoreList.h"
#include "base/diagnostics/ModulePath.h"
#include "base/diagnostics/StackDump.h"
#include "base/diagnostics/StaticLock.h"
#include "base/diagnostics/Trace.h"
#include "base/text/CText.h"
#include "base/text/PathText.h"

namespace CBase {
namespace {

constexpr int ReportTextSize = 8192;
constexpr int ModulePathBytes = 1028;
// The caption is the program's file name (at most 1027 bytes) and " - Error".
constexpr int CaptionUnits = ModulePathBytes + 16;

// Never torn down: a report may still be raised while the process runs its
// exit-time destructors. The report's own code allocates nothing, the lock
// included; the system calls it makes (the message box, the clipboard,
// DbgHelp's stack walk for a fatal error) may allocate inside the system.
CStaticLock ReportLock;

// Changed only while ReportLock is held.
int NestingDepth = 0;
// The line callback of the program, put back when the outermost report ends.
TraceLineCallback CallbackBeforeReport = nullptr;

void BuildCaption(char* caption, int size) {
  wchar_t widePath[ModulePathUnits + 1];
  ReadModulePath(nullptr, widePath);
  char modulePath[ModulePathBytes];
  Utf16ToUtf8Fixed(widePath, modulePath, ModulePathBytes);
  const char* name = nullptr;
  SplitPath(modulePath, &name, nullptr);
  caption[0] = '\0';
  if (name != nullptr && name[0] != '\0') FormatText(caption, size, "%s - ", name);
  AppendText(caption, size, "Error", 5);
}

}  // namespace

bool ReportFailure(int flags, const char* fileName, int line, const char* expression, const char* message) {
  if (IgnoreList.Contains(fileName != nullptr ? fileName : "", line)) return false;

  const DWORD lastError = ::GetLastError();
  ReportLock.Enter();
  // Whatever way the report is left, the lock, the depth and the channel's
  // callback are restored. Only the outermost report gives the program its
  // own callback back, so the rest of a report that a nested one interrupted
  // still reaches the report callback.
  struct SReportScope {
    DWORD lastError;
    ~SReportScope() {
      if (--NestingDepth == 0) TraceSetLineCallback(CallbackBeforeReport);
      ReportLock.Leave();
      ::SetLastError(lastError);
    }
  };
  if (NestingDepth == 0) CallbackBeforeReport = TraceGetLineCallback();
  TraceSetLineCallback(TraceGetReportCallback());
  const bool assertion = (flags & eReportAssertion) != 0;
  const char* titleWord = !assertion ? "Fatal error" : (flags & eReportDebug) ? "Debug error" : "Assertion failed";
  const char* kind = !assertion ? "FATAL ERROR" : (flags & eReportDebug) ? "DEBUG ERROR" : "ASSERTION FAILED";
  const int depth = NestingDepth++;
  SReportScope scope{lastError};

  if (depth >= 2) {
    char note[64];
    FormatText(note, sizeof note, "ERROR: Third chance %s!\n", kind);
    ::OutputDebugStringA(note);
    return false;
  }
  if (depth == 1) {
    TracePrintEx(3, "\n\n");
    TracePrintEx(3, "ERROR: Second chance %s!\n\n", kind);
    TracePrintEx(3, "File: %s\nLine: %u\n", fileName != nullptr ? fileName : "<NULL>", static_cast<unsigned>(line));
    TracePrintEx(3, "Expression: %s\n", expression != nullptr ? expression : "<NULL>");
    TracePrintEx(3, "Message: %s\n", message != nullptr ? message : "<NULL>");
    TracePrintEx(3, "\n\n");
    return false;
  }

  TracePrintEx(3, "\n\n");
  TracePrintEx(3, "%s ERROR: %s!\n\n", FormatTimestamp().text, kind);

  char detail[ReportTextSize] = {};
  if (expression != nullptr && expression[0] != '\0')
    AppendFormatText(detail, ReportTextSize, "Expression: %s\n", expression);
  if (message != nullptr && message[0] != '\0') AppendFormatText(detail, ReportTextSize, "Error: %s\n", message);
  const char* additionalInfo = TraceGetAdditionalInfo();
  if (additionalInfo != nullptr && additionalInfo[0] != '\0')
    AppendFormatText(detail, ReportTextSize, "Additional info: %s\n", additionalInfo);
  if (fileName != nullptr) {
    if (detail[0] != '\0') AppendText(detail, ReportTextSize, "\n", 1);
    AppendFormatText(detail, ReportTextSize, "File: %s\nLine: %u\n", fileName, static_cast<unsigned>(line));
  }

  TraceIndent();
  TraceTextEx(3, detail);
  TraceTextEx(3, "\n");
  if (!assertion) DumpCallStack();
  TraceUnindent();

  char boxText[ReportTextSize] = {};
  FormatText(boxText, ReportTextSize, "%s!\n\n", titleWord);
  AppendText(boxText, ReportTextSize, detail, ReportTextSize);
  CopyTextToClipboard(boxText);

  char caption[ReportTextSize] = {};
  BuildCaption(caption, ReportTextSize);

  HWND owner = ::GetActiveWindow();
  if (owner != nullptr) owner = ::GetLastActivePopup(owner);
  // UTF-8 never needs more UTF-16 units than it has bytes.
  wchar_t wideText[ReportTextSize];
  Utf8ToUtf16Fixed(boxText, wideText, ReportTextSize);
  wchar_t wideCaption[CaptionUnits];
  Utf8ToUtf16Fixed(caption, wideCaption, CaptionUnits);
  const int answer =
      ::MessageBoxW(owner, wideText, wideCaption, MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);

  if (assertion) {
    if (answer == IDOK && (::GetKeyState(VK_CONTROL) & 0x8000) != 0)
      IgnoreList.Add(fileName != nullptr ? fileName : "", line);
    TracePrintEx(3, "Assertion: User pressed %s.\n", answer == IDOK ? "Ok" : "Abort");
    return false;
  }
  EndProcess(1);
}

bool ReportFailureFormat(int flags, const char* fileName, int line, const char* expression, const char* format, ...) {
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  FormatGuarded(message, sizeof message, format, arguments);
  va_end(arguments);
  return ReportFailure(flags, fileName, line, expression, message);
}

}  // namespace CBase
