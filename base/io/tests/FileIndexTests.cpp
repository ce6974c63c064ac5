/*
 * Checks that the in-memory index of a directory tree gives the answers the disk would, and where
 * it deliberately does not ask the disk. A scan at construction records each entry under a
 * normalized key; later queries fold their path the same way and are answered from those records.
 * Changes made through the file system mark or update the record, while changes made behind its
 * back stay unseen until the path is marked or the index is rebuilt. Many tests therefore alter
 * the disk directly after the scan and look at which of the two states is reported.
 */
#include "base/io/FileIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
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

// The index as the file system holds it; only tests look inside.
struct SFileSystemTestAccess {
  static const CFileIndex& Index(const CWindowsFileSystem& fileSystem) { return fileSystem.m_index; }
};

namespace {

using Testing::Widen;

const CFileIndex& IndexOf(const CWindowsFileSystem& fileSystem) { return SFileSystemTestAccess::Index(fileSystem); }

// Lets a test pass raw mode bits, including combinations that have no enumerator of their own.
EFileMode Mode(uint32_t bits) { return static_cast<EFileMode>(bits); }

// Walks the whole table, whose capacity counts empty slots too, hence the IsUsed check. Sorting
// makes the result independent of where the hash put each key.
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
  // Runs before the test body, so the tree already exists when a test constructs its file system
  // and the scan sees it.
  FileIndexTest() {
    Testing::MakeFolders(m_temp / L"Data\\Base");
    Testing::WriteFileBytes(m_temp / L"Data\\Base\\X.INI", "[x]\r\n");
  }

  CUtf8String Root() const { return CUtf8String(m_temp.Path()); }

  Testing::CScopedTempDir m_temp;
};

// Keys are appended to what the buffer holds, which the "kept|" prefix shows. Steps are resolved
// in the text: for "a/b/../../c/.." the pieces a and b are added and taken back, then c is added
// and taken back, which leaves the empty key of the root.
TEST(FileIndexKey, KeysAreLowerCaseRelativePathsWithDotsResolved) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"Data/Base/X.INI", "data\\base\\x.ini"},
      {"\\\\Data\\Base\\", "data\\base"},
      {"A\\\\", "a"},
      {"/x", "x"},  // either separator leads nowhere
      {"a//b", "a\\b"},
      {"./a/./b/.", "a\\b"},
      {"a/../b", "b"},
      {"a/b/../../c/..", ""},
      {"", ""},  // the root itself
      {".", ""},
      {"Spielst\xC3\x84nde/X", "spielst\xC3\x84nde\\x"},  // non-ASCII letters keep their case
      {"...", "..."},  // a name, not a step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTextBuffer key;
    key.Append("kept|");
    ASSERT_TRUE(CWindowsFileSystem::MakeIndexKey(key, c.path));
    EXPECT_EQ(std::string("kept|") + c.key, key.GetText());
  }
}

// Refused are paths that climb above the root and those holding a wildcard or a colon. In
// "a/../.." the first step back removes a and the second finds nothing left to remove. A refusal
// must leave the buffer as it was, so a caller can go on using its content.
TEST(FileIndexKey, PathsOnlyTheDiskCanAnswerHaveNoKey) {
  for (const char* path : {"..", "a/../..", "../x", "*.ini", "data/x?.ini", "C:x", "x.ini:stream"}) {
    SCOPED_TRACE(path);
    CTextBuffer key;
    key.Append("kept");
    EXPECT_FALSE(CWindowsFileSystem::MakeIndexKey(key, path));
    EXPECT_STREQ("kept", key.GetText());
  }
}

TEST_F(FileIndexTest, TheScanKeysEveryEntryByItsLowerCaseRelativePath) {
  CWindowsFileSystem fileSystem(Root(), true);
  const std::vector<std::string> expected = {"", "data", "data\\base", "data\\base\\x.ini"};
  EXPECT_EQ(expected, SortedKeys(IndexOf(fileSystem)));

  const CFileIndex& index = IndexOf(fileSystem);
  const SFileIndexEntry* file = index.Find(CHashKey::Make("data\\base\\x.ini"));
  ASSERT_NE(nullptr, file);
  // A plain file that is present has no flags at all; folders, stale records and absent ones are
  // told apart by theirs.
  EXPECT_EQ(0u, file->flags);
  EXPECT_EQ(5u, file->size);
  const SFileIndexEntry* folder = index.Find(CHashKey::Make("data\\base"));
  ASSERT_NE(nullptr, folder);
  EXPECT_EQ(static_cast<uint32_t>(eIndexDirectory), folder->flags);
}

