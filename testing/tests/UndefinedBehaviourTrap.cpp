// The sanitize build stops undefined behaviour where it happens: a child
// program that overflows a signed int ends with an illegal instruction, as
// Wine reports it, instead of going on with a wrapped value.
#include <gtest/gtest.h>

#include "testing/TestSupport.h"

namespace {

TEST(UndefinedBehaviourTrap, SignedOverflowEndsWithAnIllegalInstruction) {
  const std::wstring probe = Testing::ProgramFolder() + L"\\OverflowProbe.exe";
  const Testing::SProcessResult run = Testing::RunProcess(probe, L"OverflowProbe.exe 1");
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(static_cast<DWORD>(STATUS_ILLEGAL_INSTRUCTION), run.exitCode);
  // Without the overflow the same program returns normally.
  const Testing::SProcessResult calm = Testing::RunProcess(probe, L"OverflowProbe.exe 0");
  EXPECT_EQ(4u, calm.exitCode);
}

}  // namespace
