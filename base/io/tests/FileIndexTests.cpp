#include "base/io/FileIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/io/MemoryStream.h"
#include "base/io/StringPool.h"
#include "base/io/WindowsFileSystem.h"
#include "base/io/tests/IoTestSupport.h"
#include "base/text/TextHash.h"
#include "testing/TestSupport.h"

namespace CBase {
namespace {

using Testing::Widen;

EFileMode Mode(uint32_t bits) { return static_cast<EFileMode>(bits); }

std::vector<std::string> SortedKeys(const CFileIndex& index) {
  std::vector<std::string> keys;
  for (uint32_t slot = 0; slot < index.GetCapacity(); ++slot) {
    if (index.IsUsed(slot)) keys.push_back(index.GetKey(slot).text);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

SFileInfo Info(CWindowsFileSystem& fileSystem, const char* path) {
  SFileInfo info;
  fileSystem.GetFileInfo(info, path, Mode(0));
  return info;
}

// A root holding Data\Base\X.INI of 5 bytes.
class FileIndexTest : public ::testing::Test {
 protected:
  FileIndexTest() {
    Testing::MakeFolders(m_temp / L"Data\\Base");
    Testing::WriteFileBytes(m_temp / L"Data\\Base\\X.INI", "[x]\r\n");
  }

  CUtf8String Root() const { return CUtf8String(m_temp.Path()); }

  Testing::CScopedTempDir m_temp;
};

TEST(FileIndexKey, MakeIndexKeyLowersTurnsSlashesAndTrimsSeparators) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"Data/Base/X.INI", "data\\base\\x.ini"},
      {"\\\\Data\\Base\\", "data\\base"},
      {"A\\\\", "a"},
      {"/x", "\\x"},  // only a leading '\' is skipped
      {"Spielst\xC3\x84nde/X", "spielst\xC3\x84nde\\x"},  // non-ASCII letters keep their case
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTextBuffer key;
    CWindowsFileSystem::MakeIndexKey(key, c.path);
    EXPECT_STREQ(c.key, key.GetText());
  }
}

TEST_F(FileIndexTest, TheScanKeysEveryEntryByItsLowerCaseRelativePath) {
  CWindowsFileSystem fileSystem(Root(), true);
  const std::vector<std::string> expected = {".", "data", "data\\.", "data\\base", "data\\base\\.", "data\\base\\x.ini"};
  EXPECT_EQ(expected, SortedKeys(fileSystem.GetIndex()));

  const CFileIndex& index = fileSystem.GetIndex();
  const SFileIndexEntry* file = index.Find(CHashKey::Make("data\\base\\x.ini"));
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(0u, file->flags);
  EXPECT_EQ(5u, file->size);
  const SFileIndexEntry* folder = index.Find(CHashKey::Make("data\\base"));
  ASSERT_NE(nullptr, folder);
  EXPECT_EQ(static_cast<uint32_t>(eIndexDirectory), folder->flags);
}

TEST_F(FileIndexTest, TheKeysAreTheTextsOfTheProcessPool) {
  CWindowsFileSystem fileSystem(Root(), true);
  const CFileIndex& index = fileSystem.GetIndex();
  const uint32_t slot = index.FindSlot(CHashKey::Make("data\\base\\x.ini"));
  ASSERT_TRUE(index.IsUsed(slot));
  EXPECT_EQ(GetStringPool().Intern("data\\base\\x.ini").text, index.GetKey(slot).text);
}

TEST_F(FileIndexTest, LookupsIgnoreCaseAndSlashKindAndAnswerFromMemory) {
  CWindowsFileSystem fileSystem(Root(), true);
  const uint64_t systemTime = IoTest::LastWriteTimeOnDisk(m_temp / L"Data\\Base\\X.INI");
  ASSERT_NE(0u, systemTime);

  // Removed from the disk after the scan: only the index can still know it.
  ASSERT_TRUE(::DeleteFileW((m_temp / L"Data\\Base\\X.INI").c_str()));
  const struct {
    const char* path;
    bool exists;
    bool directory;
  } cases[] = {
      {"DATA/base/x.ini", true, false},
      {"\\data\\BASE\\X.ini", true, false},
      {"data\\base\\", true, true},
      {"Data", true, true},
      {"/data/base/x.ini", false, false},  // the leading '/' stays in the key
      {"data/base/y.ini", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const SFileInfo info = Info(fileSystem, c.path);
    EXPECT_EQ(c.exists, info.exists);
    EXPECT_EQ(c.directory, info.directory);
  }
  const SFileInfo file = Info(fileSystem, "DATA/base/x.ini");
  EXPECT_EQ(5u, file.size);
  EXPECT_EQ(systemTime, file.lastWriteTime);
}

TEST_F(FileIndexTest, LoadFileRefusesAPathTheIndexDoesNotHold) {
  CWindowsFileSystem fileSystem(Root(), true);
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"late.txt", "late"));  // after the scan
  CMemoryStream out;
  out.Write("stale", 5);
  EXPECT_FALSE(fileSystem.LoadFile(out, "late.txt", eFileModeDefault));
  EXPECT_EQ(0u, out.GetSize()) << "a refusal leaves nothing of the last content";
  EXPECT_TRUE(fileSystem.LoadFile(out, "data/base/x.ini", eFileModeDefault));
  EXPECT_EQ(5u, out.GetSize());

  CWindowsFileSystem withoutIndex(Root(), false);
  EXPECT_TRUE(withoutIndex.LoadFile(out, "late.txt", eFileModeDefault));
}