// The comparison is EXPECT_EQ and not EXPECT_STREQ on purpose: the key has to be the pooled text
// itself, not an equal copy of it.
TEST_F(FileIndexTest, TheKeysAreTheTextsOfTheProcessPool) {
  CWindowsFileSystem fileSystem(Root(), true);
  const CFileIndex& index = IndexOf(fileSystem);
  const uint32_t slot = index.FindSlot(CHashKey::Make("data\\base\\x.ini"));
  // A lookup that misses also yields a slot, so the slot has to be known as used before its key is
  // read.
  ASSERT_TRUE(index.IsUsed(slot));
  EXPECT_EQ(GetStringPool().Intern("data\\base\\x.ini").text, index.GetKey(slot).text);
}

TEST_F(FileIndexTest, LookupsIgnoreCaseAndSlashKindAndAnswerFromMemory) {
  CWindowsFileSystem fileSystem(Root(), true);
  // Taken before the file is deleted, because afterwards the disk can no longer supply the time to
  // compare with.
  const uint64_t systemTime = IoTest::LastWriteTimeOnDisk(m_temp / L"Data\\Base\\X.INI");
  ASSERT_NE(0u, systemTime);

  // Removed from the disk after the scan: only the index can still know it.
  ASSERT_TRUE(::DeleteFileW((m_temp / L"Data\\Base\\X.INI").c_str()));
  // The 150 "./" steps add 300 characters that resolve to nothing: the path is 315 characters
  // long, yet its key is the 15 characters of data\base\x.ini.
  std::string longPath = "data/";
  for (int i = 0; i < 150; ++i) longPath += "./";
  longPath += "base/x.ini";  // past the keys lookups build on the stack
  const struct {
    std::string path;
    bool exists;
    bool directory;
  } cases[] = {
      {longPath, true, false},
      {"DATA/base/x.ini", true, false},
      {"\\data\\BASE\\X.ini", true, false},
      {"data\\base\\", true, true},
      {"Data", true, true},
      {"/data/base/x.ini", true, false},
      {"data/./other/../base/x.ini", true, false},
      {"", true, true},  // the root
      {".", true, true},
      {"data/base/y.ini", false, false},
  };
  // The folder "other" in one of the rows does not exist. The row still succeeds because ".." is
  // resolved in the text, without asking whether the folder before it is there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const SFileInfo info = Info(fileSystem, c.path.c_str());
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
  // Old content in the target makes it visible whether a refused load clears the stream.
  out.Write("stale", 5);
  EXPECT_FALSE(fileSystem.LoadFile(out, "late.txt", eFileModeDefault));
  EXPECT_EQ(0u, out.GetSize()) << "a refusal leaves nothing of the last content";
  EXPECT_TRUE(fileSystem.LoadFile(out, "data/base/x.ini", eFileModeDefault));
  EXPECT_EQ(5u, out.GetSize());

  // Without an index the disk is asked, so the same late file loads.
  CWindowsFileSystem withoutIndex(Root(), false);
  EXPECT_TRUE(withoutIndex.LoadFile(out, "late.txt", eFileModeDefault));
}

// Follows one record through its states: marking creates it as stale, the next query reads the
// disk and settles it as absent, and a second mark with a file in place turns it into a plain
// present file with no flags.
TEST_F(FileIndexTest, AMarkedPathIsReadAgainAndRecordedAbsentWhenTheDiskHasNothing) {
  CWindowsFileSystem fileSystem(Root(), true);
  fileSystem.MarkModified("New.txt");
  // The pointer is kept for the whole test. Later queries change this record in place, and the
  // checks below read its new flags through it.
  const SFileIndexEntry* entry = IndexOf(fileSystem).Find(CHashKey::Make("new.txt"));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(static_cast<uint32_t>(eIndexStale), entry->flags);

  EXPECT_FALSE(Info(fileSystem, "new.txt").exists);
  EXPECT_EQ(static_cast<uint32_t>(eIndexAbsent), entry->flags);
  CMemoryStream out;
  EXPECT_FALSE(fileSystem.LoadFile(out, "new.txt", eFileModeDefault));

  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"new.txt", "12345678"));
  // The file was written past the file system, so the test has to report the change itself. The
  // different letter case still reaches the same record.
  fileSystem.MarkModified("new.txt");
  const SFileInfo info = Info(fileSystem, "NEW.TXT");
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(8u, info.size);
  EXPECT_NE(0u, info.lastWriteTime);
  EXPECT_EQ(0u, entry->flags);
}

