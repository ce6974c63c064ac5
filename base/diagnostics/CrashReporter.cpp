#include "base/diagnostics/CrashReporter.h"

#include "base/ScopedHandle.h"
#include "base/diagnostics/FaultGuard.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/StaticLock.h"
#include "base/diagnostics/TargetProcessor.h"
#include "base/diagnostics/Trace.h"

namespace CBase {
namespace {

// The stack the reporter needs: the report's prints format into 32 KB on it,
// and DbgHelp's stack walk and minidump writer run on it.
constexpr SIZE_T ReporterStackBytes = 1u << 20;
constexpr DWORD PollMs = 50;

// One report at a time, across threads.
CStaticLock CrashLock;
// Crashes that have entered a final report and not yet finished it.
volatile LONG PendingFinalReports = 0;
// Rises with every step and stack frame of any report.
volatile LONG Progress = 0;
// Reports inside their minidump step, which may go longer without progress.
volatile LONG MiniDumpSteps = 0;

// The reporter: its handle and events are kept for the life of the process
// and deliberately never closed. Set up under CrashLock; the job slot is
// handed over under it.
HANDLE ReporterThread = nullptr;
DWORD ReporterThreadId = 0;
HANDLE JobReady = nullptr;
HANDLE JobDone = nullptr;
SCrashJob* volatile ReporterJob = nullptr;
// Set once the reporter stopped inside a job and was suspended.
volatile LONG ReporterLost = 0;
// The fresh thread that writes a report while the reporter cannot.
volatile DWORD FallbackThreadId = 0;

// The loader lock is the PEB's LoaderLock critical section; its owner field
// holds the owning thread's id. No documented call answers who holds it.
bool CallingThreadHoldsLoaderLock() {
  bool held = false;
  RunFaultGuarded([&] {
    const unsigned char* peb = ReadProcessEnvironmentBlock();
    const RTL_CRITICAL_SECTION* lock = *reinterpret_cast<RTL_CRITICAL_SECTION* const*>(peb + LoaderLockOffset);
    held = lock != nullptr &&
           reinterpret_cast<uintptr_t>(lock->OwningThread) == static_cast<uintptr_t>(::GetCurrentThreadId());
  });
  return held;
}

// Waits like WaitForMultipleObjects (any of count handles, count may be 0),
// and meanwhile delivers messages sent to the calling thread's windows. A
// thread that has no windows cannot be sent any, and is spared user32's wait.
DWORD WaitLettingSentMessagesThrough(DWORD count, const HANDLE* handles, DWORD milliseconds) {
  if (!::IsGUIThread(FALSE)) {
    if (count == 0) {
      ::Sleep(milliseconds);
      return WAIT_TIMEOUT;
    }
    return ::WaitForMultipleObjects(count, handles, FALSE, milliseconds);
  }
  const DWORD result = ::MsgWaitForMultipleObjects(count, handles, FALSE, milliseconds, QS_SENDMESSAGE);
  if (result == WAIT_OBJECT_0 + count) {
    // Peeking is what delivers a sent message; nothing posted is removed.
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    return WAIT_TIMEOUT;
  }
  return result;
}

// Tracks the progress of the reports; Stalled() once none was seen for
// CrashReportStallMs (CrashReportMiniDumpStallMs while a minidump is written).
class CStallWatch {
public:
  CStallWatch() : m_seen(Progress), m_since(::GetTickCount()) {}
  bool Stalled() {
    const LONG now = Progress;
    if (now != m_seen) {
      m_seen = now;
      m_since = ::GetTickCount();
      return false;
    }
    const DWORD limit = MiniDumpSteps > 0 ? CrashReportMiniDumpStallMs : CrashReportStallMs;
    return ::GetTickCount() - m_since >= limit;
  }

private:
  LONG m_seen;
  DWORD m_since;
};

// What a crash ends its thread or process with.
DWORD ExceptionCodeOf(const EXCEPTION_POINTERS* exception) {
  return exception != nullptr && exception->ExceptionRecord != nullptr ? exception->ExceptionRecord->ExceptionCode
                                                                      : 1;
}

bool JobDoneIn(const SCrashJob& job) { return job.nextStep >= CrashReportStepCount; }

void ContinueJob(SCrashJob& job) {
  for (LONG step = job.nextStep; step < CrashReportStepCount; step = job.nextStep) {
    const bool dump = step == CrashReportMiniDumpStep;
    if (dump) ::InterlockedIncrement(&MiniDumpSteps);
    WriteCrashReportStep(job, step);
    if (dump) ::InterlockedDecrement(&MiniDumpSteps);
    ::InterlockedCompareExchange(&job.nextStep, step + 1, step);
    NoteCrashReportProgress();
  }
}

enum EWriterOutcome { eWriterFinished, eWriterGone, eWriterStalled };

// Waits for the thread that writes job, while the report makes progress.
EWriterOutcome WaitForWriter(const SCrashJob& job, HANDLE writer) {
  const HANDLE handles[] = {writer, JobDone};
  const DWORD count = JobDone != nullptr ? 2 : 1;
  CStallWatch watch;
  for (;;) {
    if (JobDoneIn(job)) return eWriterFinished;
    const DWORD result = WaitLettingSentMessagesThrough(count, handles, PollMs);
    if (JobDoneIn(job)) return eWriterFinished;
    if (result == WAIT_OBJECT_0 || result == WAIT_FAILED) return eWriterGone;
    if (watch.Stalled()) return eWriterStalled;
  }
}

// After a writer died or stopped: it will write no more (a stopped one is
// suspended for good), and the step it was in is left out, since whatever
// stopped it there would most likely stop the next writer too.
void TakeOverFrom(SCrashJob& job, HANDLE writer, EWriterOutcome outcome) {
  if (outcome == eWriterStalled) ::SuspendThread(writer);
  if (writer == ReporterThread) ::InterlockedExchange(&ReporterLost, 1);
  const LONG step = job.nextStep;
  // A writer stopped inside the minidump will not count itself out.
  if (step == CrashReportMiniDumpStep && MiniDumpSteps > 0) ::InterlockedDecrement(&MiniDumpSteps);
  if (step < CrashReportStepCount) ::InterlockedCompareExchange(&job.nextStep, step + 1, step);
}

DWORD WINAPI ReporterThreadProc(void*) {
  // The reporter's own idle wait: it is never a crashing thread's wait.
  while (::WaitForSingleObject(JobReady, INFINITE) == WAIT_OBJECT_0) {
    SCrashJob* job = ReporterJob;
    if (job != nullptr) ContinueJob(*job);
    ::SetEvent(JobDone);
  }
  return 1;
}

DWORD WINAPI FallbackThreadProc(void* job) {
  ContinueJob(*static_cast<SCrashJob*>(job));
  if (JobDone != nullptr) ::SetEvent(JobDone);
  return 0;
}

bool ReporterUsable() {
  return ReporterThread != nullptr && ReporterLost == 0 && ::WaitForSingleObject(ReporterThread, 0) == WAIT_TIMEOUT;
}

// withReporter: the caller holds CrashLock, so the reporter's job slot is its.
void RunJob(SCrashJob& job, bool withReporter) {
  if (!CallingThreadHoldsLoaderLock()) {
    if (withReporter && ReporterUsable()) {
      ReporterJob = &job;
      ::SetEvent(JobReady);
      const EWriterOutcome outcome = WaitForWriter(job, ReporterThread);
      if (outcome == eWriterFinished) return;
      TakeOverFrom(job, ReporterThread, outcome);
    }
    if (!JobDoneIn(job)) {
      CScopedKernelHandle fallback(::CreateThread(nullptr, ReporterStackBytes, FallbackThreadProc, &job,
                                                  STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr));
      if (fallback) {
        FallbackThreadId = ::GetThreadId(fallback.Get());
        ::ResumeThread(fallback.Get());
        const EWriterOutcome outcome = WaitForWriter(job, fallback.Get());
        if (outcome != eWriterFinished) TakeOverFrom(job, fallback.Get(), outcome);
        FallbackThreadId = 0;
      }
    }
  }
  ContinueJob(job);
}

// Waits for the report lock while the report that holds it makes progress;
// false when it stopped (its writer may be stuck for good).
bool EnterCrashLock() {
  CStallWatch watch;
  while (!CrashLock.TryEnter()) {
    if (watch.Stalled()) return false;
    WaitLettingSentMessagesThrough(0, nullptr, 10);
  }
  return true;
}

// A final report returns only when no other is still being written: the
// process ends as soon as one of them returns, and must not cut another short.
void WaitForOtherFinalReports() {
  CStallWatch watch;
  while (PendingFinalReports != 0 && !watch.Stalled()) WaitLettingSentMessagesThrough(0, nullptr, 10);
}

}  // namespace

void NoteCrashReportProgress() { ::InterlockedIncrement(&Progress); }

void StartCrashReporter() {
  CStaticLockHold hold(CrashLock);
  if (ReporterThread != nullptr) return;
  JobReady = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  JobDone = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (JobReady != nullptr && JobDone != nullptr)
    ReporterThread = ::CreateThread(nullptr, ReporterStackBytes, ReporterThreadProc, nullptr,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, &ReporterThreadId);
}

void WriteReportOfCallingThread(EXCEPTION_POINTERS* exception, bool final) {
  const DWORD self = ::GetCurrentThreadId();
  const bool writesForAnother = (ReporterThreadId != 0 && self == ReporterThreadId) || self == FallbackThreadId;
  if (final && writesForAnother) {
    // The thread it reports for notices its end and goes on with the report.
    ::ExitThread(ExceptionCodeOf(exception));
  }
  if (final) {
    // The process is failing: a thread that holds the trace channel's lock
    // may never let it go, and the report must still reach the log.
    TraceEnterCrashMode();
    ::InterlockedIncrement(&PendingFinalReports);
  }

  const bool locked = EnterCrashLock();
  HANDLE duplicated = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &duplicated, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  CScopedKernelHandle thread(duplicated);
  SCrashJob job = {exception, self, thread ? thread.Get() : ::GetCurrentThread(), 0};
  // Symbols are loaded on the first stack walk, and neither DbgHelp's symbol
  // loading nor its minidump writer survives an exhausted address space.
  ReleaseMiniDumpMemory();
  // The reporter cannot hand a job to itself.
  RunJob(job, locked && !writesForAnother);
  ReserveMiniDumpMemory();
  if (locked) CrashLock.Leave();

  if (final) {
    ::InterlockedDecrement(&PendingFinalReports);
    WaitForOtherFinalReports();
  }
}

}  // namespace CBase
