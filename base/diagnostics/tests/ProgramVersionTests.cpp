/*
 * Checks the version text written into a caller's buffer, built by FormatVersionText from given
 * numbers and by GetVersionText for the running program. Text that is too long is cut but stays
 * terminated.
 */
#include "base/diagnostics/ProgramVersion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ProgramVersion, RevisionBecomesALetterSuffix) {
  struct SCase {
    uint32_t major, minor, build, revision;
    const char* expected;
  };
  // Revisions 1 to 26 map to a to z, so 2 gives b; higher ones give a question mark.
  const SCase cases[] = {
      {1, 4, 12, 0, "1.4.12"},  // no revision, no suffix
      {1, 4, 12, 1, "1.4.12a"},  {1, 4, 12, 2, "1.4.12b"},     {1, 4, 12, 26, "1.4.12z"},
      {1, 4, 12, 27, "1.4.12?"}, {1, 4, 12, 65535, "1.4.12?"}, {0, 0, 0, 0, "0.0.0"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.expected);
    char text[16];
    std::memset(text, 'x', sizeof text);
    CBase::FormatVersionText(c.major, c.minor, c.build, c.revision, text, sizeof text);
    EXPECT_STREQ(c.expected, text);
  }
}

TEST(ProgramVersion, LongVersionsAreCutToTheBuffer) {
  char text[16];
  CBase::FormatVersionText(65535, 65535, 65535, 3, text, sizeof text);
  // The whole text, 65535.65535.65535c, has 18 characters and cannot fit into 16 bytes.
  EXPECT_EQ(0, std::strncmp("65535.65535.", text, 12));
  EXPECT_LT(std::strlen(text), sizeof text);
}

TEST(ProgramVersion, VersionTextOfAProgramWithoutVersionIsZerosCutToTheCallersBuffer) {
  // This test program carries no version resource.
  char text[16];
  CBase::GetVersionText(text, sizeof text);
  EXPECT_STREQ("0.0.0", text);
  char small[4] = {'x', 'x', 'x', 'x'};
  CBase::GetVersionText(small, sizeof small);
  EXPECT_STREQ("0.0", small);
  char untouched[2] = {'x', 'y'};
  // With a size of 0 or less there is no room even for a terminator, so nothing may be written.
  CBase::GetVersionText(untouched, 0);
  CBase::GetVersionText(untouched, -1);
  EXPECT_EQ('x', untouched[0]);
  CBase::GetVersionText(nullptr, 16);
}

}  // namespace