TEST_F(FileIndexTest, RemovingAndMakingThroughTheFileSystemKeepsTheIndexTrue) {
  CWindowsFileSystem fileSystem(Root(), true);
  CMemoryStream out;
  // The spelling differs from the queries below in case and slash kind, so the removal has to fold
  // its path to the same key to be noticed.
  ASSERT_TRUE(fileSystem.RemoveFile("/Data/Base/X.INI"));
  EXPECT_FALSE(Info(fileSystem, "data/base/x.ini").exists);
  EXPECT_FALSE(fileSystem.LoadFile(out, "data/base/x.ini", eFileModeDefault)) << "refused, not raised";

  // With true the missing parent is made as well, and the index must learn of both folders, not
  // just of the last one.
  fileSystem.MakeDir("Made/Deeper", true);
  EXPECT_TRUE(Info(fileSystem, "made").directory);
  EXPECT_TRUE(Info(fileSystem, "made/deeper").directory);
  fileSystem.MakeDir("Flat", false);
  EXPECT_TRUE(Info(fileSystem, "flat").directory);

  ASSERT_TRUE(fileSystem.RemoveDir("made/deeper"));
  EXPECT_FALSE(Info(fileSystem, "made/deeper").exists);
  EXPECT_TRUE(Info(fileSystem, "made").exists);
  // A failed removal leaves what is there.
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"Made\\kept.txt", "k"));
  fileSystem.MarkModified("made/kept.txt");
  // The folder still holds kept.txt, so the system refuses to remove it, and the index must not
  // record it as gone.
  EXPECT_FALSE(fileSystem.RemoveDir("made"));
  EXPECT_TRUE(Info(fileSystem, "made").directory);
}

TEST_F(FileIndexTest, PathsOutsideTheIndexAreAnsweredByTheDisk) {
  CWindowsFileSystem fileSystem(CUtf8String(m_temp / L"Data"), true);
  // Climbs from Data past the temporary folder and comes back down by that folder's own name,
  // which is the part after the last backslash. The file is thus inside the root, but the path
  // leads above it and has no key.
  const std::string up = "../../" + Testing::Narrow(m_temp.Path().substr(m_temp.Path().rfind(L'\\') + 1));
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {up + "/Data/Base/X.INI", true},
      {up + "/missing", false},
      {"base/*.ini", true},  // a pattern matches as the search matches it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.exists, Info(fileSystem, c.path.c_str()).exists);
  }
}

// A folding that obeyed the locale would damage UTF-8 here: in code page 1252 byte 0xC3 is a
// capital letter whose small form is 0xE3, so the two bytes C3 84 would become E3 84 and name
// something else.
TEST_F(FileIndexTest, TheScanFoldsOnlyAsciiLettersWhateverTheLocale) {
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"\u00C4rger.txt", "a"));  // Ärger.txt
  // Copied into a string, because a later setlocale call may overwrite the text it returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, "German_Germany.1252"));
  CWindowsFileSystem fileSystem(Root(), true);
  const SFileInfo info = Info(fileSystem, "\xC3\x84rger.txt");
  CMemoryStream out;
  const bool loaded = fileSystem.LoadFile(out, "\xC3\x84RGER.TXT", eFileModeDefault);
  // Restored before the checks, so their outcome cannot leave the changed locale to the tests that
  // follow.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(loaded);
  EXPECT_NE(nullptr, IndexOf(fileSystem).Find(CHashKey::Make("\xC3\x84rger.txt")));
}

// Makes a symbolic link on the Unix side, where Wine maps it as a linked
// folder (a link made by CreateSymbolicLinkW is not listed by Wine's search).
// Wine starts a Unix program but cannot wait for it, so the link itself is
// what is waited for.
void RunUnix(std::wstring line) {
  // CreateProcessW may write into the command line it is given, which is why the text comes by
  // value and is passed as a writable buffer. A failed start is not reported here; the callers
  // notice it when the link does not appear or vanish in time.
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
}

