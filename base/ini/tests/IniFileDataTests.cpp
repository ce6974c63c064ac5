/*
 * Exercises the document store directly, without the parser or the CIniFile setters. Sections are
 * obtained by name, values are set through the returned key map, and the tests then check section
 * identity, the running text length, lookups and iteration order. Each test starts from its own
 * empty document.
 */
#include "base/ini/IniFileData.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ini/tests/IniTestSupport.h"

using CBase::CIniFileData;
using CBase::CIniKeyMap;
using IniTest::Text;

TEST(IniFileData, GetOrAddSectionReturnsTheSameSectionForTheSameName) {
  CIniFileData data;
  CIniKeyMap& first = data.GetOrAddSection("GameUpdate");
  data.SetValue(first, "Info", "x");
  CIniKeyMap& again = data.GetOrAddSection("GameUpdate");
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(1u, data.GetSections().size());
  // A name that differs in case only is another section.
  EXPECT_NE(&first, &data.GetOrAddSection("gameupdate"));
  // The comparison above added the second section itself, since asking for an unknown name creates
  // it.
  EXPECT_EQ(2u, data.GetSections().size());
}

TEST(IniFileData, TextLengthFollowsEveryChange) {
  CIniFileData data;
  struct {
    const char* step;
    const char* section;
    const char* key;    // null: only the section is asked for
    const char* value;
    // Total after this step, not its increment: the steps share one document, so reordering them
    // changes the numbers. Beta adds 4 + 6 to 12, giving 22.
    int expected;
  } const steps[] = {
      {"first section: name + 4", "A", nullptr, nullptr, 5},
      {"same section again: no change", "A", nullptr, nullptr, 5},
      {"new key: key + value + 5", "A", "k", "v", 12},
      {"later section: name + 6", "Beta", nullptr, nullptr, 22},
      {"new key with an empty value", "Beta", "x", "", 28},
      {"replaced value: new minus old length", "A", "k", "vvvv", 31},
      {"shorter value", "A", "k", "", 27},
      {"key in a new section", "C", "key", "value", 27 + 7 + 3 + 5 + 5},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    CIniKeyMap& section = data.GetOrAddSection(s.section);
    if (s.key != nullptr) data.SetValue(section, s.key, s.value);
    EXPECT_EQ(s.expected, data.GetTextLength());
  }
  // The total stands at 47 here, so Clear has to reset it along with the sections.
  data.Clear();
  EXPECT_EQ(0, data.GetTextLength());
  EXPECT_TRUE(data.GetSections().empty());
}

TEST(IniFileData, ASectionWithoutKeysHasNoValues) {
  CIniFileData data;
  data.GetOrAddSection("Empty");
  EXPECT_EQ(nullptr, data.FindValue("Empty", "k"));
  EXPECT_EQ(nullptr, data.FindValue("Empty", ""));
  // The header counts even though Write leaves out a section without keys.
  EXPECT_EQ(5 + 4, data.GetTextLength());
}

TEST(IniFileData, IterationFollowsByteOrder) {
  CIniFileData data;
  for (const char* name : {"beta", "Zeta", "alpha", "_x", "10", "\xC3\xA9"}) data.GetOrAddSection(name);
  // Already added by the loop, so the list of six names below stays at six.
  CIniKeyMap& keys = data.GetOrAddSection("alpha");
  for (const char* key : {"b", "B", "a", "A1", "A"}) data.SetValue(keys, key, key);

  std::vector<std::string> sections;
  for (const auto& s : data.GetSections()) sections.push_back(Text(s.first));
  // Unsigned bytes: upper case before '_' before lower case, 0xC3 last.
  EXPECT_EQ((std::vector<std::string>{"10", "Zeta", "_x", "alpha", "beta", "\xC3\xA9"}), sections);

  std::vector<std::string> names;
  for (const auto& k : keys) names.push_back(Text(k.first));
  // A comes before A1 because the shorter name sorts first when the common bytes are equal.
  EXPECT_EQ((std::vector<std::string>{"A", "A1", "B", "a", "b"}), names);
}
