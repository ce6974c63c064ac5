#include "base/diagnostics/StackDump.h"

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/StackWalker.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/diagnostics/Trace.h"

namespace CBase {

volatile bool ApplicationExiting = false;

namespace {

// -1 while no dump runs; the caller that raises it to 0 owns the dump.
volatile LONG DumpCounter = -1;

constexpr int MaxDumpedFrames = 24;

}  // namespace

unsigned long __stdcall TraceStackDumpThreadProc(void* threadHandle) {
  ::OutputDebugStringA("TraceStackDumpThreadProc()...\n");
  HANDLE thread = static_cast<HANDLE>(threadHandle);
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL;
  unsigned long found = 0;
  const DWORD suspended = ::SuspendThread(thread);
  if (suspended == static_cast<DWORD>(-1) || !::GetThreadContext(thread, &context)) {
    TraceTextEx(3, "Failed to get context for stack dump.\n");
  } else {
    CStackWalker walker(GetSymbolProcessHandle(), thread, context);
    const char* frame = walker.NextFrame();
    if (frame == nullptr) {
      TraceTextEx(3, "Stack dump not available.\n");
    } else {
      found = 1;
      TraceTextEx(3, "\n\nStack dump:\n\n");
      for (int count = 0; frame != nullptr; frame = walker.NextFrame(), ++count) {
        if (count == MaxDumpedFrames) {
          TraceTextEx(3, "  <...>\n");
          break;
        }
        TraceTextEx(3, "  ");
        TraceTextEx(3, frame);
        TraceTextEx(3, "\n");
      }
    }
  }
  TraceTextEx(3, "\n");
  WriteMiniDump(nullptr);
  if (suspended != static_cast<DWORD>(-1)) ::ResumeThread(thread);
  ::OutputDebugStringA("TraceStackDumpThreadProc() finished!\n");
  return found;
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
  CScopedKernelHandle dumper(::CreateThread(nullptr, 0, TraceStackDumpThreadProc, thread.Get(), 0, nullptr));
  if (!dumper) {
    TraceTextEx(3, "\n\nFailed to create thread for dumping call stack!\n\n");
    return;
  }
  ::WaitForSingleObject(dumper.Get(), INFINITE);
  TraceTextEx(3, "\n\nDumping of call stack finished.\n\n");
  DWORD exitCode = 0;
  ::GetExitCodeThread(dumper.Get(), &exitCode);
}

}  // namespace CBase
