#include "base/ini/IniFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "base/io/Exception.h"
#include "base/io/MemoryStream.h"
#include "base/text/OutOfMemory.h"

#include "base/ini/tests/IniTestSupport.h"

using CBase::CIniFile;
using CBase::CUtf8String;
using IniTest::Text;

TEST(IniFile, NewDocumentIsEmpty) {
  CIniFile ini;
  EXPECT_TRUE(ini.GetData().GetSections().empty());
  EXPECT_EQ(0, ini.GetData().GetTextLength());
  EXPECT_FALSE(ini.HasValue("S", "k"));
}

TEST(IniFile, GetIntConvertsTheStoredValueUntrimmed) {
  struct {
    const char* value;
    int expected;
  } const cases[] = {
      {"", 0},            // present but empty: 0, not the default
      {"abc", 0},         // not a number
      {" 42", 42},        // atoi skips leading white space
      {"\t7", 7},         // tabs too
      {"0x10", 0},        // no hexadecimal
      {"-13", -13},
      {"+5", 5},
      {"12abc", 12},      // stops at the first other byte
      {"2147483647", INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CIniFile ini;
    ini.SetString("S", "k", c.value);
    EXPECT_EQ(c.expected, ini.GetInt("S", "k", 99));
  }
}

TEST(IniFile, GetFloatConvertsTheStoredValue) {
  struct {
    const char* value;
    float expected;
  } const cases[] = {
      {"1.5", 1.5f},
      {" 2.25", 2.25f},
      {"-0.125xyz", -0.125f},
      {"1e3", 1000.0f},
      {"abc", 0.0f},
      {"", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CIniFile ini;
    ini.SetString("S", "k", c.value);
    EXPECT_EQ(c.expected, ini.GetFloat("S", "k", 99.0f));
  }
}

TEST(IniFile, AbsentOrNullNamesGiveTheDefault) {
  CIniFile ini;
  ini.SetString("S", "k", "5");
  const CUtf8String fallback("  d  ");
  struct {
    const char* section;
    const char* key;
  } const cases[] = {
      {"T", "k"},        // no such section
      {"S", "j"},        // no such key
      {nullptr, "k"},
      {"S", nullptr},
      {"s", "k"},        // names are case-sensitive
      {"S", "K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)"));
    EXPECT_FALSE(ini.HasValue(c.section, c.key));
    EXPECT_EQ(-3, ini.GetInt(c.section, c.key, -3));
    EXPECT_EQ(0.5f, ini.GetFloat(c.section, c.key, 0.5f));
    EXPECT_EQ("", Text(ini.GetString(c.section, c.key)));
    // The default comes back untrimmed.
    EXPECT_EQ("  d  ", Text(ini.GetString(c.section, c.key, fallback)));
  }
  EXPECT_TRUE(ini.HasValue("S", "k"));
}

TEST(IniFile, GetStringTrimsSpacesOnly) {
  struct {
    const char* stored;
    const char* expected;
  } const cases[] = {
      {" The Game ", "The Game"},
      {"\tx\t", "\tx\t"},       // tabs stay
      {" \ty ", "\ty"},
      {"", ""},
      {"   ", ""},              // spaces only: empty, not the default
      {"a  b", "a  b"},         // inner spaces stay
  };
  const CUtf8String fallback("default");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.stored + "'");
    CIniFile ini;
    ini.SetString("S", "k", c.stored);
    EXPECT_EQ(c.expected, Text(ini.GetString("S", "k")));
    EXPECT_EQ(c.expected, Text(ini.GetString("S", "k", fallback)));
  }
}

TEST(IniFile, NamesDifferingInCaseAreSeparate) {
  CIniFile ini;
  ini.SetString("GameUpdate", "Info", "1");
  ini.SetString("gameupdate", "Info", "2");
  ini.SetString("GameUpdate", "info", "3");
  EXPECT_EQ(2u, ini.GetData().GetSections().size());
  EXPECT_EQ(1, ini.GetInt("GameUpdate", "Info", 0));
  EXPECT_EQ(2, ini.GetInt("gameupdate", "Info", 0));
  EXPECT_EQ(3, ini.GetInt("GameUpdate", "info", 0));
  EXPECT_FALSE(ini.HasValue("gameupdate", "info"));
}

