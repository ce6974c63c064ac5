#include "base/diagnostics/StackWalker.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/SymbolEngine.h"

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
  const std::regex frame("0023:[0-9a-f]{8}  0x[0-9A-F]{8} 0x[0-9A-F]{8} 0x[0-9A-F]{8} 0x[0-9A-F]{8}  .*");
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

}  // namespace
