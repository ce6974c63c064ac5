/*
 * Compares the four numbers that CFileVersion reads with known ones: those of the probe program,
 * those the Windows version functions report for kernel32, and zeros where no version can be read.
 * Query accepts a wide path, a UTF-8 path or a module handle and tells whether it found a version.
 * ExpectVersion then checks what that query left in the object.
 */
#include "base/diagnostics/FileVersion.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/WindowsApi.h"
#include "base/text/Utf8String.h"
#include "testing/TestSupport.h"

namespace {

using CBase::CFileVersion;

// The probe program carries the version resource 1.4.12.2.
std::wstring ProbePath() { return Testing::ProgramFolder() + L"\\DiagnosticsProbe.exe"; }

void ExpectVersion(const CFileVersion& version, uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
  EXPECT_EQ(major, version.GetMajor());
  EXPECT_EQ(minor, version.GetMinor());
  EXPECT_EQ(build, version.GetBuild());
  EXPECT_EQ(revision, version.GetRevision());
}

TEST(FileVersion, ReadsTheFourNumbersFromAWideOrUtf8Path) {
  CFileVersion wide;
  EXPECT_TRUE(wide.Query(ProbePath().c_str()));
  ExpectVersion(wide, 1, 4, 12, 2);

  CFileVersion utf8;
  EXPECT_TRUE(utf8.Query(CBase::CUtf8String(ProbePath())));
  ExpectVersion(utf8, 1, 4, 12, 2);
}

TEST(FileVersion, ModuleHandleGivesTheVersionTheSystemReports) {
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  wchar_t path[MAX_PATH] = {};
  ASSERT_NE(0u, GetModuleFileNameW(kernel32, path, MAX_PATH));
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &unused);
  ASSERT_NE(0u, size);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The pointer returned here leads into block and is no copy, so block must stay alive while info
  // is read.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length));

  CFileVersion version;
  EXPECT_TRUE(version.Query(kernel32));
  ExpectVersion(version, info->dwFileVersionMS >> 16, info->dwFileVersionMS & 0xFFFF, info->dwFileVersionLS >> 16,
                info->dwFileVersionLS & 0xFFFF);
}

TEST(FileVersion, UnreadableVersionsGiveZerosEvenAfterAGoodOne) {
  Testing::CScopedTempDir dir;
  const std::wstring plain = dir / L"plain.dll";
  ASSERT_TRUE(Testing::WriteFileBytes(plain, "not an image"));
  // This test program has no version resource.
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);

  struct SCase {
    const char* label;
    // Lambdas without captures convert to this plain pointer, so the two paths that some rows need
    // come in as arguments.
    bool (*query)(CFileVersion& version, const std::wstring& plain, const wchar_t* self);
  };
  const SCase cases[] = {
      {"null path", [](CFileVersion& v, const std::wstring&,
                       const wchar_t*) { return v.Query(static_cast<const wchar_t*>(nullptr)); }},
      {"empty path", [](CFileVersion& v, const std::wstring&, const wchar_t*) { return v.Query(L""); }},
      {"empty UTF-8 path",
       [](CFileVersion& v, const std::wstring&, const wchar_t*) { return v.Query(CBase::CUtf8String()); }},
      {"missing file",
       [](CFileVersion& v, const std::wstring& p, const wchar_t*) { return v.Query((p + L".missing").c_str()); }},
      {"not an image", [](CFileVersion& v, const std::wstring& p, const wchar_t*) { return v.Query(p.c_str()); }},
      {"no version resource", [](CFileVersion& v, const std::wstring&, const wchar_t* s) { return v.Query(s); }},
      {"not a module",
       [](CFileVersion& v, const std::wstring&, const wchar_t*) {
         // A made-up handle value: the query has to answer false for it.
         return v.Query(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x12340000)));
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    CFileVersion version;
    ASSERT_TRUE(version.Query(ProbePath().c_str()));
    EXPECT_FALSE(c.query(version, plain, self));
    ExpectVersion(version, 0, 0, 0, 0);
  }
}

}  // namespace
