// INI documents when an allocation fails, at every allocation that parsing and
// writing a real document make: "Out of memory!", a document that is still
// sound (its text length matches what it holds, every value it holds is one
// the text gave it, every lookup finds exactly that) and usable, and nothing
// leaked.
#include <gtest/gtest.h>

#include <string>

#include "base/ini/IniFile.h"
#include "base/ini/tests/IniReferenceModel.h"
#include "base/ini/tests/IniTestSupport.h"
#include "base/io/MemoryStream.h"
#include "testing/AllocationHooks.h"

namespace {

using IniTest::Doc;
using Testing::EAllocationOutcome;
using Testing::SAttempt;

// An edition file as the studio ships it, with a few more sections of the
// kind a game's settings file holds; CR LF line ends, comments, spaces.
const char* const kDocument =
    "; Vandrel edition data\r\n"
    "[GameUpdate]\r\n"
    "Info=Retail Edition ; shop\r\n"
    "GameName = Vandrel\r\n"
    "ExecPath=Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe\r\n"
    "\r\n"
    "[Display]\r\n"
    "Width=1920\r\n"
    "Height=1080\r\n"
    "Gamma=1.250000\r\n"
    "Adapter=Generic adapter with a name long enough to need a heap buffer of its own\r\n"
    "[Sound]\r\n"
    "Volume=80\r\n"
    "Device=\r\n"
    "[Empty]\r\n"
    "[Display]\r\n"
    "Width=2560\r\n";

// Large enough for an index of its own: its tables and the room to sort its
// keys are allocations of their own.
std::string LargeDocument() {
  std::string text;
  for (int s = 0; s < 50; ++s) {
    text += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 100; ++k) text += "Key" + std::to_string(k) + " = " + std::to_string(s * 100 + k) + "\r\n";
  }
  return text;
}

TEST(AllocationSweep, ParseLeavesASoundPartOfTheDocumentThatFindsWhatItHolds) {
  const struct {
    const char* what;
    std::string text;
    const char* setTwice;  // a key the text sets twice, which may hold either value
  } cases[] = {
      {"CIniFile parse", kDocument, "Width"},
      {"CIniFile parse of 5000 keys", LargeDocument(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Doc full = IniTest::ParseToDoc(c.text);
    ASSERT_FALSE(full.empty());
    Testing::SweepAllocationFailures(c.what, [&](Testing::CSweepStep& step) {
      CBase::CIniFile ini;
      CBase::CMemoryStream stream;
      IniTest::Fill(stream, c.text);
      const SAttempt attempt = step.Attempt([&] { ini.Parse(stream); });
      const Doc got = IniTest::ToDoc(ini);
      EXPECT_EQ(IniModel::TextLength(got), ini.GetData().GetTextLength());
      if (attempt.outcome == EAllocationOutcome::eCompleted) {
        EXPECT_EQ(full, got);
      } else {
        EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome)
            << Testing::ToString(attempt.outcome) << " " << attempt.message;
        // Only what the text defines.
        for (const auto& section : got) {
          ASSERT_EQ(1u, full.count(section.first)) << section.first;
          for (const auto& key : section.second) {
            const auto& keys = full.at(section.first);
            ASSERT_EQ(1u, keys.count(key.first)) << key.first;
            if (key.first != c.setTwice) {
              EXPECT_EQ(keys.at(key.first), key.second) << key.first;
            }
          }
        }
      }
      // Lookups answer what the document holds, whichever of its tables the
      // failure kept it from having.
      EXPECT_EQ("", IniTest::LookupMismatch(ini, got));
      int foundButNotHeld = 0;
      for (const auto& section : full) {
        const auto held = got.find(section.first);
        for (const auto& key : section.second) {
          const bool holds = held != got.end() && held->second.count(key.first) != 0;
          if (!holds && ini.HasValue(section.first.c_str(), key.first.c_str())) ++foundButNotHeld;
        }
      }
      EXPECT_EQ(0, foundButNotHeld);
      // Setters and lookups go on working together, index or none.
      ini.SetString("Added", "key", "1");
      ini.SetString(full.begin()->first.c_str(), "Added", "2");
      EXPECT_EQ(1, ini.GetInt("Added", "key", 0));
      EXPECT_EQ(2, ini.GetInt(full.begin()->first.c_str(), "Added", 0));
      // The stream's bytes are untouched, and parsing them again works.
      EXPECT_EQ(c.text, IniTest::Content(stream));
      ini.Parse(stream);
      EXPECT_EQ(full, IniTest::ToDoc(ini));
    });
  }
}

TEST(AllocationSweep, WriteLeavesTheStreamAsItWasOrHoldsTheWholeText) {
  CBase::CIniFile ini;
  IniTest::ParseText(ini, kDocument);
  const std::string text = IniTest::WriteText(ini);
  ASSERT_FALSE(text.empty());
  Testing::SweepAllocationFailures("CIniFile write", [&](Testing::CSweepStep& step) {
    CBase::CMemoryStream stream;
    IniTest::Fill(stream, "old content");
    const SAttempt attempt = step.Attempt([&] { ini.Write(stream); });
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_EQ(text, IniTest::Content(stream));
    } else {
      EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
      EXPECT_EQ("old content", IniTest::Content(stream));
    }
  });
  // Setters through the same allocation: a failed one changes nothing.
  Testing::SweepAllocationFailures("CIniFile setters", [&](Testing::CSweepStep& step) {
    CBase::CIniFile document;
    const SAttempt attempt = step.Attempt([&] {
      document.SetString("Display", "Adapter", "A name long enough for a heap buffer of its own, and more");
      document.SetInt("Display", "Width", -2147483647 - 1);
      document.SetFloat("Display", "Gamma", 1.5f);
    });
    const Doc got = IniTest::ToDoc(document);
    EXPECT_EQ(IniModel::TextLength(got), document.GetData().GetTextLength());
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_EQ("-2147483648", IniTest::Text(document.GetString("Display", "Width")));
      EXPECT_EQ("1.500000", IniTest::Text(document.GetString("Display", "Gamma")));
    } else {
      EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
    }
  });
}

}  // namespace
