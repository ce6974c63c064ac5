#include "base/diagnostics/StackWalker.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/diagnostics/tests/ReportPatterns.h"

namespace {

std::vector<std::string> Frames;

__attribute__((noinline)) void WalkFromHere() {
  CONTEXT context = {};
  RtlCaptureContext(&context);
  CBase::CStackWalker walker(CBase::GetSymbolProcessHandle(), GetCurrentThread(), context);
  for (const char* frame = walker.NextFrame(); frame != nullptr && Frames.size() < 64; frame = walker.NextFrame())
    Frames.push_back(frame);
}

__attribute__((noinline)) void CallerOfTheWalk() {
  WalkFromHere();
  asm volatile("");  // keeps the call from becoming a tail jump
}

TEST(StackWalker, WalksTheFramesOfTheOwnThreadByName) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  ASSERT_TRUE(CBase::InitSymbolHandler());
  Frames.clear();
  CallerOfTheWalk();
  ASSERT_GE(Frames.size(), 3u);
  const std::string word = "0x" + Testing::HexWord;
  const std::regex frame(Testing::CodeSegment + ":" + Testing::HexAddress + "  " + word + " " + word + " " + word +
                         " " + word + "  .*");
  for (const std::string& text : Frames) EXPECT_TRUE(std::regex_match(text, frame)) << text;
  // A step that stays in its frame would print the same line again and again.
  for (size_t i = 1; i < Frames.size(); ++i) EXPECT_NE(Frames[i - 1], Frames[i]) << "frame " << i;
  // Wine's RtlCaptureContext describes its caller's caller, so the walk may
  // start in either function; the order of the callers is what counts.
  size_t caller = 0;
  while (caller < Frames.size() && Frames[caller].find("CallerOfTheWalk") == std::string::npos) ++caller;
  ASSERT_LT(caller + 1, Frames.size());
  EXPECT_LE(caller, 1u);
  EXPECT_NE(Frames[caller].find("StackWalkerTests.cpp("), std::string::npos) << Frames[caller];
  EXPECT_NE(Frames[caller + 1].find("WalksTheFramesOfTheOwnThreadByName"), std::string::npos) << Frames[caller + 1];
}

#if defined(__x86_64__)
// The frame register holds 0 while the walk runs, and this file is built
// without frame pointers: only the unwind tables lead from the walk up to
// this function's caller.
__attribute__((noinline)) void CallerWithoutAFramePointer() {
  __asm__ __volatile__("xorl %%ebp, %%ebp" : : : "rbp");
  WalkFromHere();
  asm volatile("");
}

TEST(StackWalker, FollowsTheUnwindTablesWhereNoFramePointerLeads) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  ASSERT_TRUE(CBase::InitSymbolHandler());
  Frames.clear();
  CallerWithoutAFramePointer();
  size_t caller = 0;
  while (caller < Frames.size() && Frames[caller].find("CallerWithoutAFramePointer") == std::string::npos) ++caller;
  ASSERT_LT(caller + 1, Frames.size());
  EXPECT_NE(Frames[caller + 1].find("FollowsTheUnwindTablesWhereNoFramePointerLeads"), std::string::npos)
      << Frames[caller + 1];
}
#endif

#if defined(__i386__)
// Frame chains that no real call made: the walk must end instead of naming
// the same frames up to the caller's limit. About the x86 walk, which falls
// back on the frame-pointer chain; the x64 walk follows the unwind tables.
TEST(StackWalker, EndsWhereTheFrameChainRepeatsOrRunsBackwards) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  ASSERT_TRUE(CBase::InitSymbolHandler());
  const uintptr_t inCaller = reinterpret_cast<uintptr_t>(&CallerOfTheWalk) + 8;
  const uintptr_t inWalk = reinterpret_cast<uintptr_t>(&WalkFromHere) + 16;
  struct SRow {
    const char* name;
    int savedFrameSlot;  // where the frame at slot 32 says its caller's frame is
  } const rows[] = {
      {"frame that names itself as its caller (a tail-call loop)", 32},
      {"caller's frame below the frame", 8},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(row.name);
    uintptr_t stack[64] = {};
    // Both slots link back to each other or to themselves, each with a
    // return address into a real function.
    stack[32] = reinterpret_cast<uintptr_t>(&stack[row.savedFrameSlot]);
    stack[33] = inCaller;
    stack[8] = reinterpret_cast<uintptr_t>(&stack[32]);
    stack[9] = inCaller;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    context.Eip = static_cast<DWORD>(inWalk);
    context.Esp = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&stack[30]));
    context.Ebp = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&stack[32]));
    context.SegCs = 0x23;
    CBase::CStackWalker walker(CBase::GetSymbolProcessHandle(), GetCurrentThread(), context);
    int frames = 0;
    while (frames < 64 && walker.NextFrame() != nullptr) ++frames;
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 3);
    EXPECT_EQ(walker.NextFrame(), nullptr) << "an ended walk stays ended";
  }
}
#endif

}  // namespace
