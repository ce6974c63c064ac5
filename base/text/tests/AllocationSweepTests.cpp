// The strings and text buffers when an allocation fails, at every allocation
// their edits make: no crash, "Out of memory!" (std::bad_alloc from the
// standard string under CUtf16String), a string that still holds a text it held
// before, and nothing leaked.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "base/text/StringArray.h"
#include "base/text/TextBuffer.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"
#include "testing/AllocationHooks.h"

namespace {

using CBase::CTextBuffer;
using CBase::CUtf16String;
using CBase::CUtf8String;
using CBase::CWideTextBuffer;
using Testing::EAllocationOutcome;
using Testing::SAttempt;

// The invariants of a string that an edit may have left: terminated at its
// length, the length inside the capacity, the capacity a multiple of 8.
void ExpectSoundString(const CUtf8String& s) {
  EXPECT_EQ(0, s.GetText()[s.GetLength()]);
  EXPECT_EQ(0u, s.GetCapacity() % 8);
  if (s.GetCapacity() != 0) {
    EXPECT_LT(s.GetLength(), s.GetCapacity());
  }
}

std::string Value(const CUtf8String& s) { return std::string(s.GetText(), s.GetLength()); }
std::wstring Value(const CUtf16String& s) { return s; }
// The standard string keeps its own invariants.
void ExpectSoundString(const CUtf16String&) {}

// One edit of a string: what it does and the text it leaves.
template <typename TString, typename TChar>
struct SEdit {
  const char* what;
  void (*apply)(TString&);
  const TChar* after;
  bool emptiesFirst;  // the conversions clear the string before they convert
};

// Each edit in turn, at every allocation it makes: a failed edit leaves the
// text as it was (or empty, for an edit that empties first) and goes through
// once memory is there again.
template <typename TString, typename TChar, size_t N>
void SweepEdits(const char* name, const SEdit<TString, TChar> (&edits)[N], const TChar* start,
                EAllocationOutcome failure) {
  using Text = std::basic_string<TChar>;
  Testing::SweepAllocationFailures(name, [&](Testing::CSweepStep& step) {
    TString s(start);
    const TChar* before = start;
    for (const SEdit<TString, TChar>& edit : edits) {
      const SAttempt attempt = step.Attempt([&] { edit.apply(s); });
      SCOPED_TRACE(edit.what);
      ExpectSoundString(s);
      if (attempt.outcome == EAllocationOutcome::eCompleted) {
        EXPECT_EQ(Text(edit.after), Value(s));
        before = edit.after;
        continue;
      }
      EXPECT_EQ(failure, attempt.outcome) << Testing::ToString(attempt.outcome) << " " << attempt.message;
      if (!(edit.emptiesFirst && Value(s).empty())) {
        EXPECT_EQ(Text(before), Value(s));
      }
      edit.apply(s);
      EXPECT_EQ(Text(edit.after), Value(s));
      before = edit.after;
    }
  });
}

TEST(AllocationSweep, Utf8StringEditsKeepTheTextTheyHadBefore) {
  static const SEdit<CUtf8String, char> edits[] = {
      {"assign", [](CUtf8String& s) { s = "Data\\Base"; }, "Data\\Base", false},
      {"append past the first buffer", [](CUtf8String& s) { s.Append("\\Qar\\vdlsku.ini"); },
       "Data\\Base\\Qar\\vdlsku.ini", false},
      {"prepend", [](CUtf8String& s) { s.Prepend("C:\\Games\\Vandrel\\"); },
       "C:\\Games\\Vandrel\\Data\\Base\\Qar\\vdlsku.ini", false},
      {"replace first", [](CUtf8String& s) { s.ReplaceFirst("Qar", "Edition data"); },
       "C:\\Games\\Vandrel\\Data\\Base\\Edition data\\vdlsku.ini", false},
      {"append itself", [](CUtf8String& s) { s.Append(s); },
       "C:\\Games\\Vandrel\\Data\\Base\\Edition data\\vdlsku.ini"
       "C:\\Games\\Vandrel\\Data\\Base\\Edition data\\vdlsku.ini",
       false},
      {"trim of a copy", [](CUtf8String& s) { s = CUtf8String("   spaced out  ").Trim(); }, "spaced out", false},
      {"substring", [](CUtf8String& s) { s = s.SubString(7, 3); }, "out", false},
      {"assign from UTF-16", [](CUtf8String& s) { s = L"Caf\u00e9 \u20ac"; }, "Caf\xC3\xA9 \xE2\x82\xAC", true},
      {"reserve", [](CUtf8String& s) { s.Reserve(200); }, "Caf\xC3\xA9 \xE2\x82\xAC", false},
  };
  SweepEdits("CUtf8String edits", edits, "start", EAllocationOutcome::eOutOfMemory);
}

TEST(AllocationSweep, Utf8StringSplitCountsEveryTokenOrRaises) {
  Testing::SweepAllocationFailures("CUtf8String split into CStringArray", [&](Testing::CSweepStep& step) {
    const CUtf8String path("Data\\Base/_Dbg\\\\Bin/Release\\ VandrelR.exe ");
    CBase::CStringArray pieces;
    uint32_t count = 0;
    const SAttempt attempt = step.Attempt([&] { count = path.Split("\\/", &pieces); });
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      ASSERT_EQ(6u, count);
      ASSERT_EQ(6u, pieces.GetCount());
      EXPECT_STREQ("Data", pieces[0].GetText());
      EXPECT_STREQ("VandrelR.exe", pieces[5].GetText());
      return;
    }
    EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome)
        << Testing::ToString(attempt.outcome) << " " << attempt.message;
    // Every element the array counts is a sound string.
    for (uint32_t i = 0; i < pieces.GetCount(); ++i) ExpectSoundString(pieces[i]);
    EXPECT_EQ(6u, path.Split("\\/", &pieces));
  });
}

