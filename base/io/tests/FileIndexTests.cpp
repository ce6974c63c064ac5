#include "base/io/FileIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/io/MemoryStream.h"
#include "base/io/Stream.h"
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

bool IsFolderOnDisk(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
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

TEST(FileIndexKey, SpellingsTheSystemReadsAlikeShareOneKey) {
  const struct {
    const char* path;
    const char* key;
    EIndexKey trust;
  } cases[] = {
      {"Data/Base/X.INI", "data\\base\\x.ini", eIndexKeySure},
      {"\\\\Data\\Base\\", "data\\base", eIndexKeySure},
      {"A\\", "a", eIndexKeySure},  // the one trailing separator the path loses
      {"/x", "x", eIndexKeySure},   // either separator leads nowhere
      {"a//b", "a\\b", eIndexKeySure},
      {"./a/./b/.", "a\\b", eIndexKeySure},
      {"a/../b", "b", eIndexKeySure},
      {"a/b/../../c/..", "", eIndexKeySure},
      {"", "", eIndexKeySure},  // the root itself
      {".", "", eIndexKeySure},
      {"f.txt.", "f.txt", eIndexKeySure},  // the system drops trailing dots and spaces
      {"f.txt . .", "f.txt", eIndexKeySure},
      {"f.txt /", "f.txt", eIndexKeySure},
      {"dir./in.txt", "dir\\in.txt", eIndexKeySure},  // and one dot of a folder
      {"a.b.c", "a.b.c", eIndexKeySure},
      {"console.log", "console.log", eIndexKeySure},
      // Another spelling may name what the key names: a miss is no answer.
      {"Spielst\xC3\x84nde/X", "spielst\xC3\x84nde\\x", eIndexKeyPresentOnly},
      {"LONGNA~1.TXT", "longna~1.txt", eIndexKeyPresentOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTextBuffer key;
    key.Append("kept|");
    EXPECT_EQ(c.trust, CWindowsFileSystem::MakeIndexKey(key, c.path));
    EXPECT_EQ(std::string("kept|") + c.key, key.GetText());
  }
}

TEST(FileIndexKey, SpellingsOnlyTheDiskCanAnswerLeaveTheBufferAlone) {
  const struct {
    const char* path;
    EIndexKey trust;
  } cases[] = {
      {"..", eIndexKeyNone},  // above the root
      {"a/../..", eIndexKeyNone},
      {"../x", eIndexKeyNone},
      {"*.ini", eIndexKeyNone},  // patterns
      {"data/x?.ini", eIndexKeyNone},
      {"x<y", eIndexKeyNone},
      {"C:x", eIndexKeyNone},  // a drive, a stream
      {"x.ini:stream", eIndexKeyNone},
      {"a\tb", eIndexKeyNone},
      {"A\\\\", eIndexKeyDiskOnly},  // a trailing separator the system keeps
      {"f.txt//", eIndexKeyDiskOnly},
      {"...", eIndexKeyDiskOnly},  // trailing dots that leave nothing
      {"a/. .", eIndexKeyDiskOnly},
      {"dir../in.txt", eIndexKeyDiskOnly},  // a folder's dots and spaces beyond the one dot
      {"dir /in.txt", eIndexKeyDiskOnly},
      {"nul", eIndexKeyDiskOnly},  // devices
      {"sub/COM1.txt", eIndexKeyDiskOnly},
      {"Aux .dat", eIndexKeyDiskOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTextBuffer key;
    key.Append("kept");
    EXPECT_EQ(c.trust, CWindowsFileSystem::MakeIndexKey(key, c.path));
    EXPECT_STREQ("kept", key.GetText());
  }
}

TEST(FileIndexKey, UnderAVerbatimRootOnlyPathsTheSystemNeedNotNormaliseHaveKeys) {
  const struct {
    const char* path;
    EIndexKey trust;
  } cases[] = {
      {"Data/Base/X.INI", eIndexKeySure},
      {"data/", eIndexKeySure},
      {"/data", eIndexKeySure},
      {"dir/../f.txt", eIndexKeyDiskOnly},
      {"./f.txt", eIndexKeyDiskOnly},
      {"a//b", eIndexKeyDiskOnly},
      {"f.txt.", eIndexKeyDiskOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTextBuffer key;
    EXPECT_EQ(c.trust, CWindowsFileSystem::MakeIndexKey(key, c.path, true));
  }
}

TEST_F(FileIndexTest, TheScanKeysEveryEntryByItsLowerCaseRelativePath) {
  CWindowsFileSystem fileSystem(Root(), true);
  const std::vector<std::string> expected = {"", "data", "data\\base", "data\\base\\x.ini"};
  EXPECT_EQ(expected, SortedKeys(IndexOf(fileSystem)));

  const CFileIndex& index = IndexOf(fileSystem);
  const SFileIndexEntry* file = index.Find(MakeFileIndexKey("data\\base\\x.ini"));
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(0u, file->flags);
  EXPECT_EQ(5u, file->size);
  const SFileIndexEntry* folder = index.Find(MakeFileIndexKey("data\\base"));
  ASSERT_NE(nullptr, folder);
  EXPECT_EQ(static_cast<uint32_t>(eIndexDirectory), folder->flags);
}

TEST_F(FileIndexTest, TheKeysAreTheTextsOfTheProcessPool) {
  CWindowsFileSystem fileSystem(Root(), true);
  const CFileIndex& index = IndexOf(fileSystem);
  const uint32_t slot = index.FindSlot(MakeFileIndexKey("data\\base\\x.ini"));
  ASSERT_TRUE(index.IsUsed(slot));
  EXPECT_EQ(GetStringPool().Intern(MakeFileIndexKey("data\\base\\x.ini")).text, index.GetKey(slot).text);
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

TEST_F(FileIndexTest, AMarkedPathIsReadAgainAndRecordedAbsentWhenTheDiskHasNothing) {
  CWindowsFileSystem fileSystem(Root(), true);
  fileSystem.MarkModified("New.txt");
  const SFileIndexEntry* entry = IndexOf(fileSystem).Find(MakeFileIndexKey("new.txt"));
  ASSERT_NE(nullptr, entry);
  EXPECT_NE(0u, entry->flags & eIndexStale);

  EXPECT_FALSE(Info(fileSystem, "new.txt").exists);
  EXPECT_EQ(static_cast<uint32_t>(eIndexAbsent), entry->flags);
  CMemoryStream out;
  EXPECT_FALSE(fileSystem.LoadFile(out, "new.txt", eFileModeDefault));

  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"new.txt", "12345678"));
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

TEST_F(FileIndexTest, TheScanFoldsOnlyAsciiLettersWhateverTheLocale) {
  ASSERT_TRUE(Testing::WriteFileBytes(m_temp / L"\u00C4rger.txt", "a"));  // Ärger.txt
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, "German_Germany.1252"));
  CWindowsFileSystem fileSystem(Root(), true);
  const SFileInfo info = Info(fileSystem, "\xC3\x84rger.txt");
  CMemoryStream out;
  const bool loaded = fileSystem.LoadFile(out, "\xC3\x84RGER.TXT", eFileModeDefault);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(loaded);
  EXPECT_NE(nullptr, IndexOf(fileSystem).Find(MakeFileIndexKey("\xC3\x84rger.txt")));
}

// Starts a Unix program (ln, mkdir, rm). Wine starts it but cannot wait for
// it, so callers wait for what it makes or takes away.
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
  const CHashKey key = MakeFileIndexKey("spielst\xC3\xA4nde\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\save.dat");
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

// What the disk says of a path, through a file system without the index.
void ExpectSameAsDisk(CWindowsFileSystem& indexed, const std::string& path) {
  SCOPED_TRACE("path " + path);
  CWindowsFileSystem disk(indexed.GetRoot(), false);
  const SFileInfo fromIndex = Info(indexed, path.c_str());
  const SFileInfo fromDisk = Info(disk, path.c_str());
  EXPECT_EQ(fromDisk.exists, fromIndex.exists);
  EXPECT_EQ(fromDisk.directory, fromIndex.directory);
  EXPECT_EQ(fromDisk.size, fromIndex.size);
  EXPECT_EQ(fromDisk.lastWriteTime, fromIndex.lastWriteTime);
}

void WriteThrough(CWindowsFileSystem& fileSystem, const std::string& path, const std::string& bytes) {
  std::unique_ptr<IStream> stream = fileSystem.OpenStream(CUtf8String(path.c_str()), eFileCreateAlways | eFileWrite);
  ASSERT_NE(nullptr, stream) << path;
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST_F(FileIndexTest, AKeyOfAnotherTextUnderTheSameHashIsNeverTakenForIt) {
  // Names whose keys share a hash: of one length, and of two lengths.
  const struct {
    const char* onDisk;
    const char* other;
  } pairs[] = {{"f0000201.dat", "f00a0000.dat"}, {"f000507f.dat", "f00011e22.dat"}};
  for (const auto& pair : pairs) {
    ASSERT_EQ(HashFileIndexKey(pair.onDisk, static_cast<uint32_t>(std::strlen(pair.onDisk))),
              HashFileIndexKey(pair.other, static_cast<uint32_t>(std::strlen(pair.other))))
        << "the hash changed: pick names whose keys share one";
    ASSERT_TRUE(Testing::WriteFileBytes(m_temp / Widen(pair.onDisk), "7 bytes"));
  }
  CWindowsFileSystem fileSystem(Root(), true);
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.other);
    EXPECT_EQ(7u, Info(fileSystem, pair.onDisk).size);
    EXPECT_FALSE(Info(fileSystem, pair.other).exists);
    // Written through the file system, the other gets a record of its own
    // beside the first.
    WriteThrough(fileSystem, pair.other, "three");
    EXPECT_EQ(5u, Info(fileSystem, pair.other).size);
    EXPECT_EQ(5u, Info(fileSystem, pair.other).size) << "the record lost its key when it was read again";
    EXPECT_EQ(7u, Info(fileSystem, pair.onDisk).size);
  }
}

// The last piece of the short 8.3 name the system gives a file.
std::string ShortName(const std::wstring& path) {
  wchar_t shortPath[MAX_PATH * 4] = {};
  const DWORD length = ::GetShortPathNameW(path.c_str(), shortPath, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return std::string();
  const std::wstring text(shortPath, length);
  return Testing::Narrow(text.substr(text.rfind(L'\\') + 1));
}

// f.txt of 7 bytes, dir\in.txt, é.dat and a long name that has a short one.
class FileIndexSpellingTest : public ::testing::Test {
 protected:
  FileIndexSpellingTest() {
    Testing::MakeFolders(m_temp / L"Dir");
    Testing::WriteFileBytes(m_temp / L"f.txt", "1234567");
    Testing::WriteFileBytes(m_temp / L"Dir\\in.txt", "in");
    Testing::WriteFileBytes(m_temp / L"\u00E9.dat", "acute");
    Testing::WriteFileBytes(m_temp / L"Long File Name.txt", "long");
  }

  CUtf8String Root() const { return CUtf8String(m_temp.Path()); }
  std::string RootName() const { return Testing::Narrow(m_temp.Path().substr(m_temp.Path().rfind(L'\\') + 1)); }

  Testing::CScopedTempDir m_temp;
};

// Seen: a doubled trailing separator made the refresh read the asker's
// spelling, find nothing and record f.txt absent while it held 7 bytes.
TEST_F(FileIndexSpellingTest, AQueryWithExtraTrailingSeparatorsLeavesTheFileKnown) {
  CWindowsFileSystem fileSystem(Root(), true);
  WriteThrough(fileSystem, "f.txt", "1234567");
  fileSystem.MakeDir("made", false);
  for (const char* path : {"f.txt//", "f.txt\\\\", "made//", "made\\\\\\"}) ExpectSameAsDisk(fileSystem, path);
  EXPECT_EQ(7u, Info(fileSystem, "f.txt").size);
  EXPECT_TRUE(Info(fileSystem, "f.txt").exists);
  EXPECT_TRUE(Info(fileSystem, "made").directory);

  // Under a verbatim root the system leaves ".." as it stands.
  CWindowsFileSystem verbatim(CUtf8String(("\\\\?\\" + Testing::Narrow(m_temp.Path())).c_str()), true);
  WriteThrough(verbatim, "f.txt", "1234567");
  ExpectSameAsDisk(verbatim, "dir/../f.txt");
  EXPECT_EQ(7u, Info(verbatim, "f.txt").size);
  EXPECT_TRUE(Info(verbatim, "f.txt").exists);
}

// Seen: answered "missing" without asking the disk.
TEST_F(FileIndexSpellingTest, SpellingsTheSystemOpensAreAnsweredAsTheDiskAnswersThem) {
  const std::string shortName = ShortName(m_temp / L"Long File Name.txt");
  ASSERT_NE(std::string::npos, shortName.find('~')) << shortName;
  CWindowsFileSystem fileSystem(Root(), true);
  for (const std::string& path : {std::string("f.txt."), std::string("f.txt "), std::string("DIR./in.txt"),
                                  std::string("\xC3\x89.dat"), shortName}) {
    ExpectSameAsDisk(fileSystem, path);
    EXPECT_TRUE(Info(fileSystem, path.c_str()).exists) << path;
  }
  for (const char* path : {"nul", "f.txt..\\", "dir../in.txt", "dir /in.txt", "...", "\xC3\x89.DAT"})
    ExpectSameAsDisk(fileSystem, path);
}

// Seen: a change through a spelling the system folds left the record of the
// real name as it was.
TEST_F(FileIndexSpellingTest, ChangesThroughAnySpellingKeepTheRecordOfTheRealName) {
  const std::string shortName = ShortName(m_temp / L"Long File Name.txt");
  ASSERT_FALSE(shortName.empty());
  const struct {
    std::string spelling;
    std::string name;
  } cases[] = {
      {"f.txt.", "f.txt"},
      {"F.TXT ", "f.txt"},
      {"\xC3\x89.dat", "\xC3\xA9.dat"},  // É.dat for é.dat
      {shortName, "long file name.txt"},
      {"dir/../f.txt", "f.txt"},
      {"../" + RootName() + "/f.txt", "f.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    CWindowsFileSystem fileSystem(Root(), true);
    ASSERT_TRUE(Info(fileSystem, c.name.c_str()).exists);
    WriteThrough(fileSystem, c.spelling, "abc");
    EXPECT_EQ(3u, Info(fileSystem, c.name.c_str()).size);
    ExpectSameAsDisk(fileSystem, c.name);

    EXPECT_TRUE(fileSystem.RemoveFile(CUtf8String(c.spelling.c_str())));
    EXPECT_FALSE(Info(fileSystem, c.name.c_str()).exists);
    ExpectSameAsDisk(fileSystem, c.spelling);

    WriteThrough(fileSystem, c.spelling, "again");  // a short name now makes a file of that name
    ExpectSameAsDisk(fileSystem, c.name);
    ExpectSameAsDisk(fileSystem, c.spelling);
    ExpectSameAsDisk(fileSystem, "");
  }

  CWindowsFileSystem fileSystem(Root(), true);
  for (const char* spelling : {"NewDir.", "newdir ", "dir/../NEWDIR", "Dir/./../newdir/"}) {
    SCOPED_TRACE(spelling);
    fileSystem.MakeDir(spelling, false);
    EXPECT_TRUE(Info(fileSystem, "newdir").directory);
    EXPECT_TRUE(fileSystem.RemoveDir(spelling));
    EXPECT_FALSE(Info(fileSystem, "newdir").exists);
    fileSystem.MakeDir(CUtf8String((std::string(spelling) + "/Inner.").c_str()), true);
    EXPECT_TRUE(Info(fileSystem, "newdir/inner").directory);
    ASSERT_TRUE(fileSystem.RemoveDir("newdir/inner"));
    ASSERT_TRUE(fileSystem.RemoveDir("newdir"));
  }
}

// Seen: nothing below a linked folder was visible. Wine makes no junction
// (FSCTL_SET_REPARSE_POINT fails with ERROR_NOT_SUPPORTED, and
// CreateSymbolicLinkW reports success but makes nothing): a Unix symbolic
// link to a folder outside the root is what Wine shows as a linked folder.
TEST_F(FileIndexTest, EverythingBelowALinkedFolderIsAnsweredByTheDisk) {
  Testing::CScopedTempDir elsewhere;
  Testing::MakeFolders(elsewhere / L"Sub");
  ASSERT_TRUE(Testing::WriteFileBytes(elsewhere / L"big.pak", "12345678"));
  CUnixLinks links;
  ASSERT_TRUE(links.Make(m_temp / L"Linked", Testing::Narrow(UnixPath(elsewhere.Path())).c_str()));
  CWindowsFileSystem fileSystem(Root(), true);
  EXPECT_EQ(nullptr, IndexOf(fileSystem).Find(MakeFileIndexKey("linked\\big.pak"))) << "the scan entered the link";

  EXPECT_TRUE(Info(fileSystem, "linked").directory);
  const SFileInfo big = Info(fileSystem, "linked/big.pak");
  EXPECT_TRUE(big.exists);
  EXPECT_EQ(8u, big.size);
  CMemoryStream out;
  EXPECT_TRUE(fileSystem.LoadFile(out, "Linked/Big.pak", eFileModeDefault));
  EXPECT_EQ(8u, out.GetSize());

  // Changes below it, through the file system or behind its back.
  WriteThrough(fileSystem, "linked/sub/new.pak", "new");
  EXPECT_EQ(3u, Info(fileSystem, "linked/sub/new.pak").size);
  ASSERT_TRUE(Testing::WriteFileBytes(elsewhere / L"late.pak", "late"));
  EXPECT_TRUE(Info(fileSystem, "linked/late.pak").exists);
  EXPECT_TRUE(fileSystem.RemoveFile("linked/big.pak"));
  EXPECT_FALSE(Info(fileSystem, "linked/big.pak").exists);
  for (const char* path : {"linked/sub", "linked/sub/new.pak", "linked/missing", "LINKED/Late.pak"}) ExpectSameAsDisk(fileSystem, path);
}

// Seen: 500 nested folders ended the process with a stack overflow. The
// chain is made and removed on the Unix side: through Win32 calls, each of
// which Wine resolves level by level, that alone took most of a minute.
TEST_F(FileIndexTest, AThousandNestedFoldersAreIndexedAndTheDeepestFileFound) {
  constexpr int kDepth = 1000;
  std::wstring folder = m_temp.Path();
  std::wstring unixFolder = UnixPath(m_temp.Path());
  std::string relative;
  for (int level = 0; level < kDepth; ++level) {
    folder += L"\\n";
    unixFolder += L"/n";
    relative += "n/";
  }
  RunUnix(L"/bin/mkdir -p \"" + unixFolder + L"\"");
  ASSERT_TRUE(Testing::WaitForFile(folder, 30000));
  ASSERT_TRUE(Testing::WriteFileBytes(folder + L"\\deep.txt", "deep"));
  {
    CWindowsFileSystem fileSystem(Root(), true);
    const SFileInfo info = Info(fileSystem, (relative + "DEEP.txt").c_str());
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(4u, info.size);
    CTextBuffer key;
    ASSERT_TRUE(CWindowsFileSystem::MakeIndexKey(key, CUtf8String((relative + "deep.txt").c_str())));
    EXPECT_NE(nullptr, IndexOf(fileSystem).Find(MakeFileIndexKey(key.GetText())));
  }
  // The temporary folder's removal recurses a level at a time.
  RunUnix(L"/bin/rm -rf \"" + UnixPath(m_temp / L"n") + L"\"");
  for (const DWORD start = ::GetTickCount(); Testing::FileExists(m_temp / L"n") && ::GetTickCount() - start < 30000;)
    ::Sleep(10);
}

// Seen: RemoveDir took the root itself away.
TEST_F(FileIndexTest, RemoveDirRefusesTheRootThroughAnySpelling) {
  // An empty root, which Windows would remove.
  const std::wstring empty = m_temp / L"Empty";
  for (const bool useIndex : {false, true}) {
    SCOPED_TRACE(useIndex);
    for (const char* path : {".", "sub/..", "/", "\\", "./", "sub/../.", "Sub\\..\\", " ", "...", "sub//..//"}) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(Testing::MakeFolders(empty));
      CWindowsFileSystem fileSystem(CUtf8String(empty), useIndex);
      EXPECT_FALSE(fileSystem.RemoveDir(path));
      EXPECT_TRUE(IsFolderOnDisk(empty));
    }
  }
  Testing::MakeFolders(m_temp / L"Sub");
  CWindowsFileSystem fileSystem(Root(), true);
  EXPECT_TRUE(fileSystem.RemoveDir("Empty"));
  EXPECT_TRUE(fileSystem.RemoveDir("sub/../sub"));
  EXPECT_FALSE(Info(fileSystem, "sub").exists);

  // Without a root, the current folder is the root.
  wchar_t previous[MAX_PATH * 4] = {};
  ::GetCurrentDirectoryW(MAX_PATH * 4, previous);
  ASSERT_TRUE(::SetCurrentDirectoryW(m_temp.Path().c_str()));
  CWindowsFileSystem rootless;
  const bool removed = rootless.RemoveDir(".");
  ::SetCurrentDirectoryW(previous);
  EXPECT_FALSE(removed);
}

}  // namespace
}  // namespace CBase
