// Texts too long for the library's 32-bit lengths, which only a 64-bit
// process can hold: refused as memory the library cannot have, never cut.
#include "base/text/TextLength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/memory/tests/AllocationReportFixture.h"
#include "base/text/Exception.h"
#include "base/text/TextBuffer.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"

namespace {

using namespace CBase;

constexpr uint64_t FourGiUnits = 1ull << 32;

// A text of `units` copies of one character and its terminator, in a few
// MiB of memory: one section filled with the character, mapped again and
// again over a range of addresses, and behind it a view of a zeroed section.
// Views of 1 MiB keep the count of mappings well below what Linux lets Wine
// have.
template <typename TChar>
class CRepeatedText {
public:
  static constexpr size_t ViewBytes = 1u << 20;

  CRepeatedText(uint64_t units, TChar character) {
    const uint64_t bytes = units * sizeof(TChar);
    if (bytes % ViewBytes != 0) return;
    m_filled.Reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ViewBytes, nullptr));
    m_zeroed.Reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ViewBytes, nullptr));
    if (!m_filled || !m_zeroed) return;
    void* fill = ::MapViewOfFile(m_filled.Get(), FILE_MAP_WRITE, 0, 0, ViewBytes);
    if (fill == nullptr) return;
    std::fill_n(static_cast<TChar*>(fill), ViewBytes / sizeof(TChar), character);
    ::UnmapViewOfFile(fill);

    // A free range of the whole size, found by reserving it and letting it go.
    const size_t views = static_cast<size_t>(bytes / ViewBytes);
    char* base = static_cast<char*>(::VirtualAlloc(nullptr, (views + 1) * ViewBytes, MEM_RESERVE, PAGE_NOACCESS));
    if (base == nullptr) return;
    ::VirtualFree(base, 0, MEM_RELEASE);
    for (size_t i = 0; i <= views; ++i) {
      void* view = ::MapViewOfFileEx(i < views ? m_filled.Get() : m_zeroed.Get(), FILE_MAP_READ, 0, 0, ViewBytes,
                                     base + i * ViewBytes);
      if (view == nullptr) return;
      m_views.push_back(view);
    }
    m_text = reinterpret_cast<const TChar*>(base);
  }
  ~CRepeatedText() {
    for (void* view : m_views) ::UnmapViewOfFile(view);
  }
  CRepeatedText(const CRepeatedText&) = delete;
  CRepeatedText& operator=(const CRepeatedText&) = delete;

  // Null when the range could not be mapped.
  const TChar* Text() const { return m_text; }

private:
  CScopedKernelHandle m_filled;
  CScopedKernelHandle m_zeroed;
  std::vector<void*> m_views;
  const TChar* m_text = nullptr;
};

class TextLengthTest : public Testing::CAllocationReportTest {
protected:
  void SetUp() override {
    if (sizeof(void*) == 4) GTEST_SKIP() << "a 32-bit process has no room for a text of 4 Gi units";
    CAllocationReportTest::SetUp();
  }

  // True when call raised "Out of memory!" after reporting size.
  static bool RefusesAs(const std::function<void()>& call, unsigned long long size) {
    Reported().clear();
    try {
      call();
    } catch (const CException& exception) {
      return std::strcmp(exception.GetMessageText().GetText(), "Out of memory!") == 0 &&
             Reported() == std::vector<unsigned long long>{size};
    }
    return false;
  }
};

TEST_F(TextLengthTest, ANarrowTextOf4GiBytesIsRefusedWhereverItsLengthIsTaken) {
  const CRepeatedText<char> huge(FourGiUnits, 'a');
  ASSERT_NE(nullptr, huge.Text());
  const char* text = huge.Text();
  const unsigned long long size = FourGiUnits + 1;
  EXPECT_TRUE(RefusesAs([&] { TextLength(text); }, size));
  EXPECT_TRUE(RefusesAs([&] { CUtf8String string(text); }, size));
  EXPECT_TRUE(RefusesAs([&] { CUtf8String("x").Append(text); }, size));
  EXPECT_TRUE(RefusesAs([&] { CUtf16String().Assign(text); }, size));
  EXPECT_TRUE(RefusesAs([&] { CWideTextBuffer().AppendUtf8(text); }, size));
}

TEST_F(TextLengthTest, AWideTextOf4GiUnitsIsRefusedWhereverItsLengthIsTaken) {
  const CRepeatedText<wchar_t> huge(FourGiUnits, L'a');
  ASSERT_NE(nullptr, huge.Text());
  const wchar_t* text = huge.Text();
  const unsigned long long size = (FourGiUnits + 1) * 2;
  EXPECT_TRUE(RefusesAs([&] { TextLength(text); }, size));
  EXPECT_TRUE(RefusesAs([&] { CTextBuffer().AppendUtf16(text); }, size));
}

TEST_F(TextLengthTest, OneUnitShortOf4GiIsTheLongestLengthThatFits) {
  // 2^32 - 1 is the largest 32-bit count, and no string can hold it with its
  // terminator: the last length given whole is 2^32 - 2. A text 1 MiB short
  // of 4 Gi stands for the lengths that fit.
  const CRepeatedText<char> text(FourGiUnits - CRepeatedText<char>::ViewBytes, 'b');
  ASSERT_NE(nullptr, text.Text());
  EXPECT_EQ(FourGiUnits - CRepeatedText<char>::ViewBytes, TextLength(text.Text()));
  EXPECT_TRUE(Reported().empty());
}

}  // namespace
