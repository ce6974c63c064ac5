// A child program for the crash-handler tests: opens a log file, installs the
// crash handlers and then fails in the one way its command line names.
//
//   CrashProbe <mode> <log file> [<minidump folder>]
//
// Without a minidump folder the dumps go to the program's own folder with the
// default prefix; with one they are named Probe_<time>.dmp there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "base/Compiler.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/CrashHandler.h"
#include "base/diagnostics/CrashReport.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/FailureReport.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/StaticDiagnostics.h"
#include "base/diagnostics/Trace.h"
#include "base/diagnostics/TraceLog.h"
#include "base/text/Utf8String.h"

// Outside the anonymous namespace: there the compiler sees every class of the
// hierarchy and turns the pure call into a call of the one override.
namespace Probe {

struct SProbeBase;
// Holds the object under construction, so the compiler cannot know its type
// at the call below.
extern SProbeBase* volatile UnderConstruction;
SProbeBase* volatile UnderConstruction = nullptr;
void CallPure();

struct SProbeBase {
  SProbeBase() {
    UnderConstruction = this;
    CallPure();
  }
  virtual ~SProbeBase() = default;
  virtual void Pure() = 0;
};

struct SProbeDerived : SProbeBase {
  void Pure() override { ++Calls; }
  int Calls = 0;
};

// Called from the base constructor, while the object is still a base whose
// pure function is unset. Kept a real call that the optimiser neither inlines
// nor specialises for its one caller (gcc's noipa; clang has none, and does not
// optimise an optnone function at all).
#if defined(__clang__)
__attribute__((noinline, optnone)) void CallPure() {
#else
__attribute__((noipa)) void CallPure() {
#endif
  UnderConstruction->Pure();
  asm volatile("");
}

}  // namespace Probe

namespace {

volatile int Zero = 0;
volatile int Sink = 0;
// Read through a variable, so the compiler cannot see the addresses.
volatile uintptr_t ReadAddress = 0x10;
volatile uintptr_t WriteAddress = 0;

CBASE_NO_SANITIZE __attribute__((noinline)) void ProbeReadFault() { Sink = *reinterpret_cast<volatile int*>(ReadAddress); }

CBASE_NO_SANITIZE __attribute__((noinline)) void ProbeWriteToNull() { *reinterpret_cast<volatile int*>(WriteAddress) = 1; }

CBASE_NO_SANITIZE __attribute__((noinline)) void ProbeDivideByZero() { Sink = 100 / Zero; }

CBASE_NO_SANITIZE __attribute__((noinline)) void ProbeCallNull() {
  void (*volatile function)() = nullptr;
  function();
  asm volatile("");  // no tail jump: the caller's frame stays on the stack
}

// Ends only when the stack does; the flag hides that from the compiler.
volatile bool KeepRecursing = true;

__attribute__((noinline)) int ProbeRecurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (!KeepRecursing) return frame[0];
  return ProbeRecurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void ProbePureVirtualCall() { Probe::SProbeDerived derived; }

__attribute__((noinline)) void ProbeThrowUncaught() { throw std::runtime_error("probe exception"); }

// Takes every block malloc still gives, largest first, and keeps them linked
// through their first word, so that nothing else holds them.
void* volatile HeldBlocks = nullptr;
void ExhaustHeap() {
  for (size_t size = 256u << 20; size >= sizeof(void*);) {
    void* block = std::malloc(size);
    if (block == nullptr) {
      size /= 2;
      continue;
    }
    *static_cast<void**>(block) = HeldBlocks;
    HeldBlocks = block;
  }
  CBase::TracePrint("heap exhausted\n");
}

// Two threads that fault in the same moment, each in a function of its own.
HANDLE StartTogether = nullptr;
CBASE_NO_SANITIZE __attribute__((noinline)) void FirstThreadFault() { *reinterpret_cast<volatile int*>(WriteAddress) = 1; }
CBASE_NO_SANITIZE __attribute__((noinline)) void SecondThreadFault() { *reinterpret_cast<volatile int*>(WriteAddress + 4) = 2; }
DWORD WINAPI FirstCrashingThread(void*) {
  WaitForSingleObject(StartTogether, INFINITE);
  FirstThreadFault();
  return 0;
}
DWORD WINAPI SecondCrashingThread(void*) {
  WaitForSingleObject(StartTogether, INFINITE);
  SecondThreadFault();
  return 0;
}

// Starts both threads, lets them go at once and waits for their end.
void RunTogether(LPTHREAD_START_ROUTINE first, LPTHREAD_START_ROUTINE second) {
  StartTogether = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE threads[] = {CreateThread(nullptr, 0, first, nullptr, 0, nullptr),
                      CreateThread(nullptr, 0, second, nullptr, 0, nullptr)};
  SetEvent(StartTogether);
  WaitForMultipleObjects(2, threads, TRUE, INFINITE);
}

// A fault on a thread of 64 KB of stack, 40 KB of which are in use: less than
// one print of the report needs.
__attribute__((noinline)) DWORD WINAPI LittleStackThread(void*) {
  volatile char used[40 * 1024];
  used[0] = 1;
  ProbeWriteToNull();
  return used[0];
}

void CrashWithLittleStack() {
  HANDLE thread = CreateThread(nullptr, 64 * 1024, LittleStackThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  WaitForSingleObject(thread, INFINITE);
}

// A report callback that appends each line to an edit control of the thread
// that reports, the way a program shows its log in a window.
HWND LogWindow = nullptr;
int AppendToLogWindow(const char* line) {
  wchar_t wide[2048];
  const int units = MultiByteToWideChar(CP_UTF8, 0, line, -1, wide, 2048);
  if (units > 0) SendMessageW(LogWindow, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide));
  return 0;
}

__attribute__((noinline)) void FatalReportIntoAWindow() {
  LogWindow = CreateWindowExW(0, L"EDIT", L"probe log", WS_OVERLAPPEDWINDOW | ES_MULTILINE, 0, 0, 400, 300, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  CBase::TraceSetReportCallback(AppendToLogWindow);
  CBase::ReportFailure(0, nullptr, 0, "ready", "probe fatal error");
}

// A thread that blocks for good inside the line callback, and so holds the
// trace channel's lock, while the main thread crashes.
HANDLE CallbackEntered = nullptr;
int BlockForever(const char*) {
  SetEvent(CallbackEntered);
  Sleep(INFINITE);
  return 0;
}
DWORD WINAPI PrintIntoBlockingCallback(void*) {
  CBase::TracePrint("line for the blocking callback\n");
  return 0;
}

__attribute__((noinline)) void CrashWhileTheTraceLockIsHeld() {
  CallbackEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CBase::TraceSetLineCallback(BlockForever);
  CreateThread(nullptr, 0, PrintIntoBlockingCallback, nullptr, 0, nullptr);
  WaitForSingleObject(CallbackEntered, INFINITE);
  ProbeWriteToNull();
  asm volatile("");  // no tail jump: this frame stays on the stack
}

// A line callback that hands each line to an edit control of the thread
// that crashes, and writes what the control holds to a file after each line:
// that file shows what the window received.
HWND EditWindow = nullptr;
wchar_t EditCopyPath[1024];
int SendToEditWindow(const char* line) {
  wchar_t wide[2048];
  if (MultiByteToWideChar(CP_UTF8, 0, line, -1, wide, 2048) <= 0) return 0;
  const LRESULT end = SendMessageW(EditWindow, WM_GETTEXTLENGTH, 0, 0);
  SendMessageW(EditWindow, EM_SETSEL, end, end);
  SendMessageW(EditWindow, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide));
  static wchar_t text[64 * 1024];
  const int units = static_cast<int>(SendMessageW(EditWindow, WM_GETTEXT, 64 * 1024, reinterpret_cast<LPARAM>(text)));
  static char bytes[128 * 1024];
  const int count = WideCharToMultiByte(CP_UTF8, 0, text, units, bytes, sizeof bytes, nullptr, nullptr);
  HANDLE file = CreateFileW(EditCopyPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  if (file != INVALID_HANDLE_VALUE) {
    WriteFile(file, bytes, count, &written, nullptr);
    CloseHandle(file);
  }
  return 0;
}

__attribute__((noinline)) void CrashWithCallbackIntoOwnWindow(const char* logPath) {
  MultiByteToWideChar(CP_UTF8, 0, logPath, -1, EditCopyPath, 1000);
  wcscat(EditCopyPath, L".window");
  EditWindow = CreateWindowExW(0, L"EDIT", L"probe log", WS_OVERLAPPEDWINDOW | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                               400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(EditWindow, EM_SETLIMITTEXT, 0, 0);
  CBase::TraceSetLineCallback(SendToEditWindow);
  ProbeWriteToNull();
  asm volatile("");
}

// Takes the loader lock, as code inside DllMain or a TLS callback holds it,
// and crashes with it held.
__attribute__((noinline)) void CrashHoldingTheLoaderLock() {
  using LockLoaderLock = LONG(NTAPI*)(ULONG flags, ULONG* state, ULONG_PTR* cookie);
  const auto lock = reinterpret_cast<LockLoaderLock>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrLockLoaderLock")));
  ULONG state = 0;
  ULONG_PTR cookie = 0;
  if (lock == nullptr || lock(0, &state, &cookie) != 0) {
    CBase::TracePrint("loader lock not taken\n");
    return;
  }
  ProbeWriteToNull();
  asm volatile("");
}

// A worker overflows its stack (small frames: Wine may end only that thread);
// then, should the process live on, main writes to null.
DWORD WINAPI OverflowingThread(void*) {
  Sink = ProbeRecurse(0);
  return 0;
}
void WorkerOverflowThenMainCrash() {
  HANDLE worker = CreateThread(nullptr, 0, OverflowingThread, nullptr, 0, nullptr);
  WaitForSingleObject(worker, INFINITE);
  CBase::TracePrint("main goes on\n");
  ProbeWriteToNull();
}

// A stack overflow and an access violation on two threads in the same moment.
DWORD WINAPI OverflowTogether(void*) {
  WaitForSingleObject(StartTogether, INFINITE);
  Sink = ProbeRecurse(0);
  return 0;
}
void OverflowAndAccessViolationAtOnce() {
  RunTogether(OverflowTogether, SecondCrashingThread);
  CBase::TracePrint("main goes on\n");
  Sleep(30000);
}

// The program's own filter: it has the report written, then ends a worker
// that failed and lets the program go on; a crash of main is left to the
// system.
DWORD WorkerId = 0;
LONG WINAPI OwnFilter(EXCEPTION_POINTERS* exception) {
  const LONG result = CBase::CrashFilter(exception);
  if (GetCurrentThreadId() == WorkerId) ExitThread(1);
  return result;
}
DWORD WINAPI FailingWorker(void*) {
  FirstThreadFault();
  return 0;
}
void OwnFilterGoesOnThenMainCrashes() {
  SetUnhandledExceptionFilter(OwnFilter);
  HANDLE worker = CreateThread(nullptr, 0, FailingWorker, nullptr, CREATE_SUSPENDED, &WorkerId);
  ResumeThread(worker);
  WaitForSingleObject(worker, INFINITE);
  CBase::TracePrint("main goes on\n");
  ProbeWriteToNull();
}

// A line callback that ends the thread it runs on once the report has
// reached its registers, as a callback that overflows a stack may end it.
DWORD MainThreadId = 0;
int DieOnRegisters(const char* line) {
  if (std::strstr(line, "Registers:") != nullptr && GetCurrentThreadId() != MainThreadId) ExitThread(1);
  return 0;
}

// Waits for the test's event, so that two probes write their dumps at once.
void DumpWhenSignalled(const char* eventName) {
  HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, eventName);
  if (go == nullptr || WaitForSingleObject(go, 30000) != WAIT_OBJECT_0) return;
  CBase::WriteMiniDump(nullptr);
}

// Shows in the log whether the process ran its exit-time clean-up.
void NoteExitTimeCleanUp() { CBase::TracePrint("exit-time clean-up ran\n"); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: CrashProbe <mode> <log file> [<minidump folder>]\n");
    return 2;
  }
  const char* mode = argv[1];
  if (!CBase::TraceOpenLog(CBase::CUtf8String(argv[2]), CBase::eTraceLogReplace)) return 3;
  if (argc > 3) CBase::SetMiniDumpLocation(CBase::CUtf8String(argv[3]), CBase::CUtf8String("Probe"));
  std::atexit(NoteExitTimeCleanUp);
  // The reserve that carries the minidump writer through an exhausted
  // address space under Wine.
  const bool largeReserve = std::strcmp(mode, "exhausted-crash-large-reserve") == 0;
  if (largeReserve) CBase::SetMiniDumpReserveMegabytes(256);
  CBase::InstallCrashHandlers();
  CBase::TraceStatic("probe static text\n");

  if (std::strcmp(mode, "read") == 0) ProbeReadFault();
  if (std::strcmp(mode, "write") == 0) ProbeWriteToNull();
  if (std::strcmp(mode, "divide") == 0) ProbeDivideByZero();
  if (std::strcmp(mode, "call-null") == 0) ProbeCallNull();
  if (std::strcmp(mode, "stack-overflow") == 0) Sink = ProbeRecurse(0);
  if (std::strcmp(mode, "pure-virtual") == 0) ProbePureVirtualCall();
  if (std::strcmp(mode, "pure-call-handler") == 0) CBase::OnPureCall();
  if (std::strcmp(mode, "invalid-parameter") == 0) CBase::OnInvalidParameter(nullptr, nullptr, nullptr, 0, 0);
  if (std::strcmp(mode, "throw") == 0) ProbeThrowUncaught();
  if (std::strcmp(mode, "bound") == 0) {
    // How many DbgHelp entry points are left bound, then a report without an
    // exception, which shows how far the diagnostics got with that DbgHelp.
    const CBase::SDbgHelpApi& api = CBase::GetDbgHelpApi();
    const void* const entries[] = {
        reinterpret_cast<void*>(api.ImagehlpApiVersion), reinterpret_cast<void*>(api.StackWalk),
        reinterpret_cast<void*>(api.SymFunctionTableAccess), reinterpret_cast<void*>(api.SymGetLineFromAddr),
        reinterpret_cast<void*>(api.SymGetModuleBase), reinterpret_cast<void*>(api.SymGetModuleInfo),
        reinterpret_cast<void*>(api.SymGetOptions), reinterpret_cast<void*>(api.SymGetSymFromAddr),
        reinterpret_cast<void*>(api.SymInitialize), reinterpret_cast<void*>(api.SymSetOptions),
        reinterpret_cast<void*>(api.SymLoadModule), reinterpret_cast<void*>(api.MiniDumpWriteDump),
        reinterpret_cast<void*>(api.SymInitializeW)};
    int bound = 0;
    for (const void* entry : entries) bound += entry != nullptr ? 1 : 0;
    CBase::TracePrint("DbgHelp entry points bound: %d\n", bound);
    CBase::WriteCrashReport(nullptr);
    return 0;
  }
  if (std::strcmp(mode, "report-null") == 0) {
    CBase::WriteCrashReport(nullptr);
    return 0;
  }
  if (std::strcmp(mode, "assert") == 0) {
    CBase::ReportFailure(CBase::eReportAssertion, "ProbeFile.cpp", 42, "x == 1", "probe assertion");
    return 0;
  }
  if (std::strcmp(mode, "fatal") == 0) CBase::ReportFailure(0, nullptr, 0, "ready", "probe fatal error");
  if (std::strcmp(mode, "two-threads") == 0) RunTogether(FirstCrashingThread, SecondCrashingThread);
  if (std::strcmp(mode, "little-stack") == 0) CrashWithLittleStack();
  if (std::strcmp(mode, "fatal-window") == 0) FatalReportIntoAWindow();
  if (std::strcmp(mode, "trace-lock-held") == 0) CrashWhileTheTraceLockIsHeld();
  if (std::strcmp(mode, "callback-own-window") == 0) CrashWithCallbackIntoOwnWindow(argv[2]);
  if (std::strcmp(mode, "loader-lock") == 0) CrashHoldingTheLoaderLock();
  if (std::strcmp(mode, "worker-overflow-then-main") == 0) WorkerOverflowThenMainCrash();
  if (std::strcmp(mode, "overflow-and-access-violation") == 0) OverflowAndAccessViolationAtOnce();
  if (std::strcmp(mode, "own-filter-goes-on") == 0) OwnFilterGoesOnThenMainCrashes();
  if (std::strcmp(mode, "reporter-overflows") == 0) {
    MainThreadId = GetCurrentThreadId();
    CBase::TraceSetLineCallback(DieOnRegisters);
    ProbeWriteToNull();
  }
  if (std::strcmp(mode, "report-then-fatal") == 0) {
    CBase::WriteCrashReport(nullptr);
    CBase::TracePrint("report returned\n");
    CBase::ReportFailure(0, nullptr, 0, "ready", "probe fatal error");
  }
  if (std::strncmp(mode, "dump-on:", 8) == 0) {
    DumpWhenSignalled(mode + 8);
    return 0;
  }
  if (std::strcmp(mode, "exhausted-crash") == 0 || largeReserve) {
    ExhaustHeap();
    ProbeWriteToNull();
  }
  if (std::strcmp(mode, "exhausted-assert") == 0) {
    ExhaustHeap();
    CBase::ReportFailure(CBase::eReportAssertion, "ProbeFile.cpp", 42, "x == 1", "probe assertion");
    CBase::TracePrint("report returned\n");
    return 0;
  }
  return 4;
}
