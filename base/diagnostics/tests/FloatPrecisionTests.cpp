#include "base/diagnostics/FloatPrecision.h"

#include <gtest/gtest.h>

#include <float.h>

namespace {

// The x87 control word as the processor holds it.
unsigned short ReadControlWord() {
  unsigned short word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

// Precision control, bits 8-9 of the x87 word: 00 is 24 bits, 10 is 53 bits.
unsigned PrecisionBits() { return (ReadControlWord() >> 8) & 3; }

// Puts the thread's control word back for the tests that follow.
class FloatPrecisionTest : public testing::Test {
protected:
  FloatPrecisionTest() : m_saved(ReadControlWord()) {}
  ~FloatPrecisionTest() override { __asm__ __volatile__("fldcw %0" : : "m"(m_saved)); }

  unsigned short m_saved;
};

TEST_F(FloatPrecisionTest, SetsPrecisionWithEveryExceptionMaskedAndRoundToNearest) {
  CBase::SetFpuPrecision24();
  EXPECT_TRUE(CBase::IsFpuPrecision24());
  EXPECT_FALSE(CBase::IsFpuPrecision53());
  EXPECT_EQ(0u, PrecisionBits());
  EXPECT_EQ(0x3F, ReadControlWord() & 0x3F) << "exceptions masked";
  EXPECT_EQ(0, (ReadControlWord() >> 10) & 3) << "round to nearest";

  CBase::SetFpuPrecision53();
  EXPECT_TRUE(CBase::IsFpuPrecision53());
  EXPECT_FALSE(CBase::IsFpuPrecision24());
  EXPECT_EQ(2u, PrecisionBits());
  EXPECT_EQ(0x3F, ReadControlWord() & 0x3F);
  EXPECT_EQ(0, (ReadControlWord() >> 10) & 3);
}

// What the x87 unit computes: double on x86; on x64 double arithmetic runs in
// SSE registers, which know no precision control, and only long double is
// the x87 unit's.
#if defined(__x86_64__)
using X87Real = long double;
#else
using X87Real = double;
#endif

TEST_F(FloatPrecisionTest, TwentyFourBitsRoundX87ArithmeticToFloat) {
  volatile X87Real one = 1.0;
  volatile X87Real three = 3.0;
  CBase::SetFpuPrecision24();
  volatile X87Real narrow = one / three;
  CBase::SetFpuPrecision53();
  volatile X87Real wide = one / three;
  EXPECT_EQ(static_cast<X87Real>(static_cast<float>(wide)), narrow);
  EXPECT_NE(wide, narrow);
}

TEST_F(FloatPrecisionTest, QueriesReadTheCurrentWordWithoutChangingIt) {
  // 64-bit precision is neither.
  unsigned short extended = static_cast<unsigned short>(ReadControlWord() | 0x0300);
  // The OR with 0x0300 sets both precision bits whatever they held, so the field reads 3.
  __asm__ __volatile__("fldcw %0" : : "m"(extended));
  EXPECT_FALSE(CBase::IsFpuPrecision24());
  EXPECT_FALSE(CBase::IsFpuPrecision53());
  EXPECT_EQ(3u, PrecisionBits());
}

}  // namespace
