// Fuzzes the INI parser and writer against the reference model: random bytes,
// mutated documents, random UTF-16 and the UTF-16 forms of UTF-8 texts. For
// every input the parsed document, its text length, its lookups and its
// written text must be the model's, the UTF-16 form of a UTF-8 text must give
// that text's document, and the written text must parse back to the same
// document.
//
//   IniParserFuzz SEED COUNT
#include <cstdint>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/ini/IniFile.h"
#include "base/ini/tests/IniReferenceModel.h"
#include "base/ini/tests/IniTestSupport.h"
#include "base/io/MemoryStream.h"
#include "testing/FuzzSupport.h"

namespace {

const std::string kAlphabet = "[]=;\r\n\r\n  \tkKey_09ab#.\"\\-" + std::string(1, '\0') + "\xFF\xFE\xC3\xA9";

const std::vector<std::string> kSeeds = {
    "[GameUpdate]\r\nInfo=Retail Edition\r\nGameName=Vandrel\r\nExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n",
    "; edition data\r\nk=1\r\n[GameUpdate]\r\nInfo=Retail ; shop\r\nGameName = The Game\r\nExec.Path=x\r\n"
    "[ Other ]\r\na=1\r\n[GameUpdate]\r\nInfo=Boxed\r\n",
    "[a;b]\nfoo\nbar=1\n#x=1\n[S] k=1\nmy-key=1\n[Empty]\n",
    "[Display]\rWidth=1920\rHeight=1080\r[Sound]\r\nVolume=80;loud\r\n",
};

// Random UTF-16 LE after the mark: each byte a unit's low byte, the high
// byte usually 0 and now and then anything, a surrogate among them.
std::string RandomUtf16(const std::string& bytes, Testing::CFuzzRandom& random) {
  std::string wide = "\xFF\xFE";
  for (char byte : bytes) {
    wide += byte;
    wide += random.OneIn(4) ? static_cast<char>(random.OneIn(3) ? 0xD8 + random.Below(8) : random.Below(256)) : '\0';
  }
  return wide;
}

// The same text as UTF-16 LE after the mark; empty when the bytes are no
// valid UTF-8.
std::string AsUtf16(const std::string& utf8) {
  if (utf8.empty()) return "\xFF\xFE";
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                          nullptr, 0);
  if (units <= 0) return std::string();
  std::wstring text(static_cast<size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &text[0], units);
  std::string wide = "\xFF\xFE";
  for (wchar_t unit : text) {
    wide += static_cast<char>(unit & 0xFF);
    wide += static_cast<char>(unit >> 8);
  }
  return wide;
}

std::string Describe(const IniModel::Doc& doc) {
  std::string text;
  for (const auto& section : doc) {
    text += "[" + section.first + "]";
    for (const auto& key : section.second) text += " " + key.first + "=" + key.second + ";";
    text += "\n";
  }
  return text;
}

// Empty when the input passes, else what went wrong.
std::string Check(const std::string& input) {
  CBase::CIniFile ini;
  CBase::CMemoryStream stream;
  IniTest::Fill(stream, input);
  ini.Parse(stream);
  const IniModel::Doc expected = IniModel::Parse(input);
  const IniModel::Doc got = IniTest::ToDoc(ini);
  if (got != expected) return "document differs from the model\nmodel:\n" + Describe(expected) + "parser:\n" + Describe(got);
  if (ini.GetData().GetTextLength() != IniModel::TextLength(expected)) return "text length differs from the model";
  const std::string lookups = IniTest::LookupMismatch(ini, expected);
  if (!lookups.empty()) return lookups;
  if (IniTest::Content(stream) != input) return "the parse changed the stream's bytes";
  if (stream.GetPosition() != stream.GetSize()) return "the stream is not left at its end";

  const std::string written = IniTest::WriteText(ini);
  if (written != IniModel::Write(expected)) return "written text differs from the model";
  // Written and parsed again: the sections that hold keys, each value with
  // one more leading space (of " = "); a value holds no line break or ';'
  // and a name no ']', so nothing else changes.
  IniModel::Doc roundTrip;
  for (const auto& section : expected) {
    if (section.second.empty()) continue;
    for (const auto& key : section.second) roundTrip[section.first][key.first] = " " + key.second;
  }
  if (IniTest::ParseToDoc(written) != roundTrip) return "the written text parses to another document";
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  return Testing::RunFuzzCampaign(argc, argv, "IniParserFuzz", [](Testing::CFuzzRandom& random, std::string& input) {
    switch (random.Below(3)) {
      case 0:
        input = random.Text(kAlphabet, 160);
        break;
      case 1:
        input = random.Pick(kSeeds);
        random.Mutate(input, kAlphabet, 8);
        break;
      default:
        input = random.Pick(kSeeds);
        if (random.OneIn(2)) random.Mutate(input, kAlphabet, 4);
        break;
    }
    std::string failure = Check(input);
    if (failure.empty() && random.OneIn(3) && input.compare(0, 2, "\xFF\xFE") != 0) {
      // Random units against the model, and the UTF-16 form of a UTF-8 text
      // giving that text's document.
      std::string wide = RandomUtf16(input, random);
      failure = Check(wide);
      const std::string same = AsUtf16(input);
      if (failure.empty() && !same.empty()) {
        wide = same;
        failure = Check(wide);
        if (failure.empty() && IniTest::ParseToDoc(wide) != IniTest::ParseToDoc(input))
          failure = "the UTF-16 form gives another document";
      }
      if (!failure.empty()) input = wide;
    }
    return failure;
  });
}
