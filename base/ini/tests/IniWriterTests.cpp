/*
 * Checks the bytes an INI document writes to a memory stream, with documents filled by the setters
 * or by parsing. The fixed cases pin down layout, order, omitted sections and what happens to the
 * stream's old content and position. The last two tests feed the written text to a second
 * document, which needs a rewind first. Raw values come back with one extra leading space, because
 * the parser keeps the space written after '='.
 */
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/ini/IniFile.h"
#include "base/ini/tests/IniTestSupport.h"
#include "base/io/MemoryStream.h"

using CBase::CIniFile;
using CBase::CMemoryStream;

using IniTest::Content;
using IniTest::Doc;
using IniTest::ParseText;
using IniTest::Text;
using IniTest::ToDoc;
using IniTest::WriteText;

TEST(IniWriter, WritesTheCanonicalLayout) {
  struct {
    const char* name;
    void (*fill)(CIniFile&);
    std::string expected;
  } const cases[] = {
      {"empty document", [](CIniFile&) {}, ""},
      {"two sections",
       [](CIniFile& i) {
         // B is set before A, and y before x, so the expected text can only come from sorting, not
         // from insertion order.
         i.SetString("B", "y", "2");
         i.SetString("A", "k", "v");
         i.SetString("B", "x", "1");
       },
       "[A]\r\nk = v\r\n\r\n[B]\r\nx = 1\r\ny = 2\r\n"},
      {"keys in byte order",
       [](CIniFile& i) {
         // Byte order is case-sensitive: 'Z' is 0x5A, '_' is 0x5F and 'a' is 0x61, so Zeta comes
         // first and alpha last.
         i.SetString("S", "alpha", "1");
         i.SetString("S", "Zeta", "2");
         i.SetString("S", "_u", "3");
       },
       "[S]\r\nZeta = 2\r\n_u = 3\r\nalpha = 1\r\n"},
      {"bytes copied as they are",
       [](CIniFile& i) { i.SetString("a;b", "k", " \t\xC3\xA9\"\\ "); },
       "[a;b]\r\nk =  \t\xC3\xA9\"\\ \r\n"},
      {"empty value and empty names",
       [](CIniFile& i) { i.SetString("", "", ""); },
       "[]\r\n = \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CIniFile ini;
    c.fill(ini);
    const std::string text = WriteText(ini);
    EXPECT_EQ(c.expected, text);
    // Every section holds a key: the text length is the written size.
    EXPECT_EQ(static_cast<int>(text.size()), ini.GetData().GetTextLength());
  }
}

// Parsing gives sections that hold no key. GetTextLength still counts them, so it is only an upper
// bound here: with A and C it gives 5 + 7 + 7 = 19, the last 7 being an empty line and "[C]",
// while 14 bytes are written.
TEST(IniWriter, LeavesOutSectionsWithoutKeys) {
  struct {
    const char* name;
    const char* parsed;
    std::string expected;
    int textLength;
  } const cases[] = {
      // The empty line after A stays, because C counts as a section.
      {"empty section after", "[A]\nk=v\n[C]\n", "[A]\r\nk = v\r\n\r\n", 5 + 7 + 7},
      {"empty section before", "[0]\n[A]\nk=v\n", "[A]\r\nk = v\r\n\r\n", 5 + 7 + 7},
      {"only empty sections", "[A]\n[B]\n", "", 5 + 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CIniFile ini;
    ParseText(ini, c.parsed);
    EXPECT_EQ(c.expected, WriteText(ini));
    EXPECT_EQ(c.textLength, ini.GetData().GetTextLength());
  }
}

TEST(IniWriter, ReplacesTheStreamContent) {
  CIniFile ini;
  ini.SetString("A", "k", "v");
  const std::string text = "[A]\r\nk = v\r\n";

  struct {
    const char* name;
    uint32_t oldSize;
    uint32_t oldPosition;
    // The smaller of the old position and the new size of 12 bytes: 80 is pulled back to 12, while
    // 3 stays 3.
    uint32_t expectedPosition;
  } const cases[] = {
      {"longer old text, position beyond the new end", 100, 80, 12},
      {"longer old text, position inside", 100, 3, 3},
      {"shorter old text", 4, 2, 2},
      {"empty stream", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMemoryStream stream;
    const std::string old(c.oldSize, 'x');
    stream.Write(old.data(), c.oldSize);
    stream.SetPosition(c.oldPosition);
    ini.Write(stream);
    EXPECT_EQ(text, Content(stream));
    EXPECT_EQ(c.expectedPosition, stream.GetPosition());
  }
}

TEST(IniWriter, EmptyDocumentEmptiesTheStream) {
  CMemoryStream stream;
  stream.Write("old", 3);
  CIniFile ini;
  ini.Write(stream);
  EXPECT_EQ(0u, stream.GetSize());
  EXPECT_EQ(0u, stream.GetPosition());
}

TEST(IniWriter, ValueBreaksAreWrittenAndCutWhenParsedAgain) {
  CIniFile ini;
  ini.SetString("S", "a", "x;y");
  ini.SetString("S", "b", "1\r2");
  ini.SetString("S", "c", "3\n4");
  // Nothing is escaped, so parsing cuts each value at its ';', CR or LF. The name "2" then takes
  // the '=' meant for c, and "4" finds none before the text ends, so neither c nor "4" becomes a
  // key.
  EXPECT_EQ("[S]\r\na = x;y\r\nb = 1\r2\r\nc = 3\n4\r\n", WriteText(ini));

  CMemoryStream stream;
  ini.Write(stream);
  stream.SetPosition(0);
  CIniFile again;
  again.Parse(stream);
  // The bytes after a break start lines of their own: "2" and "4" are names
  // whose '=' is on the next line.
  EXPECT_EQ((Doc{{"S", {{"a", " x"}, {"b", " 1"}, {"2", " 3"}}}}), ToDoc(again));
}

TEST(IniWriter, WrittenTextParsesBackToTheSameDocument) {
  // The fixed seed repeats the same documents on each run, so a failing round can be reproduced.
  std::mt19937 rng(7);
  const char kNameChars[] = "abcABC_09";
  // Leaves out ';', CR and LF, which would cut a value. The last two bytes are drawn singly, so
  // broken UTF-8 must survive too.
  const char kValueChars[] = "ab  \t=[]\"\\#.\xC3\xA9";
  auto random = [&rng](const char* chars, size_t count, size_t maxLength, size_t minLength) {
    std::string out;
    for (size_t n = minLength + rng() % (maxLength - minLength + 1); n > 0; --n) out += chars[rng() % count];
    return out;
  };

  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    CIniFile ini;
    // Names may repeat and overwrite earlier keys; the comparison below starts from the finished
    // document, so this does no harm.
    for (int s = 0; s < 1 + round % 7; ++s) {
      const std::string section = random(kValueChars, sizeof(kValueChars) - 1, 6, 0);
      // Section names hold no ']'; anything else goes.
      std::string clean;
      for (char ch : section) clean += ch == ']' ? ')' : ch;
      for (int k = 0; k < 1 + s % 5; ++k) {
        const std::string key = random(kNameChars, sizeof(kNameChars) - 1, 8, 1);
        switch (k % 3) {
          case 0: ini.SetString(clean.c_str(), key.c_str(), random(kValueChars, sizeof(kValueChars) - 1, 12, 0).c_str()); break;
          case 1: ini.SetInt(clean.c_str(), key.c_str(), static_cast<int>(rng())); break;
          // At most 99999 / 64 = 1562.484375, which a float holds exactly.
          default: ini.SetFloat(clean.c_str(), key.c_str(), static_cast<float>(rng() % 100000) / 64.0f); break;
        }
      }
    }

    CMemoryStream stream;
    ini.Write(stream);
    EXPECT_EQ(static_cast<uint32_t>(ini.GetData().GetTextLength()), stream.GetSize());
    stream.SetPosition(0);
    CIniFile again;
    again.Parse(stream);

    Doc expected = ToDoc(ini);
    for (auto& section : expected)
      for (auto& key : section.second) key.second = " " + key.second;
    EXPECT_EQ(expected, ToDoc(again));

    for (const auto& section : ini.GetData().GetSections()) {
      for (const auto& key : section.second) {
        const char* s = section.first.GetText();
        const char* k = key.first.GetText();
        // The getters take the leading space away again.
        EXPECT_EQ(Text(ini.GetString(s, k)), Text(again.GetString(s, k)));
        // The fallbacks differ, so two failed lookups cannot pass as equal.
        EXPECT_EQ(ini.GetInt(s, k, -1), again.GetInt(s, k, -2));
        EXPECT_EQ(ini.GetFloat(s, k, -1.0f), again.GetFloat(s, k, -2.0f));
      }
    }
  }
}
