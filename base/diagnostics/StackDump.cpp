#include "base/diagnostics/StackDump.h"

#include <cstdlib>
#include <cstring>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/StackWalker.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/diagnostics/Trace.h"

namespace CBase {

volatile bool ApplicationExiting = false;

void EndProcess(int exitCode) {
  ApplicationExiting = true;
  // Not ExitProcess: it detaches every DLL under the loader lock, which a
  // stuck thread may hold.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitCode));
  _exit(exitCode);
}

namespace {

// -1 while no dump runs; the caller that raises it to 0 owns the dump.
volatile LONG DumpCounter = -1;

constexpr int MaxDumpedFrames = 24;
constexpr int FrameTextSize = 1024;

// What the dump thread hands to the thread it dumped; belongs to the owner of
// DumpCounter. Static, so that collecting the frames needs neither heap nor
// much stack.
struct SCollectedStack {
  bool contextRead;
  int frameCount;
  // A frame beyond the last one kept exists.
  bool moreFrames;
  EMiniDumpOutcome minidump;
  char frames[MaxDumpedFrames][FrameTextSize];
};
SCollectedStack Collected;

void TraceCollectedStack() {
  if (!Collected.contextRead) {
    TraceTextEx(3, "Failed to get context for stack dump.\n");
  } else if (Collected.frameCount == 0) {
    TraceTextEx(3, "Stack dump not available.\n");
  } else {
    TraceTextEx(3, "\n\nStack dump:\n\n");
    for (int i = 0; i < Collected.frameCount; ++i) {
      TraceTextEx(3, "  ");
      TraceTextEx(3, Collected.frames[i]);
      TraceTextEx(3, "\n");
    }
    if (Collected.moreFrames) TraceTextEx(3, "  <...>\n");
  }
  TraceTextEx(3, "\n");
  TraceMiniDumpOutcome(Collected.minidump);
}

}  // namespace

unsigned long __stdcall TraceStackDumpThreadProc(void* threadHandle) {
  ::OutputDebugStringA("TraceStackDumpThreadProc()...\n");
  HANDLE thread = static_cast<HANDLE>(threadHandle);
  Collected.contextRead = false;
  Collected.frameCount = 0;
  Collected.moreFrames = false;
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL;
  const DWORD suspended = ::SuspendThread(thread);
  if (suspended != static_cast<DWORD>(-1) && ::GetThreadContext(thread, &context)) {
    Collected.contextRead = true;
    CStackWalker walker(GetSymbolProcessHandle(), thread, context);
    for (const char* frame = walker.NextFrame(); frame != nullptr; frame = walker.NextFrame()) {
      if (Collected.frameCount == MaxDumpedFrames) {
        Collected.moreFrames = true;
        break;
      }
      std::strncpy(Collected.frames[Collected.frameCount], frame, FrameTextSize - 1);
      Collected.frames[Collected.frameCount][FrameTextSize - 1] = '\0';
      ++Collected.frameCount;
    }
  }
  // While the target is still suspended, so the dump shows it where it waits.
  Collected.minidump = WriteMiniDumpFile(nullptr, ::GetCurrentThreadId());
  if (suspended != static_cast<DWORD>(-1)) ::ResumeThread(thread);
  ::OutputDebugStringA("TraceStackDumpThreadProc() finished!\n");
  return Collected.frameCount > 0 ? 1 : 0;
}

void DumpCallStack() {
  struct SCounterScope {
    SCounterScope() : owner(::InterlockedIncrement(&DumpCounter) == 0) {}
    ~SCounterScope() { ::InterlockedDecrement(&DumpCounter); }
    const bool owner;
  } counter;
  if (!counter.owner || !IsSymbolHandlerReady()) return;

  HANDLE duplicated = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &duplicated, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return;
  CScopedKernelHandle thread(duplicated);

  TraceTextEx(3, "\n\nDumping call stack...\n\n");
  if (ApplicationExiting) {
    TraceTextEx(3, "No stack will be dumped because the application is currently exiting.\n");
    return;
  }
  // The thread's stack, the symbols the walk loads and the minidump writer
  // all need address space that an exhausted program may not have left.
  ReleaseMiniDumpMemory();
  CScopedKernelHandle dumper(::CreateThread(nullptr, 0, TraceStackDumpThreadProc, thread.Get(), 0, nullptr));
  if (!dumper) {
    TraceTextEx(3, "\n\nFailed to create thread for dumping call stack!\n\n");
    ReserveMiniDumpMemory();
    return;
  }
  // The dump thread prints nothing, so nothing it does can wait for this
  // thread, and the wait has a definite end.
  ::WaitForSingleObject(dumper.Get(), INFINITE);
  ReserveMiniDumpMemory();
  TraceCollectedStack();
  TraceTextEx(3, "\n\nDumping of call stack finished.\n\n");
  DWORD exitCode = 0;
  ::GetExitCodeThread(dumper.Get(), &exitCode);
}

}  // namespace CBase
