/*
 * Tests the processor queries from two sides. The strings and feature flags of the running machine
 * are compared with what Windows reports through the registry and IsProcessorFeaturePresent. The
 * core and logical counts are decoded from hand-made CpuInfo records instead, so those
 * expectations hold on whatever machine runs them.
 */
#include "base/diagnostics/Cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/WindowsApi.h"

namespace {

using CBase::CpuInfo;

CpuInfo MakeInfo(const char* vendor) {
  CpuInfo info;
  // Fields a test leaves unset read as zero, and the copy below stops one byte short, so the
  // vendor stays terminated.
  std::memset(&info, 0, sizeof info);
  std::strncpy(info.vendor, vendor, sizeof info.vendor - 1);
  return info;
}

// The system describes the processor in the registry from the same
// instruction; it is the independent reading here.
std::string SystemProcessorText(const wchar_t* name) {
  wchar_t text[256] = {};
  // In bytes, not characters, as RegGetValueW expects.
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", name, RRF_RT_REG_SZ,
                   nullptr, text, &size) != ERROR_SUCCESS)
    return std::string();
  std::string narrow;
  // Keeps the low byte of each unit, which is exact for ASCII text only.
  for (const wchar_t* p = text; *p; ++p) narrow += static_cast<char>(*p);
  return narrow;
}

std::string Trimmed(std::string text) {
  // For text of spaces alone the search gives npos and everything is erased; below, npos + 1 wraps
  // to 0, which is valid on the empty string.
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Cpu, VendorAndBrandMatchWhatTheSystemReports) {
  const std::string vendor = SystemProcessorText(L"VendorIdentifier");
  if (vendor.empty()) GTEST_SKIP() << "the system does not describe its processor";
  ASSERT_NE(nullptr, CBase::GetCpuString(0));
  EXPECT_EQ(vendor, CBase::GetCpuString(0));
  const std::string brand = SystemProcessorText(L"ProcessorNameString");
  if (!brand.empty()) {
    ASSERT_NE(nullptr, CBase::GetCpuString(1));
    // Padding spaces may differ between the two sources, so only the text between them counts.
    EXPECT_EQ(Trimmed(brand), Trimmed(CBase::GetCpuString(1)));
  }
  EXPECT_EQ(12u, std::strlen(CBase::GetCpuInfo().vendor));
}

TEST(Cpu, OtherStringSelectorsGiveNull) {
  for (int which : {-1, 2, 100}) {
    SCOPED_TRACE(which);
    EXPECT_EQ(nullptr, CBase::GetCpuString(which));
  }
}

TEST(Cpu, FeaturesMatchTheSystem) {
  EXPECT_EQ(IsProcessorFeaturePresent(PF_MMX_INSTRUCTIONS_AVAILABLE) != 0, CBase::HasCpuFeature(0));
  EXPECT_EQ(IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0, CBase::HasCpuFeature(1));
  EXPECT_EQ(IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE) != 0, CBase::HasCpuFeature(2));
  for (int which : {-1, 3, 64}) {
    SCOPED_TRACE(which);
    EXPECT_FALSE(CBase::HasCpuFeature(which));
  }
}

TEST(Cpu, CoreCountComesFromTheVendorsOwnField) {
  struct SCase {
    const char* label;
    CpuInfo info;
    int expected;
  };
  CpuInfo intel = MakeInfo("GenuineIntel");
  intel.cacheParameters = (7u << 26) | 0x03FFFFFFu;  // bits 26-31 hold cores - 1
  CpuInfo amd = MakeInfo("AuthenticAMD");
  // 0xFF85 & 0x7F is 5, so 6 cores; the set upper bits would spoil an unmasked read.
  amd.extendedCoreCount = 0xFF85;  // low 7 bits hold cores - 1
  CpuInfo other = MakeInfo("CyrixInstead");
  // Both fields are filled, so using either one for an unknown vendor would give 8 or 6 instead of
  // 1.
  other.cacheParameters = 7u << 26;
  other.extendedCoreCount = 5;
  const SCase cases[] = {
      {"Intel", intel, 8},
      {"AMD", amd, 6},
      {"other vendor", other, 1},
      {"no vendor", MakeInfo(""), 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.expected, CBase::GetCoreCount(c.info));
  }
}

TEST(Cpu, LogicalProcessorsCountOnlyWithHyperThreading) {
  CpuInfo info = MakeInfo("GenuineIntel");
  info.brandCount = 0xFF10FFFF;  // 16 in bits 16-23, the rest set to show they are ignored
  EXPECT_EQ(1, CBase::GetLogicalProcessorCount(info));
  // Bit 28 is the hyper-threading flag; until it is set, the 16 above is disregarded.
  info.features = 1u << 28;
  EXPECT_EQ(16, CBase::GetLogicalProcessorCount(info));
}

TEST(Cpu, ProcessorCountIsLogicalPlusCores) {
  EXPECT_EQ(CBase::GetLogicalProcessorCount() + CBase::GetCoreCount(), CBase::GetProcessorCount());
  EXPECT_GE(CBase::GetCoreCount(), 1);
}

}  // namespace
