#include "base/diagnostics/CrashHandler.h"

#include <cstdlib>
#include <exception>

#include "base/WindowsApi.h"
#include "base/diagnostics/CrashReport.h"
#include "base/diagnostics/CrashReporter.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/FailureReport.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/RuntimeChecks.h"
#include "base/diagnostics/StackDump.h"
#include "base/diagnostics/StaticDiagnostics.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/diagnostics/TargetProcessor.h"
#include "base/diagnostics/Trace.h"

namespace CBase {
namespace {

// std::terminate's own end is abort(), whose exit code this keeps.
constexpr int TerminateExitCode = 3;
constexpr DWORD CppExceptionCode = 0xE06D7363;

[[noreturn]] __attribute__((noinline)) void ReportPureCall(uintptr_t returnAddress) {
  TracePrintEx(3,
               "\n\nPure virtual function called! The return address to the function where the problem occurred is "
               "0x" CBASE_ADDRESS ".\n\n",
               AsPrinted(returnAddress));
  ReportFailure(eReportDebug | eReportRuntime, nullptr, 0, nullptr, "Pure virtual function call!");
  EndProcess(1);
}

// An uncaught C++ exception of g++ code never becomes a structured exception:
// the unwinder calls std::terminate directly. The report is written here, with
// the registers of the terminate point standing in for a fault context.
[[noreturn]] void OnTerminate() {
  static volatile LONG entered = 0;
  if (::InterlockedExchange(&entered, 1) != 0) EndProcess(TerminateExitCode);

  CONTEXT context = {};
  ::RtlCaptureContext(&context);
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = CppExceptionCode;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(InstructionPointer(context));
  EXCEPTION_POINTERS pointers = {&record, &context};

  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& thrown) {
      TracePrintEx(3, "\n\nUncaught C++ exception: %s\n\n", thrown.what());
    } catch (...) {
      TracePrintEx(3, "\n\nUncaught C++ exception.\n\n");
    }
  } else {
    TracePrintEx(3, "\n\nstd::terminate called without an active exception.\n\n");
  }
  WriteFinalCrashReport(&pointers);
  EndProcess(TerminateExitCode);
}

}  // namespace

long __stdcall CrashFilter(EXCEPTION_POINTERS* exception) {
  // On x64 a C++ throw that no handler takes reaches the filter as a
  // structured exception (the C++ runtime's own filter, which this one
  // replaced, lets it go on the same way). Going on returns it to the
  // runtime, which calls std::terminate, whose handler writes the report.
  if (exception != nullptr && exception->ExceptionRecord != nullptr &&
      IsCppRuntimeException(exception->ExceptionRecord->ExceptionCode) &&
      (exception->ExceptionRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0)
    return EXCEPTION_CONTINUE_EXECUTION;
  WriteFinalCrashReport(exception);
  return EXCEPTION_EXECUTE_HANDLER;
}

void OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
  ReportFailure(eReportDebug | eReportRuntime, nullptr, 0, nullptr, "Invalid parameter!");
  EndProcess(1);
}

__attribute__((noinline)) void OnPureCall() {
  ReportPureCall(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

void InstallCrashHandlers() {
  ClearStaticDiagnostics();
  if (LoadDbgHelp() && InitSymbolHandler()) {
    // Loads the executable's symbols now, while there is memory for them:
    // DbgHelp defers them to the first look-up, and in a process that has
    // used up its address space that look-up can fail inside DbgHelp
    // beyond any guard (Wine's asserts and aborts).
    char description[256];
    DescribeAddress(description, sizeof description,
                    reinterpret_cast<uintptr_t>(&InstallCrashHandlers));
  }
  // Both while the program is sound: a crash may leave no address space for
  // a thread's stack or for the minidump writer.
  StartCrashReporter();
  ReserveMiniDumpMemory();
  // Under Wine the first window call of a process loads the display driver,
  // which needs memory that an exhausted program no longer has; made now,
  // it lets the failure report still show its box then.
  ::GetDesktopWindow();
  ::SetUnhandledExceptionFilter(CrashFilter);
  RouteInvalidParameterChecks(OnInvalidParameter);
  _set_purecall_handler(OnPureCall);
  std::set_terminate(OnTerminate);
}

}  // namespace CBase

// g++ code reaches a pure virtual function through this, not through the C
// runtime's _purecall; the return address is the call site of the pure call.
extern "C" __attribute__((noinline)) void __cxa_pure_virtual() {
  CBase::ReportPureCall(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}
