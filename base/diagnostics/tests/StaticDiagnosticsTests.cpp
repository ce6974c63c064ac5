#include "base/diagnostics/StaticDiagnostics.h"

#include <gtest/gtest.h>

#include <string>

#include "base/diagnostics/Trace.h"

namespace {

std::string Printed;

int CollectLine(const char* line) {
  Printed += line;
  return 0;
}

std::string DumpRing() {
  Printed.clear();
  CBase::TraceSetLineCallback(CollectLine);
  CBase::TraceStaticDiagnostics();
  CBase::TraceSetLineCallback(nullptr);
  // Whether the heading's first empty line shows depends on what the channel
  // printed last (runs of empty lines collapse); leave it out.
  return Printed.substr(Printed.find_first_not_of('\n'));
}

TEST(StaticDiagnostics, NeverWrittenRingPrintsNothingBetweenHeadingAndEnd) {
  CBase::ClearStaticDiagnostics();
  EXPECT_EQ(DumpRing(), "  Static Diagnostics Memory dump:\n\n");
}

TEST(StaticDiagnostics, BytesAreKeptAndNonPrintableOnesShowAsDots) {
  CBase::ClearStaticDiagnostics();
  CBase::TraceStatic("ok\tthen\x7F\xC3\xA9\rend\n");
  CBase::TraceStatic(nullptr);
  EXPECT_EQ(DumpRing(), "  Static Diagnostics Memory dump:\n\nok.then....end\n\n");
}

TEST(StaticDiagnostics, WrappedRingIsDumpedFromTheOldestByte) {
  CBase::ClearStaticDiagnostics();
  const unsigned size = CBase::SStaticDiagnostics::Size;
  // 10 bytes past the end: the first ten 'a' are overwritten by "0123456789".
  CBase::TraceStatic(std::string(size - 1, 'a').c_str());
  CBase::TraceStatic("\n0123456789");
  EXPECT_EQ(CBase::StaticDiagnostics.position, 10u);
  const std::string expected = "  Static Diagnostics Memory dump:\n\n" +
                               std::string(size - 11, 'a').substr(0, 1024) + "\n0123456789\n\n";
  // Lines are cut at 1024 bytes by the channel; what counts is the order.
  EXPECT_EQ(DumpRing(), expected);
}

}  // namespace