TEST_F(FileIndexTest, AMarkedMissingFileReportsEmptyUntilItExists) {
  CWindowsFileSystem fileSystem(Root(), true);
  fileSystem.MarkModified("New.txt");
  const SFileIndexEntry* entry = fileSystem.GetIndex().Find(CHashKey::Make("new.txt"));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(static_cast<uint32_t>(eIndexStale), entry->flags);

  SFileInfo info = Info(fileSystem, "new.txt");
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.directory);
  EXPECT_EQ(0u, info.size);
  EXPECT_EQ(0u, info.lastWriteTime);
  EXPECT_NE(0u, entry->flags & eIndexStale);  // still to be read from the disk

  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"new.txt", "12345678"));
  info = Info(fileSystem, "NEW.TXT");
  EXPECT_EQ(8u, info.size);
  EXPECT_NE(0u, info.lastWriteTime);
  EXPECT_EQ(0u, entry->flags & eIndexStale);
}

TEST_F(FileIndexTest, WriteAccessMarksThePathAndReadAccessDoesNot) {
  CWindowsFileSystem fileSystem(Root(), true);
  // Grown behind the index's back: a read-only open does not notice.
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"Data\\Base\\X.INI", "[x]\r\nk=v\r\n"));
  fileSystem.OpenStream("data/base/x.ini", eFileModeDefault).reset();
  EXPECT_EQ(5u, Info(fileSystem, "data/base/x.ini").size);

  for (const uint32_t mode : {0x23u, 0x33u}) {  // write alone, read and write
    SCOPED_TRACE(mode);
    ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"Data\\Base\\X.INI", std::string(mode, 'm')));
    fileSystem.OpenStream("Data/Base/X.INI", Mode(mode)).reset();
    EXPECT_EQ(mode, Info(fileSystem, "data/base/x.ini").size);
  }

  // A file made by a write stream is known at once.
  {
    std::unique_ptr<IStream> stream = fileSystem.OpenStream("data/made.bin", eFileCreateAlways | eFileWrite);
    ASSERT_NE(nullptr, stream);
    stream->Write("abc", 3);
  }
  EXPECT_EQ(3u, Info(fileSystem, "data/made.bin").size);
  // Marked even when the open gave nothing.
  EXPECT_EQ(nullptr, fileSystem.OpenStream("absent.bin", Mode(0x10023)));
  EXPECT_TRUE(Info(fileSystem, "absent.bin").exists);
}

TEST_F(FileIndexTest, WithoutTheIndexMarkingDoesNothing) {
  CWindowsFileSystem fileSystem(Root(), false);
  fileSystem.MarkModified("new.txt");
  EXPECT_EQ(0u, fileSystem.GetIndex().GetCount());
  EXPECT_FALSE(Info(fileSystem, "new.txt").exists);
}

TEST_F(FileIndexTest, TheIndexIsRebuiltForANewRootOrWhenSwitchedOn) {
  CWindowsFileSystem fileSystem(Root(), true);
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"later.txt", "l"));
  fileSystem.SetRoot(Root(), true);  // the same root: no new scan
  EXPECT_FALSE(Info(fileSystem, "later.txt").exists);

  CUtf8String withSeparator = Root();
  withSeparator.Append("\\");
  fileSystem.SetRoot(withSeparator, true);  // the same root once stored
  EXPECT_FALSE(Info(fileSystem, "later.txt").exists);

  fileSystem.SetRoot(CUtf8String(m_temp / L"Data"), true);
  EXPECT_TRUE(Info(fileSystem, "base/x.ini").exists);
  EXPECT_FALSE(Info(fileSystem, "data/base/x.ini").exists);

  fileSystem.SetRoot(Root(), false);
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"latest.txt", "l"));
  fileSystem.SetRoot(Root(), true);  // switched on over the same root
  EXPECT_TRUE(Info(fileSystem, "later.txt").exists);
  EXPECT_TRUE(Info(fileSystem, "latest.txt").exists);
}

TEST_F(FileIndexTest, ANonAsciiTreeIsIndexedAndFound) {
  const std::wstring folder = m_temp / L"Spielst\u00E4nde\\\u30C7\u30FC\u30BF";
  ASSERT_TRUE(Testing::MakeFolders(folder));
  ASSERT_TRUE(Testing::WriteFileBytes(folder + L"\\Save.DAT", "sv"));
  CWindowsFileSystem fileSystem(Root(), true);
  const CHashKey key = CHashKey::Make("spielst\xC3\xA4nde\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\save.dat");
  ASSERT_NE(nullptr, fileSystem.GetIndex().Find(key));
  const SFileInfo info = Info(fileSystem, "SpielSt\xC3\xA4nde/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/SAVE.dat");
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(2u, info.size);
  EXPECT_TRUE(Info(fileSystem, "spielst\xC3\xA4nde").directory);
}

TEST_F(FileIndexTest, AFileSystemWithoutRootIndexesTheCurrentDirectory) {
  wchar_t previous[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 4, previous);
  ASSERT_TRUE(::SetCurrentDirectoryW(m_temp.Path().c_str()));
  CWindowsFileSystem fileSystem("", true);
  const std::vector<std::string> keys = SortedKeys(fileSystem.GetIndex());
  ::SetCurrentDirectoryW(previous);
  const std::vector<std::string> expected = {".", "data", "data\\.", "data\\base", "data\\base\\.", "data\\base\\x.ini"};
  EXPECT_EQ(expected, keys);
}

}  // namespace
}  // namespace CBase
