/*
 * Checks the pairs of file name and line that CIgnoreList remembers: both parts must match, the
 * newest 20 additions are kept, and long names are shortened. The last test looks names up while
 * another thread adds them.
 */
#include "base/diagnostics/IgnoreList.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(IgnoreList, MatchesFileNameExactlyAndLine) {
  CBase::CIgnoreList list;
  EXPECT_FALSE(list.Contains("main", 10));
  list.Add("main", 10);
  list.Add(nullptr, 3);
  struct {
    const char* file;
    int line;
    bool contained;
  } rows[] = {
      {"main", 10, true},
      {"main", 11, false},   // other line
      {"Main", 10, false},   // case matters
      {"main ", 10, false},  // byte for byte
      {nullptr, 3, true},    // null reads as the empty name
      {"", 3, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file ? row.file : "<null>") + ":" + std::to_string(row.line));
    EXPECT_EQ(list.Contains(row.file, row.line), row.contained);
  }
}

TEST(IgnoreList, TwentyFirstAdditionReplacesTheOldest) {
  CBase::CIgnoreList list;
  for (int i = 0; i < 21; ++i) list.Add("file", i);
  EXPECT_FALSE(list.Contains("file", 0));
  for (int i = 1; i < 21; ++i) EXPECT_TRUE(list.Contains("file", i)) << i;
  list.Add("file", 21);
  EXPECT_FALSE(list.Contains("file", 1));
  EXPECT_TRUE(list.Contains("file", 21));
}

TEST(IgnoreList, LongNameIsCutTo259BytesAndSoNeverMatches) {
  CBase::CIgnoreList list;
  const std::string name(300, 'n');
  list.Add(name.c_str(), 1);
  EXPECT_FALSE(list.Contains(name.c_str(), 1));
  EXPECT_TRUE(list.Contains(name.substr(0, 259).c_str(), 1));
}

TEST(IgnoreList, LookupsDuringAdditionsOnAnotherThreadNeverSeeAHalfWrittenName) {
  CBase::CIgnoreList list;
  const std::string first(250, 'a');
  const std::string second(250, 'b');
  // A slot that turns from one name into the other passes through mixed
  // states if a lookup may read it while it is written.
  const std::string mixed = std::string(125, 'a') + std::string(125, 'b');
  // A copy from the front puts new bytes first, so a slot halfway from the first name to the
  // second looks like this one, and the reverse change looks like mixed.
  const std::string mixedOther = std::string(125, 'b') + std::string(125, 'a');
  std::thread writer([&] {
    // Three does not divide 20, so a slot reused every 20 additions changes its name: i = 0 gives
    // second, 20 and 40 give first, and 60 gives second again.
    for (int i = 0; i < 30000; ++i) list.Add((i % 3 ? first : second).c_str(), 1);
  });
  int torn = 0;
  for (int i = 0; i < 30000; ++i)
    if (list.Contains(mixed.c_str(), 1) || list.Contains(mixedOther.c_str(), 1)) ++torn;
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(list.Contains(first.c_str(), 1));
  EXPECT_TRUE(list.Contains(second.c_str(), 1));
}

}  // namespace