// Asks Wine for the Unix name of a path. The function is looked up at run time because it is
// exported by Wine's kernel32 and not by that of Windows, where the result is an empty string.
std::wstring UnixPath(const std::wstring& path) {
  using UnixFileName = char*(CDECL*)(const wchar_t*);
  const auto toUnix = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* unixPath = toUnix ? toUnix(path.c_str()) : nullptr;
  if (!unixPath) return std::wstring();
  // Copied before the buffer is released: the name comes from the process heap and the caller has
  // to free it.
  const std::wstring result = Widen(unixPath);
  ::HeapFree(::GetProcessHeap(), 0, unixPath);
  return result;
}

// Links made on the Unix side, where Wine maps them as linked folders (a link
// made by CreateSymbolicLinkW is not listed by Wine's search). They go before
// the folder does: removing the tree would follow them.
class CUnixLinks {
 public:
  // Removes the links themselves, not what they point to, and waits up to 10 seconds for each to
  // vanish. The elapsed time is an unsigned difference, so it stays right when the tick count
  // wraps to zero.
  ~CUnixLinks() {
    for (const std::wstring& link : m_links) {
      RunUnix(L"/bin/rm -f \"" + UnixPath(link) + L"\"");
      for (const DWORD start = ::GetTickCount(); Testing::FileExists(link) && ::GetTickCount() - start < 10000;)
        ::Sleep(10);
    }
  }

  // Returns false where no Unix path can be had, which is the case outside Wine. Otherwise the
  // result says whether the link appeared.
  bool Make(const std::wstring& link, const char* target) {
    const std::wstring unixPath = UnixPath(link);
    if (unixPath.empty()) return false;
    // Recorded before the command runs, so the destructor also removes a link that turns up after
    // the wait has given up.
    m_links.push_back(link);
    RunUnix(L"/bin/ln -s " + Widen(target) + L" \"" + unixPath + L"\"");
    return Testing::WaitForFile(link);
  }

 private:
  std::vector<std::wstring> m_links;
};

// Links back up the tree (two of them, which once made the scan endless) are
// listed as folders and not entered.
TEST_F(FileIndexTest, TheScanDoesNotEnterLinkedFolders) {
  // A local of the test body, so it is destroyed before the fixture's temporary folder, which is
  // the order the links need.
  CUnixLinks links;
  ASSERT_TRUE(links.Make(m_temp / L"self", "."));
  ASSERT_TRUE(links.Make(m_temp / L"Data\\Loop", ".."));
  // The mask 0x410 keeps the directory bit 0x10 and the reparse-point bit 0x400. Without both, the
  // test would be scanning ordinary folders and prove nothing about links.
  ASSERT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            ::GetFileAttributesW((m_temp / L"self").c_str()) & 0x410);
  CWindowsFileSystem fileSystem(Root(), true);
  // Both links have a key, but nothing is listed below them; a scan that entered "self" would add
  // keys such as "self\data".
  const std::vector<std::string> expected = {"", "data", "data\\base", "data\\base\\x.ini", "data\\loop", "self"};
  EXPECT_EQ(expected, SortedKeys(IndexOf(fileSystem)));
  EXPECT_TRUE(Info(fileSystem, "self").directory);
  EXPECT_TRUE(Info(fileSystem, "Data/Loop").directory);
}

TEST_F(FileIndexTest, WriteAccessMarksThePathAndReadAccessDoesNot) {
  CWindowsFileSystem fileSystem(Root(), true);
  // Grown behind the index's back: a read-only open does not notice.
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"Data\\Base\\X.INI", "[x]\r\nk=v\r\n"));
  fileSystem.OpenStream("data/base/x.ini", eFileModeDefault).reset();
  // The disk now has 10 bytes, but the index still reports the 5 of the scan, since reading marks
  // nothing.
  EXPECT_EQ(5u, Info(fileSystem, "data/base/x.ini").size);

  for (const uint32_t mode : {0x23u, 0x33u}) {  // write alone, read and write
    SCOPED_TRACE(mode);
    // The file length is the mode value itself, 35 bytes and then 51, so each round expects a size
    // the previous record cannot supply.
    ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"Data\\Base\\X.INI", std::string(mode, 'm')));
    fileSystem.OpenStream("Data/Base/X.INI", Mode(mode)).reset();
    EXPECT_EQ(mode, Info(fileSystem, "data/base/x.ini").size);
  }

  // A file made by a write stream is known at once.
  {
    // The block closes the stream before the query, so the three bytes are in the file when its
    // size is read.
    std::unique_ptr<IStream> stream = fileSystem.OpenStream("data/made.bin", eFileCreateAlways | eFileWrite);
    ASSERT_NE(nullptr, stream);
    stream->Write("abc", 3);
  }
  EXPECT_EQ(3u, Info(fileSystem, "data/made.bin").size);
  // Marked even when the open gave nothing, and so read again: still absent.
  EXPECT_EQ(nullptr, fileSystem.OpenStream("absent.bin", Mode(0x10023)));
  EXPECT_FALSE(Info(fileSystem, "absent.bin").exists);
}