TEST(IniFile, NumericSettersStoreTheirText) {
  struct {
    const char* name;
    void (*set)(CIniFile&);
    const char* expected;
  } const cases[] = {
      {"float 1.5", [](CIniFile& i) { i.SetFloat("S", "k", 1.5f); }, "1.500000"},
      {"float -0.25", [](CIniFile& i) { i.SetFloat("S", "k", -0.25f); }, "-0.250000"},
      {"float 0", [](CIniFile& i) { i.SetFloat("S", "k", 0.0f); }, "0.000000"},
      {"float 1e10", [](CIniFile& i) { i.SetFloat("S", "k", 1e10f); }, "10000000000.000000"},
      {"int 0", [](CIniFile& i) { i.SetInt("S", "k", 0); }, "0"},
      {"int -42", [](CIniFile& i) { i.SetInt("S", "k", -42); }, "-42"},
      {"int max", [](CIniFile& i) { i.SetInt("S", "k", INT_MAX); }, "2147483647"},
      {"int min", [](CIniFile& i) { i.SetInt("S", "k", INT_MIN); }, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CIniFile ini;
    c.set(ini);
    ASSERT_NE(nullptr, ini.GetData().FindValue("S", "k"));
    EXPECT_EQ(c.expected, Text(*ini.GetData().FindValue("S", "k")));
    // The text length counts the stored text: "[S]\r\n" and "k = <text>\r\n".
    EXPECT_EQ(static_cast<int>(5 + 6 + std::string(c.expected).size()), ini.GetData().GetTextLength());
  }
}

TEST(IniFile, StoredNumbersReadBack) {
  CIniFile ini;
  ini.SetInt("S", "min", INT_MIN);
  ini.SetFloat("S", "f", 3.75f);
  EXPECT_EQ(INT_MIN, ini.GetInt("S", "min", 0));
  EXPECT_EQ(3.75f, ini.GetFloat("S", "f", 0.0f));
}

TEST(IniFile, SettersWithNullArgumentsDoNothing) {
  CIniFile ini;
  ini.SetString(nullptr, "k", "v");
  ini.SetString("S", nullptr, "v");
  ini.SetString("S", "k", nullptr);
  ini.SetInt(nullptr, "k", 1);
  ini.SetInt("S", nullptr, 1);
  ini.SetFloat(nullptr, "k", 1.0f);
  ini.SetFloat("S", nullptr, 1.0f);
  EXPECT_TRUE(ini.GetData().GetSections().empty());
  EXPECT_EQ(0, ini.GetData().GetTextLength());
}

TEST(IniFile, SettingAKeyAgainKeepsTheLastValue) {
  CIniFile ini;
  ini.SetString("S", "k", "short");
  const int before = ini.GetData().GetTextLength();
  ini.SetString("S", "k", "much longer");
  EXPECT_EQ(1u, ini.GetData().GetSections().at(CBase::CIniText::Of("S")).size());
  EXPECT_EQ("much longer", Text(ini.GetString("S", "k")));
  EXPECT_EQ(before + 6, ini.GetData().GetTextLength());
  ini.SetInt("S", "k", 7);
  EXPECT_EQ(before - 4, ini.GetData().GetTextLength());
  EXPECT_EQ(7, ini.GetInt("S", "k", 0));
}

TEST(IniFile, ValuesSetAgainLeaveTheirNeighboursAlone) {
  // Parsed values live in the parsed text, set ones in the document's own
  // room; a new value takes the old one's bytes when it fits.
  CIniFile ini;
  IniTest::ParseText(ini, "[S]\nk=abcdef\nj=x\n");
  struct {
    const char* step;
    const char* value;  // null: the stored value's own tail
    const char* expected;
  } const steps[] = {
      {"shorter, in the parsed text", "xy", "xy"},
      {"longer than the parsed value", "a value much longer than before", "a value much longer than before"},
      {"its own tail", nullptr, "value much longer than before"},
      {"empty", "", ""},
      {"again longer", "0123456789", "0123456789"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    const char* value = step.value != nullptr ? step.value : ini.GetData().FindValue("S", "k")->GetText() + 2;
    ini.SetString("S", "k", value);
    EXPECT_EQ(step.expected, Text(*ini.GetData().FindValue("S", "k")));
    EXPECT_EQ("x", Text(*ini.GetData().FindValue("S", "j")));
    // [S], k = value, j = x: the text length matches the written text.
    EXPECT_EQ(IniTest::WriteText(ini).size(), static_cast<size_t>(ini.GetData().GetTextLength()));
  }
}

// Takes every block of at least smallest bytes that malloc can give, and
// gives them back on destruction. A few small holes, kept apart by blocks
// held in between so that they cannot merge, stay free for the run time's
// own small needs (raising an exception allocates).
class CExhaustedMemory {
public:
  explicit CExhaustedMemory(size_t smallest) {
    void* holes = nullptr;
    for (int i = 0; i < kHoles; ++i) {
      Hold(holes, std::malloc(kHoleSize));
      Hold(m_blocks, std::malloc(kHoleSize));
    }
    for (size_t size = size_t(1) << 30; size >= smallest; size /= 2) {
      while (void* block = std::malloc(size)) Hold(m_blocks, block);
    }
    FreeAll(holes);
  }
  ~CExhaustedMemory() { FreeAll(m_blocks); }
  CExhaustedMemory(const CExhaustedMemory&) = delete;
  CExhaustedMemory& operator=(const CExhaustedMemory&) = delete;

private:
  static constexpr int kHoles = 64;
  static constexpr size_t kHoleSize = 24;

  // A list threaded through the blocks themselves, so holding costs nothing.
  static void Hold(void*& list, void* block) {
    if (block == nullptr) return;
    *static_cast<void**>(block) = list;
    list = block;
  }
  static void FreeAll(void*& list) {
    while (list != nullptr) {
      void* next = *static_cast<void**>(list);
      std::free(list);
      list = next;
    }
  }

  void* m_blocks = nullptr;
};

TEST(IniFile, ADocumentWithoutMemoryRaisesTheLibrarysOutOfMemory) {
  // Nothing here may allocate while memory is short: the outcome is noted in
  // fixed storage and checked afterwards.
  struct SOutcome {
    const char* what = "nothing raised";
    char message[64] = {};
  };
  auto attempt = [](const std::function<void()>& action) {
    SOutcome outcome;
    try {
      action();
    } catch (const CBase::CException& error) {
      outcome.what = "CException";
      std::snprintf(outcome.message, sizeof(outcome.message), "%s", error.GetMessageText().GetText());
    } catch (const std::bad_alloc&) {
      outcome.what = "std::bad_alloc";
    }
    return outcome;
  };
  CIniFile ini;
  CBase::CMemoryStream text;
  IniTest::Fill(text, "[S]\nk=1\n");
  const std::function<void()> set = [&] { ini.SetString("S", "k", "v"); };
  const std::function<void()> parse = [&] { ini.Parse(text); };
  // The first raise of a process sets up the unwinder's tables, which takes
  // more memory than is left below.
  EXPECT_STREQ("CException", attempt([] { CBase::ThrowOutOfMemory(1); }).what);
  SOutcome outcomes[2];
  {
    CExhaustedMemory exhausted(32);
    outcomes[0] = attempt(set);
    outcomes[1] = attempt(parse);
  }
  for (const SOutcome& outcome : outcomes) {
    EXPECT_STREQ("CException", outcome.what);
    EXPECT_STREQ("Out of memory!", outcome.message);
  }
  // The document is whole and usable again once there is memory.
  EXPECT_TRUE(ini.GetData().GetSections().empty());
  ini.Parse(text);
  EXPECT_EQ(1, ini.GetInt("S", "k", 0));
}

TEST(IniFile, ClearRemovesEverything) {
  CIniFile ini;
  ini.SetString("A", "k", "v");
  ini.SetString("B", "k", "v");
  ini.Clear();
  EXPECT_TRUE(ini.GetData().GetSections().empty());
  EXPECT_EQ(0, ini.GetData().GetTextLength());
  EXPECT_FALSE(ini.HasValue("A", "k"));
  // The next section counts as the first again.
  ini.SetString("A", "k", "v");
  EXPECT_EQ(12, ini.GetData().GetTextLength());
}
