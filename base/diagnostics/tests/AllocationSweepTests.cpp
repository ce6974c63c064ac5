// The failure report when memory runs out: a report is the last thing a
// failing program does, so it must not allocate at all. Every allocation it
// made would be one more way for it to fail; the sweep fails each in turn and
// finds none.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/diagnostics/FailureReport.h"
#include "base/diagnostics/tests/MessageBoxDriver.h"
#include "testing/AllocationHooks.h"

namespace {

using Testing::EAllocationOutcome;
using Testing::SAttempt;

const wchar_t* const Caption = L"diagnostics_AllocationSweepTests.exe - Error";

// Runs while the report's thread waits in its box, and presses OK on it.
class CBoxAnswerer {
public:
  CBoxAnswerer()
      : m_thread([this] {
          while (!m_stop) {
            HWND box = FindWindowW(L"#32770", Caption);
            if (box != nullptr) {
              // Counted before the OK: the report returns as soon as it is taken.
              ++m_answered;
              Testing::AnswerMessageBoxOk(box);
            }
            Sleep(10);
          }
        }) {}
  ~CBoxAnswerer() {
    m_stop = true;
    m_thread.join();
  }
  int Answered() const { return m_answered; }

private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_answered{0};
  std::thread m_thread;
};

TEST(AllocationSweep, FailureReportMakesNoAllocation) {
  CBoxAnswerer answerer;
  const int steps = Testing::SweepAllocationFailures("failure report", [&](Testing::CSweepStep& step) {
    bool result = true;
    const int answeredBefore = answerer.Answered();
    const SAttempt attempt = step.Attempt(
        [&] { result = CBase::ReportFailure(CBase::eReportAssertion, "sweep.cpp", 12, "memory > 0", "no memory"); });
    EXPECT_EQ(EAllocationOutcome::eCompleted, attempt.outcome)
        << Testing::ToString(attempt.outcome) << " " << attempt.message;
    EXPECT_FALSE(result);
    EXPECT_EQ(answeredBefore + 1, answerer.Answered()) << "one box per report";
  });
  // One step that met no allocation at all.
  EXPECT_EQ(1, steps);
}

}  // namespace
