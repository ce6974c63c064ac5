// Fuzzes the INI parser and writer against the reference model: random bytes,
// mutated documents and their UTF-16 forms. For every input the parsed
// document, its text length and its written text must be the model's, the
// UTF-16 form must give the document of its bytes, and the written text must
// parse back to the same names.
//
//   IniParserFuzz SEED COUNT
#include <cstdint>
#include <string>
#include <vector>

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

// Each byte as the low byte of a UTF-16 unit after the mark; the high byte
// is usually 0 and now and then anything (only the low byte counts).
std::string AsUtf16(const std::string& bytes, Testing::CFuzzRandom& random) {
  std::string wide = "\xFF\xFE";
  for (char byte : bytes) {
    wide += byte;
    wide += random.OneIn(4) ? static_cast<char>(random.Below(256)) : '\0';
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
    // The UTF-16 form of a text that is no UTF-16 itself gives its document.
    if (failure.empty() && random.OneIn(3) && input.compare(0, 2, "\xFF\xFE") != 0) {
      const std::string wide = AsUtf16(input, random);
      failure = Check(wide);
      if (failure.empty() && IniTest::ParseToDoc(wide) != IniTest::ParseToDoc(input))
        failure = "the UTF-16 form gives another document";
      if (!failure.empty()) input = wide;
    }
    return failure;
  });
}
