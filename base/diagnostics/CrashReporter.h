// The crash reporter: who writes a crash report, and how long the thread that
// failed waits for it.
//
// A report is a fixed row of steps (CrashReport.cpp writes them). The failing
// thread hands them to the reporter, a thread started while the program is
// sound and kept for the life of the process (a failing thread may have no
// stack left, and an exhausted process may not be able to start a thread).
// No wait here lasts for ever: the failing thread waits only while the report
// makes progress, and lets messages sent to its own windows through while it
// waits, so a line callback may SendMessage to them. When the reporter dies
// or stops making progress for CrashReportStallMs, the report goes on from
// the step after the one it stopped in, on a fresh thread and failing that on
// the failing thread itself; a stopped reporter is suspended for good. A
// thread that holds the loader lock writes its own report: every other thread
// would wait for that lock (a module path, a thread start).
//
// Reports are written one at a time across threads; a thread that waits for
// another's report waits while that report makes progress, then writes its own
// without the lock. No lock is held once a report has returned.
#pragma once

#include "base/WindowsApi.h"

namespace CBase {

// How long a report may go without progress (a finished step or a stack
// frame) before its writer is taken to be stuck. The first stack walk loads
// symbols, which can take a few seconds in a large program.
constexpr DWORD CrashReportStallMs = 10000;
// The same while a report writes its minidump: one call that shows no
// progress until it returns and walks the whole process (Wine's writer took
// over 10 s on a loaded machine for a small test program).
constexpr DWORD CrashReportMiniDumpStallMs = 60000;

// One report: the failing thread, its exception, and how far the report got.
struct SCrashJob {
  EXCEPTION_POINTERS* exception;
  DWORD threadId;
  // A real handle of the failing thread, owned by the thread that made the job.
  HANDLE thread;
  // The next step to write; CrashReportStepCount when the report is whole.
  volatile LONG nextStep;
};

// The steps, written by CrashReport.cpp: header, the sections of the details,
// the minidump. Each step runs under a fault guard of its own.
extern const LONG CrashReportStepCount;
// The step that writes the minidump.
extern const LONG CrashReportMiniDumpStep;
void WriteCrashReportStep(const SCrashJob& job, LONG step);

// Counts a sign of life of the report being written (a stack frame).
void NoteCrashReportProgress();

// Starts the reporter thread once; later calls do nothing.
void StartCrashReporter();

// Writes the whole report of a crash on the calling thread. final: the
// process is to end after it; a crash of a thread that writes a report for
// another (the reporter, a fallback thread) then ends only that thread, and
// the report it wrote goes on elsewhere.
void WriteReportOfCallingThread(EXCEPTION_POINTERS* exception, bool final);

}  // namespace CBase