TEST_F(FileIndexTest, WithoutTheIndexMarkingDoesNothing) {
  CWindowsFileSystem fileSystem(Root(), false);
  fileSystem.MarkModified("new.txt");
  // Marking creates a record only where there is an index to hold it; here the count stays at
  // zero.
  EXPECT_EQ(0u, IndexOf(fileSystem).GetCount());
  EXPECT_FALSE(Info(fileSystem, "new.txt").exists);
}

TEST_F(FileIndexTest, TheIndexIsRebuiltForANewRootOrWhenSwitchedOn) {
  CWindowsFileSystem fileSystem(Root(), true);
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"later.txt", "l"));
  // The file written just before serves as the probe: as long as it is unknown, no new scan has
  // taken place.
  fileSystem.SetRoot(Root(), true);  // the same root: no new scan
  EXPECT_FALSE(Info(fileSystem, "later.txt").exists);

  CUtf8String withSeparator = Root();
  withSeparator.Append("\\");
  fileSystem.SetRoot(withSeparator, true);  // the same root once stored
  EXPECT_FALSE(Info(fileSystem, "later.txt").exists);

  // The keys are now relative to Data, so the path that began with "data/" no longer names
  // anything.
  fileSystem.SetRoot(CUtf8String(m_temp / L"Data"), true);
  EXPECT_TRUE(Info(fileSystem, "base/x.ini").exists);
  EXPECT_FALSE(Info(fileSystem, "data/base/x.ini").exists);

  fileSystem.SetRoot(Root(), false);
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"latest.txt", "l"));
  // The root has not changed, yet a scan must follow, because nothing was kept up to date while
  // the index was off.
  fileSystem.SetRoot(Root(), true);  // switched on over the same root
  EXPECT_TRUE(Info(fileSystem, "later.txt").exists);
  EXPECT_TRUE(Info(fileSystem, "latest.txt").exists);
}

TEST_F(FileIndexTest, ANonAsciiTreeIsIndexedAndFound) {
  const std::wstring folder = m_temp / L"Spielst\u00E4nde\\\u30C7\u30FC\u30BF";
  ASSERT_TRUE(Testing::MakeFolders(folder));
  ASSERT_TRUE(Testing::WriteFileBytes(folder + L"\\Save.DAT", "sv"));
  CWindowsFileSystem fileSystem(Root(), true);
  // Only the ASCII letters of the name are folded, as in Save.DAT; the UTF-8 bytes of the other
  // letters go into the key unchanged.
  const CHashKey key = CHashKey::Make("spielst\xC3\xA4nde\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\save.dat");
  ASSERT_NE(nullptr, IndexOf(fileSystem).Find(key));
  const SFileInfo info = Info(fileSystem, "SpielSt\xC3\xA4nde/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF/SAVE.dat");
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(2u, info.size);
  EXPECT_TRUE(Info(fileSystem, "spielst\xC3\xA4nde").directory);
}

TEST_F(FileIndexTest, AFileSystemWithoutRootIndexesTheCurrentDirectory) {
  wchar_t previous[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 4, previous);
  // The current directory belongs to the whole process, so it is put back as soon as the keys are
  // copied. Windows also refuses to remove a folder that is some process's current directory, and
  // this one is temporary.
  ASSERT_TRUE(::SetCurrentDirectoryW(m_temp.Path().c_str()));
  CWindowsFileSystem fileSystem("", true);
  const std::vector<std::string> keys = SortedKeys(IndexOf(fileSystem));
  ::SetCurrentDirectoryW(previous);
  const std::vector<std::string> expected = {"", "data", "data\\base", "data\\base\\x.ini"};
  EXPECT_EQ(expected, keys);
}

}  // namespace
}  // namespace CBase
