#include "base/diagnostics/SymbolEngine.h"

#include <gtest/gtest.h>

#include <string>

#include "base/diagnostics/DbgHelp.h"
#include "testing/TestSupport.h"

namespace {

__attribute__((noinline)) int DescribedFunction(int value) { return value * 3 + 1; }

TEST(SymbolEngine, DescribeAddressNamesFunctionFileAndLine) {
  ASSERT_TRUE(CBase::LoadDbgHelp());
  ASSERT_TRUE(CBase::InitSymbolHandler());
  // Set up once: both answer from the first outcome.
  EXPECT_TRUE(CBase::LoadDbgHelp());
  EXPECT_TRUE(CBase::InitSymbolHandler());
  EXPECT_NE(CBase::GetDbgHelpApi().ImagehlpApiVersion, nullptr);
  // Decorated names, deferred loads, line numbers, exact symbols only.
  const DWORD options = CBase::GetDbgHelpApi().SymGetOptions();
  EXPECT_EQ(options & SYMOPT_UNDNAME, 0u);
  EXPECT_EQ(options & (SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_EXACT_SYMBOLS),
            static_cast<DWORD>(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_EXACT_SYMBOLS));

  char text[1024];
  CBase::DescribeAddress(text, sizeof text, reinterpret_cast<uintptr_t>(&DescribedFunction) + 3);
  const std::string description = text;
  // "<symbol>+3  <file>(<line>)"; the symbol stays decorated.
  EXPECT_NE(description.find("DescribedFunction"), std::string::npos) << description;
  EXPECT_NE(description.find("+3  "), std::string::npos) << description;
  EXPECT_NE(description.find("SymbolEngineTests.cpp("), std::string::npos) << description;

  // Cut to the caller's size and still terminated.
  char small[8];
  CBase::DescribeAddress(small, sizeof small, reinterpret_cast<uintptr_t>(&DescribedFunction));
  EXPECT_EQ(std::string(small), description.substr(0, 7));

  // An address in no module: nothing is known.
  CBase::DescribeAddress(text, sizeof text, 0x10);
  EXPECT_STREQ(text, "");
}

TEST(SymbolEngine, SystemTagNamesOnlyWindows2000AndXp) {
  struct {
    unsigned major, minor, servicePack;
    const wchar_t* tag;
  } rows[] = {
      {5, 0, 0, L"Win2k"},   // no service pack: no suffix
      {5, 0, 4, L"Win2kSP4"},
      {5, 1, 2, L"WinXPSP2"},
      {5, 2, 1, L""},        // Server 2003
      {6, 1, 1, L""},        // what Wine reports
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Testing::Narrow(row.tag));
    wchar_t tag[256];
    CBase::FormatSystemTag(row.major, row.minor, row.servicePack, tag, 256);
    EXPECT_STREQ(tag, row.tag);
  }
}

TEST(SymbolEngine, IsExistingDirectoryAsksTheFileSystem) {
  Testing::CScopedTempDir temp;
  ASSERT_TRUE(Testing::WriteFileBytes(temp / L"file.txt", "x"));
  EXPECT_TRUE(CBase::IsExistingDirectory(temp.Path().c_str()));
  EXPECT_FALSE(CBase::IsExistingDirectory((temp / L"file.txt").c_str()));
  EXPECT_FALSE(CBase::IsExistingDirectory((temp / L"missing").c_str()));
  EXPECT_FALSE(CBase::IsExistingDirectory(L""));
  EXPECT_FALSE(CBase::IsExistingDirectory(nullptr));
}

TEST(SymbolEngine, SearchPathTakesTheFirstSymbolFolderGroupAndEveryDevkitFolder) {
  Testing::CScopedTempDir temp;
  // The module lives five folders down, so that every relative folder
  // stays inside the temporary tree.
  const std::wstring module = temp / L"a\\b\\c\\d\\e\\";
  ASSERT_TRUE(Testing::MakeFolders(module));
  wchar_t path[4096];

  CBase::BuildSymbolSearchPath(module.c_str(), L"", path, 4096);
  EXPECT_EQ(std::wstring(path), module) << "no folder exists: the module folder alone";

  // Both the first and the second group exist: only the first is taken.
  ASSERT_TRUE(Testing::MakeFolders(temp / L"a\\b\\c\\d\\_dbg\\symbols"));
  ASSERT_TRUE(Testing::MakeFolders(temp / L"a\\b\\c\\symbols"));
  ASSERT_TRUE(Testing::MakeFolders(temp / L"a\\b\\c\\source\\devkits\\DLLs"));
  ASSERT_TRUE(Testing::MakeFolders(temp / L"source\\devkits\\DLLs"));
  CBase::BuildSymbolSearchPath(module.c_str(), L"", path, 4096);
  // With an empty tag the tagged candidate is the same folder with a
  // trailing backslash; it is added a second time when the system's file
  // search accepts that form.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((module + L"..\\_dbg\\symbols\\").c_str(), &data);
  const bool trailingFound = search != INVALID_HANDLE_VALUE;
  if (trailingFound) FindClose(search);
  EXPECT_EQ(std::wstring(path), module + L";" + module + L"..\\_dbg\\symbols\\;" +
                                    (trailingFound ? module + L"..\\_dbg\\symbols\\\\;" : L"") + module +
                                    L"..\\..\\source\\devkits\\DLLs\\;" + module +
                                    L"..\\..\\..\\..\\..\\source\\devkits\\DLLs\\");

  ASSERT_TRUE(Testing::MakeFolders(temp / L"a\\b\\c\\symbols\\WinXPSP2"));
  RemoveDirectoryW((temp / L"a\\b\\c\\d\\_dbg\\symbols").c_str());
  CBase::BuildSymbolSearchPath(module.c_str(), L"WinXPSP2", path, 4096);
  EXPECT_EQ(std::wstring(path), module + L";" + module + L"..\\..\\symbols\\;" + module +
                                    L"..\\..\\symbols\\WinXPSP2\\;" + module + L"..\\..\\source\\devkits\\DLLs\\;" +
                                    module + L"..\\..\\..\\..\\..\\source\\devkits\\DLLs\\");
}

TEST(SymbolEngine, AddSymbolFolderAddsOnlyExistingFoldersThatFit) {
  Testing::CScopedTempDir temp;
  const std::wstring module = temp.Path() + L"\\";
  ASSERT_TRUE(Testing::MakeFolders(temp / L"syms"));
  wchar_t path[64] = L"start";
  EXPECT_FALSE(CBase::AddSymbolFolder(L"", L"", module.c_str(), path, 64)) << "empty relative folder";
  EXPECT_FALSE(CBase::AddSymbolFolder(L"", L"missing", module.c_str(), path, 64));
  EXPECT_STREQ(path, L"start");
  wchar_t tiny[8] = L"start";
  EXPECT_FALSE(CBase::AddSymbolFolder(L"", L"syms", module.c_str(), tiny, 8)) << "would be cut";
  EXPECT_STREQ(tiny, L"start");
  wchar_t room[1024] = L"start";
  EXPECT_TRUE(CBase::AddSymbolFolder(L"", L"syms", module.c_str(), room, 1024));
  EXPECT_EQ(std::wstring(room), L"start;" + module + L"syms\\");
}

}  // namespace
