/*
 * Checks what the INI parser makes of a text in three ways: tables that pair a text with the
 * document it must give, texts generated from seeded random numbers, and texts of a megabyte or
 * more under a time limit. Table results are compared as a Doc, a nested map from section name to
 * keys and values. Generated and large texts come with no full expected document, so
 * IsSoundDocument tests them against rules that hold for every parse result: it counts the text
 * length itself, then sends the document through Write and Parse again and compares.
 */
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/WindowsApi.h"
#include "base/ini/IniFile.h"
#include "base/ini/tests/IniTestSupport.h"
#include "base/io/MemoryStream.h"

using CBase::CIniFile;
using CBase::CMemoryStream;

namespace {

using IniTest::Doc;
using IniTest::Fill;
using IniTest::ParseText;
using IniTest::ParseToDoc;
using IniTest::Text;
using IniTest::ToDoc;

// UTF-16 LE with its mark; every byte of the text becomes one unit.
std::string ToUtf16(const std::string& bytes, unsigned char highByte = 0) {
  // After the two mark bytes each character becomes a pair, low byte first. "[S]" with a highByte
  // of 0x01 gives the units 0x015B, 0x0153 and 0x015D, none of which is a bracket although the low
  // bytes still look like them.
  std::string out("\xFF\xFE", 2);
  for (char c : bytes) {
    out += c;
    out += static_cast<char>(highByte);
  }
  return out;
}

// Printable form for traces: control bytes and bytes above 0x7E as \xNN.
std::string Show(const std::string& bytes) {
  std::string out;
  // Taken as unsigned char so that 0xE9 stays 233. As a signed char it would be negative and %02X
  // would print FFFFFFE9.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      // One escape is four characters and the closing NUL, so eight bytes are enough.
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

TEST(IniParser, WorkedExampleLineByLine) {
  // Each row: a line of the text, and what the document holds once the text
  // up to and including that line is parsed. section null: the document is
  // empty; key null: the section exists and holds no keys.
  struct {
    const char* line;
    const char* section;
    const char* key;
    const char* value;
  } const rows[] = {
      {"; edition data", nullptr, nullptr, nullptr},              // comment
      {"k=1", nullptr, nullptr, nullptr},                         // no section yet
      {"[GameUpdate]", "GameUpdate", nullptr, nullptr},
      {"Info=Retail ; shop", "GameUpdate", "Info", "Retail "},    // the ';' starts a comment
      {"GameName = The Game", "GameUpdate", "GameName", " The Game"},
      {"Exec.Path=x", "GameUpdate", "Exec", "x"},                 // the name stops at the dot
      {"[ Other ]", " Other ", nullptr, nullptr},                 // nothing trimmed
      {"a=1", " Other ", "a", "1"},
      {"[GameUpdate]", "GameUpdate", "Info", "Retail "},          // current again, nothing lost
      {"Info=Boxed", "GameUpdate", "Info", "Boxed"},              // the later line wins
  };

  // The text grows by one row per turn and is parsed from the start each time into a new CIniFile.
  // A row therefore checks the state after its whole prefix, and a failure names the first line
  // that breaks it.
  std::string text;
  for (const auto& row : rows) {
    text += row.line;
    text += "\r\n";
    SCOPED_TRACE(row.line);
    CIniFile ini;
    ParseText(ini, text);
    const Doc doc = ToDoc(ini);
    if (row.section == nullptr) {
      EXPECT_TRUE(doc.empty());
    } else if (row.key == nullptr) {
      // ASSERT rather than EXPECT: if the section is absent, the at() below would throw instead of
      // reporting a plain failure.
      ASSERT_EQ(1u, doc.count(row.section));
      EXPECT_TRUE(doc.at(row.section).empty());
    } else {
      // Has to stop the test on failure, because the next line dereferences what FindValue
      // returns.
      ASSERT_TRUE(ini.HasValue(row.section, row.key));
      EXPECT_EQ(row.value, Text(*ini.GetData().FindValue(row.section, row.key)));
    }
  }

  CIniFile ini;
  ParseText(ini, text);
  const Doc expected = {
      {"GameUpdate", {{"Info", "Boxed"}, {"GameName", " The Game"}, {"Exec", "x"}}},
      {" Other ", {{"a", "1"}}},
  };
  EXPECT_EQ(expected, ToDoc(ini));
  // GetString is expected to drop the leading space that the document itself keeps: the stored
  // value is " The Game".
  EXPECT_EQ("The Game", Text(ini.GetString("GameUpdate", "GameName")));
  // The text length matches the content, whatever text it came from.
  EXPECT_EQ((10 + 4) + (4 + 5 + 5) + (8 + 9 + 5) + (4 + 1 + 5) + (7 + 6) + (1 + 1 + 5),
            ini.GetData().GetTextLength());
}

// The '=' that belongs to a name is searched for from the end of the name and across line breaks.
// In "[S]\nfoo\nbar=1\n" the name foo finds the '=' after bar and takes the value 1, so bar never
// becomes a key. Several rows below depend on this rule.
TEST(IniParser, TextGivesTheDocument) {
  struct {
    const char* name;
    // A std::string, not a char pointer, because some rows hold NUL bytes. Those rows pass the
    // byte count along with the literal, since without it the text would end at the first NUL, and
    // the count must be adjusted when such a literal is edited.
    std::string text;
    Doc expected;
  } const cases[] = {
      {"CR LF breaks", "[S]\r\na=1\r\nb=2\r\n", {{"S", {{"a", "1"}, {"b", "2"}}}}},
      {"LF breaks give the same", "[S]\na=1\nb=2\n", {{"S", {{"a", "1"}, {"b", "2"}}}}},
      {"last line without a break", "[S]\nk=abc", {{"S", {{"k", "abc"}}}}},
      {"value ending at ';' at the end", "[S]\nk=abc;", {{"S", {{"k", "abc"}}}}},
      {"comment ends at the break", "[S]\nk=1 ; c\nj=2\n", {{"S", {{"k", "1 "}, {"j", "2"}}}}},
      {"spaces and tabs around a value stay", "[S]\nk = \t v \t\n", {{"S", {{"k", " \t v \t"}}}}},
      {"empty value", "[S]\nk=\nj=", {{"S", {{"k", ""}, {"j", ""}}}}},
      {"'=' inside a value", "[S]\nk=a=b\n", {{"S", {{"k", "a=b"}}}}},
      {"quotes and backslashes are plain", "[S]\nk=\"a\\b\"\n", {{"S", {{"k", "\"a\\b\""}}}}},
      {"name stops at '-'", "[S]\nmy-key=1\n", {{"S", {{"my", "1"}}}}},
      {"name without '=' takes the next one", "[S]\nfoo\nbar=1\n", {{"S", {{"foo", "1"}}}}},
      {"a header before that '=' is passed over", "[S]\nfoo\n[T]\nbar=1\n", {{"S", {{"foo", "1"}}}}},
      {"';' inside brackets", "[a;b]\nk=1\n", {{"a;b", {{"k", "1"}}}}},
      {"'#' starts no comment", "[S]\n#x=1\n", {{"S", {{"x", "1"}}}}},
      {"header and key on one line", "[S] k=1\n", {{"S", {{"k", "1"}}}}},
      {"'[' mid-line before any section", "x [S]\nk=1\n", {{"S", {{"k", "1"}}}}},
      {"keys before the first section are ignored", "k=1\n[S]\n", {{"S", {}}}},
      {"header name spans lines", "[a\r\nb]\nk=1\n", {{"a\r\nb", {{"k", "1"}}}}},
      {"empty header name", "[]\nk=1\n", {{"", {{"k", "1"}}}}},
      {"unmatched '[' ends the scan", "[S]\nk=1\n[T\nj=2\n", {{"S", {{"k", "1"}}}}},
      {"headers without keys", "[A]\n[B]\n", {{"A", {}}, {"B", {}}}},
      {"duplicates merge", "[S]\nk=1\n[T]\nk=2\n[S]\nk=3\nj=4\n", {{"S", {{"k", "3"}, {"j", "4"}}}, {"T", {{"k", "2"}}}}},
      {"case-sensitive names", "[S]\nK=1\nk=2\n[s]\nk=3\n", {{"S", {{"K", "1"}, {"k", "2"}}}, {"s", {{"k", "3"}}}}},
      {"bytes above 0x7F are no name characters", "[S]\n\xC3\xA9t=1\n", {{"S", {{"t", "1"}}}}},
      {"UTF-8 mark is three plain bytes", "\xEF\xBB\xBF[S]\nk=1\n", {{"S", {{"k", "1"}}}}},
      {"big-endian mark is plain bytes", "\xFE\xFF[S]\nk=1\n", {{"S", {{"k", "1"}}}}},
      {"name running to the end adds nothing", "[S]\nk", {{"S", {}}}},
      {"empty text", "", {}},
      {"NUL ends a value", std::string("[S]\nk=a\0b\nj=2\n", 14), {{"S", {{"k", "a"}, {"j", "2"}}}}},
      {"NUL ends a header name", std::string("[a\0b]\nk=1\n", 10), {{"a", {{"k", "1"}}}}},
      // A lone CR is a line break of its own: nothing of the next line is lost.
      {"lone CR ends a value", "[S]\rk=1\rj=2\r[T]\rm=3", {{"S", {{"k", "1"}, {"j", "2"}}}, {"T", {{"m", "3"}}}}},
      {"lone CR ends a comment", "[S]\r;c\rk=1\r", {{"S", {{"k", "1"}}}}},
      {"comment after a value up to a lone CR", "[S]\nk=1;c\r[T]\rj=2\n", {{"S", {{"k", "1"}}}, {"T", {{"j", "2"}}}}},
      // No '=' anywhere after a name: that key is left out and later headers still count.
      {"name with no '=' after it", "[S]\nfoo\n[T]\n", {{"S", {}}, {"T", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ParseToDoc(c.text));
  }
}

TEST(IniParser, Utf16WithMarkGivesTheSameDocumentAsItsUtf8) {
  // ASCII, Latin-1 letters, a letter whose low byte is '[', and a character
  // outside the first plane (a surrogate pair), each encoded by the system.
  const std::string texts[] = {
      "; c\r\n[GameUpdate]\r\nInfo=Retail\r\nGameName = The Game\r\n[x]\r\na=1",
      "[GameUpdate]\r\nInfo=Retail \xC3\xA9\xC3\xBF\r\nGameName=\xC5\x9Bwiat\r\n[\xC3\x84]\r\nk=\xF0\x9F\x8E\xAE;c",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(Show(text));
    // With no buffer the call returns the number of UTF-16 units needed. The length is passed
    // explicitly, so no closing NUL is counted, and the flag makes invalid UTF-8 return 0, which
    // the assertion below catches as a mistake in the test data.
    const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                            nullptr, 0);
    ASSERT_GT(units, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
    std::string utf16("\xFF\xFE", 2);
    // On Windows wchar_t is a 16-bit unit stored low byte first, so the memory of the wide string
    // already is UTF-16 LE, two bytes per unit.
    utf16.append(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);

    const Doc bytes = ParseToDoc(text);
    // Both texts define two sections. Without this check two parses that both gave an empty
    // document would compare equal and the test would pass.
    ASSERT_EQ(2u, bytes.size());
    EXPECT_EQ(bytes, ParseToDoc(utf16));
  }
}

// ToUtf16 puts a mark in front of each result, so a row that joins two of them cuts the second
// mark off with substr(2). Raw bytes appended to a row are low byte first: 0x41 0x01 is the unit
// 0x0141. A single byte left at the end counts as a unit with a high byte of 0, so 0xE9 becomes
// U+00E9, which is C3 A9 in UTF-8.
TEST(IniParser, Utf16UnitsThatAreNoTextAndOddLengths) {
  // U+FFFD in UTF-8, expected in place of each surrogate without a partner. The unit 0xD83D
  // followed by 'x' gives these three bytes and then the x, so the unit after the surrogate is not
  // lost.
  const std::string fffd = "\xEF\xBF\xBD";
  struct {
    const char* name;
    std::string bytes;
    Doc expected;
  } const cases[] = {
      // U+0141 and U+015B are letters, not 'A' and '[': no section opens.
      {"high bytes kept", ToUtf16("[S]\nk=") + std::string("\x41\x01\x5B\x01T\x00]\x00", 8),
       {{"S", {{"k", "\xC5\x81\xC5\x9BT]"}}}}},
      {"high byte of a '['", ToUtf16("[S]", 0x01) + ToUtf16("\nk=1").substr(2), {}},
      {"high surrogate alone", ToUtf16("[S]\nk=") + std::string("\x3D\xD8x\x00", 4), {{"S", {{"k", fffd + "x"}}}}},
      {"low surrogate alone", ToUtf16("[S]\nk=") + std::string("\x00\xDCx\x00", 4), {{"S", {{"k", fffd + "x"}}}}},
      {"odd last byte is a final unit", ToUtf16("[S]\nk=1") + "x", {{"S", {{"k", "1x"}}}}},
      {"odd last byte above 0x7F", ToUtf16("[S]\nk=1") + "\xE9", {{"S", {{"k", "1\xC3\xA9"}}}}},
      {"odd last byte after a high surrogate", ToUtf16("[S]\nk=") + std::string("\x3D\xD8x", 3),
       {{"S", {{"k", fffd + "x"}}}}},
      {"mark only", std::string("\xFF\xFE", 2), {}},
      {"mark and one byte", std::string("\xFF\xFE[", 3), {}},
      {"mark and a header of odd length", std::string("\xFF\xFE[\0S\0]", 7), {{"S", {}}}},
      {"one byte 0xFF is no mark", std::string("\xFF", 1), {}},
      {"big-endian mark is two bytes of text", std::string("\xFE\xFF[S]\nk=1", 9), {{"S", {{"k", "1"}}}}},
      {"NUL units", ToUtf16(std::string("[S]\nk=a\0b\n", 10)), {{"S", {{"k", "a"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, ParseToDoc(c.bytes));
  }
}

TEST(IniParser, LeavesTheStreamUnchangedAtItsEnd) {
  // One plain text and one UTF-16 text with an odd last byte, so the promise is checked for both
  // encodings.
  for (const std::string& text : {std::string("[S]\nk=1;c\n[T]x=2"), ToUtf16("[S]\nk=1") + "z"}) {
    SCOPED_TRACE(Show(text));
    CMemoryStream stream;
    Fill(stream, text);
    CIniFile ini;
    ini.Parse(stream);
    EXPECT_TRUE(ini.HasValue("S", "k"));
    EXPECT_EQ(text.size(), stream.GetSize());
    EXPECT_EQ(text.size(), stream.GetPosition());
    // Built from pointer and size, because the UTF-16 text is full of zero high bytes and a
    // comparison as C text would end at the first one.
    EXPECT_EQ(text, std::string(static_cast<const char*>(static_cast<const void*>(stream.GetData())), stream.GetSize()));
  }
}

TEST(IniParser, ReadsTheWholeContentWhateverThePosition) {
  CMemoryStream stream;
  Fill(stream, "[S]\nk=1\n");
  // Position 4 is just behind "[S]\n". A parse that began there would meet k=1 before any section
  // and give an empty document.
  stream.SetPosition(4);
  CIniFile ini;
  ini.Parse(stream);
  EXPECT_EQ((Doc{{"S", {{"k", "1"}}}}), ToDoc(ini));
}

TEST(IniParser, ReplacesThePreviousContent) {
  CIniFile ini;
  // Gives the object content of its own first, which the parse below must remove and not merge
  // with.
  ini.SetString("Old", "k", "v");
  ParseText(ini, "[New]\nj=12\n");
  EXPECT_EQ((Doc{{"New", {{"j", "12"}}}}), ToDoc(ini));
  EXPECT_EQ(3 + 4 + 1 + 2 + 5, ini.GetData().GetTextLength());
  ParseText(ini, "");
  EXPECT_TRUE(ToDoc(ini).empty());
  EXPECT_EQ(0, ini.GetData().GetTextLength());
}

// ---------------------------------------------------------------------------
// Robustness: the text is outside input. Whatever bytes arrive, Parse returns
// and the document obeys the rules every parse result keeps.

namespace {

// Plain ASCII ranges, so the answer does not change with the locale as that of isalnum can. Bytes
// above 0x7F are no name characters, which also ends a name at the first byte of a UTF-8 letter.
bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// What a parse result always is: names and values as the rules cut them, a
// text length that counts them, and a text that parses back to itself.
testing::AssertionResult IsSoundDocument(const CIniFile& ini) {
  const auto& sections = ini.GetData().GetSections();
  int64_t textLength = 0;
  // A section without keys counts in the text length but is not expected in the written text, so
  // the two sizes need to agree only while this stays true.
  bool everySectionHasKeys = true;
  // The document expected from parsing the written text. It is not the same as the first one:
  // keyless sections are absent, and each value gains a leading space.
  Doc rewritten;
  for (const auto& section : sections) {
    const std::string name = Text(section.first);
    // A header name ends at the first ']' and is cut at a NUL, so it can hold neither. Line breaks
    // and ';' are legal in it and must not be rejected here.
    if (name.find(']') != std::string::npos || name.find('\0') != std::string::npos)
      return testing::AssertionFailure() << "section name " << Show(name);
    // Four is for the brackets and CR LF, six adds the empty line between sections. The sum is 0
    // only for the first section, since even an empty name adds 4.
    textLength += static_cast<int64_t>(name.size()) + (textLength == 0 ? 4 : 6);
    if (section.second.empty()) everySectionHasKeys = false;
    for (const auto& key : section.second) {
      const std::string k = Text(key.first);
      const std::string v = Text(key.second);
      if (k.empty()) return testing::AssertionFailure() << "empty key in " << Show(name);
      for (unsigned char c : k)
        if (!IsNameChar(c)) return testing::AssertionFailure() << "key " << Show(k);
      // The length of 4 is needed to get the NUL into the set; the literal alone would end before
      // it and a NUL in a value would go unnoticed.
      if (v.find_first_of(std::string("\r\n;\0", 4)) != std::string::npos)
        return testing::AssertionFailure() << "value " << Show(v);
      // Five is for " = " and the CR LF, so the key k with the value 1 counts 7.
      textLength += static_cast<int64_t>(k.size() + v.size()) + 5;
      // The writer puts " = " between name and value, and the parser keeps everything behind the
      // '='. A stored "1" is therefore read back as " 1".
      rewritten[name][k] = " " + v;
    }
  }
  if (textLength != ini.GetData().GetTextLength())
    return testing::AssertionFailure() << "text length " << ini.GetData().GetTextLength() << ", counted " << textLength;

  CMemoryStream written;
  ini.Write(written);
  // The written text may be shorter than the counted length because of keyless sections, but never
  // longer. When every section has keys the two must match exactly.
  if (written.GetSize() > static_cast<uint32_t>(textLength) ||
      (everySectionHasKeys && written.GetSize() != static_cast<uint32_t>(textLength)))
    return testing::AssertionFailure() << "written " << written.GetSize() << " bytes, text length " << textLength;
  written.SetPosition(0);
  CIniFile again;
  again.Parse(written);
  if (ToDoc(again) != rewritten) return testing::AssertionFailure() << "the written text parses differently";
  return testing::AssertionSuccess();
}

// Bytes drawn mostly from the characters the rules look at.
std::string RandomText(std::mt19937& rng, size_t length) {
  // Characters listed more than once are drawn more often. The array holds a NUL of its own in the
  // middle, so its size is taken with sizeof, less the closing NUL; strlen would lose everything
  // behind the inner one.
  static const char kSyntax[] = "[[]]==;;\r\n\n\r  \tab_Z9#.-\0\xFF\xFE\xC3";
  std::string out(length, '\0');
  // About one text in three uses the full byte range, the others stay with the syntax characters.
  // The choice is made once for the whole text.
  const bool anyByte = rng() % 3 == 0;
  for (char& c : out)
    c = anyByte ? static_cast<char>(rng() & 0xFF) : kSyntax[rng() % (sizeof(kSyntax) - 1)];
  return out;
}

std::string RandomName(std::mt19937& rng) {
  static const char kChars[] = "abcXYZ_019";
  std::string out;
  // One to six characters, so a name is never empty and the header or key built from it is not
  // missing its name.
  for (size_t n = 1 + rng() % 6; n > 0; --n) out += kChars[rng() % (sizeof(kChars) - 1)];
  return out;
}

// A well-formed text with comments, spacing and every kind of line break.
std::string RandomIni(std::mt19937& rng) {
  static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
  std::string out;
  // Zero to five sections; with zero the result is the empty text, which is a wanted case too.
  for (size_t s = rng() % 6; s > 0; --s) {
    // Chosen anew for each section, so one text can mix all three kinds of line break.
    const char* br = kBreaks[rng() % 3];
    if (rng() % 3 == 0) out += std::string("; comment") + br;
    out += "[" + RandomName(rng) + "]" + br;
    for (size_t k = rng() % 6; k > 0; --k) {
      // The value is up to 7 bytes from RandomText and may itself contain ';', '[' or a line
      // break. The document can thus differ from what the names written here suggest, which is why
      // the caller checks rules and not an expected document.
      out += RandomName(rng) + (rng() % 2 ? " = " : "=") + RandomText(rng, rng() % 8);
      if (rng() % 4 == 0) out += " ; note";
      out += br;
    }
  }
  return out;
}

std::string Mutate(std::mt19937& rng, std::string text) {
  for (size_t m = 1 + rng() % 8; m > 0; --m) {
    // The position may equal the size, which insert, erase, substr and resize all accept and which
    // lets an edit append. Overwriting needs an existing byte, so case 0 does nothing there.
    const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 5) {
      case 0:
        if (at < text.size()) text[at] = static_cast<char>(rng() & 0xFF);
        break;
      case 1:
        text.insert(at, RandomText(rng, 1 + rng() % 4));
        break;
      case 2:
        text.erase(at, rng() % 16);
        break;
      case 3:
        // Repeats up to 31 bytes in place, which can double headers, names or half a line. substr
        // makes its own copy before the insert moves anything.
        text.insert(at, text.substr(at, rng() % 32));
        break;
      default:
        // Cuts the text off, possibly down to nothing; the edits that follow then work at position
        // 0.
        text.resize(at);
        break;
    }
  }
  return text;
}

std::string RandomUtf16(std::mt19937& rng, const std::string& text) {
  std::string out = ToUtf16(text);
  // Bytes 0 and 1 are the mark and byte 2 is the first low byte, so the high bytes sit at 3, 5, 7
  // and so on. About one in eight becomes a random value, which also yields surrogates with no
  // partner.
  for (size_t i = 3; i < out.size(); i += 2)
    if (rng() % 8 == 0) out[i] = static_cast<char>(rng() & 0xFF);
  if (rng() % 2) out += static_cast<char>(rng() & 0xFF);  // odd length
  return out;
}

}  // namespace

TEST(IniParser, AnyBytesGiveASoundDocument) {
  // Fixed, so a failure repeats; each case has its own seed, shown with it.
  const uint32_t baseSeed = 20261218;
  for (uint32_t i = 0; i < 20000; ++i) {
    const uint32_t seed = baseSeed + i;
    // A new generator per case, so the seed shown is enough to repeat a failure without running
    // the cases before it. The kind of text follows from it as well: baseSeed + 3 means i = 3, the
    // UTF-16 kind.
    std::mt19937 rng(seed);
    std::string text;
    switch (i % 4) {
      case 0: text = RandomText(rng, rng() % 2000); break;
      case 1: text = RandomIni(rng); break;
      case 2: text = Mutate(rng, RandomIni(rng)); break;
      default: text = RandomUtf16(rng, Mutate(rng, RandomIni(rng))); break;
    }
    CIniFile ini;
    ParseText(ini, text);
    const testing::AssertionResult sound = IsSoundDocument(ini);
    // Stops at the first bad text rather than printing up to 20000 of them.
    ASSERT_TRUE(sound) << "seed " << seed << ", text " << Show(text);
  }
}

TEST(IniParser, LargeHostileTextsParseInOnePass) {
  // Each of these would take minutes or hours if some search restarted per
  // byte or per name; the scan touches every byte a bounded number of times
  // and parses a few megabytes in a fraction of a second. The time limit has
  // a wide margin for a slow machine and still fails a quadratic scan, which
  // the test program's own time limit alone would let pass.
  const double kSecondsPerCase = 10.0;
  const size_t mb = 1u << 20;
  // With no '=' at all, a search repeated for every name would run to the end each time: about
  // 419,000 names times 1 MiB on average, some 4 * 10^11 bytes read.
  std::string manyNamesNoEquals = "[S]\n";
  while (manyNamesNoEquals.size() < 2 * mb) manyNamesNoEquals += "name\n";
  // The first name, a, takes the '=' at the very end and with it swallows all the names between,
  // so one key with the value 1 is expected.
  std::string namesThenOneEquals = "[S]\n";
  while (namesThenOneEquals.size() < 2 * mb) namesThenOneEquals += "a b\n";
  namesThenOneEquals += "=1";
  // Gives "[0]k=1", "[1]k=1" and so on. No name repeats, so the counter is both the number of
  // sections and the number of keys expected.
  std::string manySections;
  size_t manySectionCount = 0;
  for (; manySections.size() < mb; ++manySectionCount) manySections += "[" + std::to_string(manySectionCount) + "]k=1\n";

  struct {
    const char* name;
    std::string text;
    size_t sections;
    // The total over all sections, not per section.
    size_t keys;
  } const cases[] = {
      {"deep run of '['", std::string(4 * mb, '['), 0, 0},
      {"deep run of '[' closed once", std::string(4 * mb, '[') + "]", 1, 0},
      {"names without any '='", manyNamesNoEquals, 1, 0},
      {"names and one '=' at the very end", namesThenOneEquals, 1, 1},
      {"one name running to the end", "[S]\n" + std::string(4 * mb, 'a'), 1, 0},
      {"huge value line", "[S]\nk=" + std::string(4 * mb, 'v') + "\nj=1", 1, 2},
      {"huge header name", "[" + std::string(4 * mb, 'h') + "]\nk=1", 1, 1},
      {"only comments", std::string(4 * mb, ';'), 0, 0},
      {"only lone CRs", "[S]" + std::string(4 * mb, '\r'), 1, 0},
      {"NUL bytes", "[S]\n" + std::string(4 * mb, '\0') + "k=1", 1, 1},
      {"UTF-16 with odd length", ToUtf16("[S]\n" + std::string(mb, 'k')) + "=", 1, 1},
      {"many sections", manySections, manySectionCount, manySectionCount},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CIniFile ini;
    // steady_clock does not jump when the system time is set. Building the text and the soundness
    // check lie outside the measured span.
    const auto start = std::chrono::steady_clock::now();
    ParseText(ini, c.text);
    const std::chrono::duration<double> parseTime = std::chrono::steady_clock::now() - start;
    // EXPECT, so that a slow case still has its counts checked and the remaining cases still run.
    EXPECT_LT(parseTime.count(), kSecondsPerCase);
    const auto& sections = ini.GetData().GetSections();
    size_t keys = 0;
    for (const auto& s : sections) keys += s.second.size();
    EXPECT_EQ(c.sections, sections.size());
    EXPECT_EQ(c.keys, keys);
    EXPECT_TRUE(IsSoundDocument(ini));
  }
}