TEST(AllocationSweep, Utf16StringEditsKeepTheTextTheyHadBefore) {
  static const SEdit<CUtf16String, wchar_t> edits[] = {
      {"assign from UTF-8", [](CUtf16String& s) { s.Assign("C:\\Spiele\\Caf\xC3\xA9"); }, L"C:\\Spiele\\Caf\u00e9", true},
      {"append a long text",
       [](CUtf16String& s) { s.Append(L"\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe"); },
       L"C:\\Spiele\\Caf\u00e9\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe", false},
      {"insert", [](CUtf16String& s) { s.Insert(0, CUtf16String(L"\\\\?\\")); },
       L"\\\\?\\C:\\Spiele\\Caf\u00e9\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe", false},
      {"erase", [](CUtf16String& s) { s.Erase(4, 10); },
       L"\\\\?\\Caf\u00e9\\Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe", false},
      {"assign a substring", [](CUtf16String& s) { s = s.SubString(s.Find(L"Vandrel"), 8); }, L"VandrelR", false},
      {"format into a reserved string",
       [](CUtf16String& s) {
         CUtf16String formatted;
         formatted.Reserve(64);
         formatted.Format(L"%s-%d", s.GetText(), 42);
         s = formatted;
       },
       L"VandrelR-42", false},
  };
  // The standard string raises std::bad_alloc.
  SweepEdits("CUtf16String edits", edits, L"start", EAllocationOutcome::eBadAlloc);
}

TEST(AllocationSweep, Utf16StringSplitDeliversWholePiecesOrRaises) {
  Testing::SweepAllocationFailures("CUtf16String split", [&](Testing::CSweepStep& step) {
    const CUtf16String text(L"alpha;;beta;gamma and a piece too long for the short form;");
    std::list<CUtf16String> list;
    std::vector<CUtf16String> vector;
    const SAttempt attempt = step.Attempt([&] {
      text.Split(L';', list);
      text.Split(L';', vector);
    });
    const std::vector<std::wstring> all = {L"alpha", L"", L"beta", L"gamma and a piece too long for the short form", L""};
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_EQ(all, std::vector<std::wstring>(list.begin(), list.end()));
      EXPECT_EQ(4u, vector.size());
      return;
    }
    EXPECT_EQ(EAllocationOutcome::eBadAlloc, attempt.outcome) << attempt.message;
    // Whatever arrived is a leading run of whole pieces.
    size_t i = 0;
    for (const CUtf16String& piece : list) EXPECT_EQ(all[i++], piece);
    for (size_t j = 0; j < vector.size(); ++j) EXPECT_EQ(all[j], vector[j]);
  });
}

// Appends that outgrow the inline storage, a frame saved across a growth, a
// format of any length and the UTF-16 and UTF-8 conversions.
TEST(AllocationSweep, TextBufferEditsLeaveATerminatedPrefixAndTheSavedFrame) {
  const std::string longPiece(700, 'p');
  const std::string fills(1500, 'f');
  const std::string formatted = fills + "-7";
  std::string expected = "C:\\Root";
  expected += "\\" + longPiece + "\\data\\base" + formatted + "Caf\xC3\xA9";
  Testing::SweepAllocationFailures("CTextBuffer edits", [&](Testing::CSweepStep& step) {
    CTextBuffer buffer;
    buffer.Append("C:\\Root");
    std::string saved;
    const SAttempt attempt = step.Attempt([&] {
      buffer.PushFrame(1);
      buffer.Append('\\');
      buffer.Append(longPiece.c_str());
      buffer.AppendMapped("\\DATA/Base", CBase::MapLowerSlash);
      buffer.AppendFormat("%s-%d", fills.c_str(), 7);
      buffer.AppendUtf16(L"Caf\u00e9");
    });
    const std::string text(buffer.GetText());
    EXPECT_EQ(text.size(), buffer.GetLength()) << "terminated at its length";
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_EQ(expected, text);
    } else {
      EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
      EXPECT_EQ(expected.substr(0, text.size()), text) << "a prefix of what was being built";
    }
    // The saved frame is intact and the buffer goes on working.
    buffer.PopFrame(0);
    EXPECT_STREQ("C:\\Root", buffer.GetText());
    buffer.Append(longPiece.c_str());
    EXPECT_EQ("C:\\Root" + longPiece, std::string(buffer.GetText()));
  });

  Testing::SweepAllocationFailures("CWideTextBuffer edits", [&](Testing::CSweepStep& step) {
    CWideTextBuffer buffer;
    const std::string utf8 = std::string(600, 'w') + "\xC3\xA9";
    const SAttempt attempt = step.Attempt([&] {
      buffer.AppendUtf8(utf8.c_str());
      buffer.Append(L"\\tail");
    });
    const std::wstring text(buffer.GetText());
    EXPECT_EQ(text.size(), buffer.GetLength());
    const std::wstring full = std::wstring(600, L'w') + L"\u00e9\\tail";
    if (attempt.outcome == EAllocationOutcome::eCompleted) {
      EXPECT_EQ(full, text);
    } else {
      EXPECT_EQ(EAllocationOutcome::eOutOfMemory, attempt.outcome) << attempt.message;
      EXPECT_EQ(full.substr(0, text.size()), text);
    }
  });
}

}  // namespace
