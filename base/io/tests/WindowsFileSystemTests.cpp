/*
 * Checks CWindowsFileSystem in two groups. The WindowsFileSystemPaths tests treat roots and paths
 * as text and compare how they are joined, cut and normalised, so the folders they name need not
 * exist. The WindowsFileSystemTest tests put real files below a temporary root and compare what
 * the file system returns or does with direct looks at the disk. Where written data matters, the
 * stream sits in an inner block, because buffered bytes are sure to be in the file only once the
 * stream is destroyed. Table rows run in order on the same folder, so a row can meet what an
 * earlier one left behind.
 */
#include "base/io/WindowsFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/io/BufferedStream.h"
#include "base/io/Exception.h"
#include "base/io/MemoryStream.h"
#include "base/io/WindowsFileStream.h"
#include "base/io/tests/IoTestSupport.h"
#include "testing/TestSupport.h"

namespace CBase {
namespace {

using Testing::Narrow;
using Testing::ReadFileBytes;
using Testing::Widen;

// Lets a table hold raw bit patterns, including ones that no named flags spell out.
EFileMode Mode(uint32_t bits) { return static_cast<EFileMode>(bits); }

// Copies by length and not up to the first zero byte, so a stray zero inside a name would show in
// a comparison.
std::string Text(const CUtf8String& text) { return std::string(text.GetText(), text.GetLength()); }

// INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them. Without the first test a
// missing path would count as a folder.
bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes a folder the current directory for one test.
class CCurrentDirectory {
 public:
  // The current directory belongs to the whole process, so the old one is kept for the destructor.
  // Windows also refuses to remove a folder that is a process's current directory. An object local
  // to the test body is gone before the fixture removes its temporary folder, so the order works
  // out.
  explicit CCurrentDirectory(const std::wstring& path) {
    wchar_t previous[MAX_PATH * 4] = {};
    ::GetCurrentDirectoryW(MAX_PATH * 4, previous);
    m_previous = previous;
    ::SetCurrentDirectoryW(path.c_str());
  }
  ~CCurrentDirectory() { ::SetCurrentDirectoryW(m_previous.c_str()); }

 private:
  std::wstring m_previous;
};

// A file system rooted in a fresh temporary folder.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  WindowsFileSystemTest() : m_fileSystem(CUtf8String(m_temp.Path()), false) {}

  // The path on the disk, with backslashes.
  std::wstring Disk(const std::string& relative) const {
    // Accepts both kinds of slash and UTF-8 names, so tests can write paths as a caller would and
    // still compare with the backslash form the file system produces.
    std::wstring path = m_temp / Widen(relative);
    for (wchar_t& character : path) {
      if (character == L'/') character = L'\\';
    }
    return path;
  }
  // Writes the file, making its folders first.
  void Write(const std::string& relative, const std::string& bytes) {
    const std::wstring path = Disk(relative);
    // The separators are backslashes by now, so cutting at the last one gives the parent folder.
    // For a name without a folder that is the temporary root itself.
    Testing::MakeFolders(path.substr(0, path.find_last_of(L'\\')));
    // A fatal assertion leaves only this helper. The calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(Testing::WriteFileBytes(path, bytes)) << relative;
  }
  void Folder(const std::string& relative) { ASSERT_TRUE(Testing::MakeFolders(Disk(relative))) << relative; }

  // Has to be declared before m_fileSystem: members are constructed in this order, and the file
  // system's root is taken from this path.
  Testing::CScopedTempDir m_temp;
  CWindowsFileSystem m_fileSystem;
};

TEST(WindowsFileSystemPaths, RootIsKeptWithBackslashesAndWithoutTrailingSeparator) {
  // Slashes become backslashes, then one trailing separator goes, unless the root would stop being
  // a root. "C:" without its separator means the current folder of that drive, not its top.
  const struct {
    const char* root;
    const char* stored;
  } cases[] = {
      {"C:\\Game\\", "C:\\Game"},
      {"C:/Game/", "C:\\Game"},
      {"C:\\Game\\\\", "C:\\Game\\"},  // only one separator goes
      {"", ""},
      // A root of its own stays that root, never the current folder.
      {"\\", "\\"},
      {"/", "\\"},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    CWindowsFileSystem fileSystem;
    fileSystem.SetRoot(c.root, false);
    EXPECT_STREQ(c.stored, fileSystem.GetRoot().GetText());
  }
}

TEST(WindowsFileSystemPaths, ResolvePathJoinsRootAndPathWithBackslashes) {
  const struct {
    const char* root;
    const char* path;
    const char* resolved;
  } cases[] = {
      {"C:\\Game\\", "a/b/", "C:\\Game\\a\\b"},
      {"C:\\Game", "data/base/x.ini", "C:\\Game\\data\\base\\x.ini"},
      {"C:\\Game", "/x", "C:\\Game\\x"},  // below the root all the same
      {"C:\\Game", "", "C:\\Game"},
      {"C:\\Game\\\\", "x", "C:\\Game\\x"},
      {"", "Data/Base/x.ini", "Data\\Base\\x.ini"},
      {"", "a\\\\", "a\\"},  // one trailing separator goes
      {"", "/x", "\\x"},  // without a root, as written
      {"", "\\\\srv\\share\\d", "\\\\srv\\share\\d"},
      {"\\", "a/b", "\\a\\b"},  // no "\\\\a": that would name a server
      {"\\", "\\a", "\\a"},
      {"\\", "", "\\"},
      {"C:\\", "a", "C:\\a"},
      {"C:\\", "", "C:\\"},
      {"C:\\", "/", "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.path);
    CWindowsFileSystem fileSystem(c.root, false);
    EXPECT_STREQ(c.resolved, fileSystem.ResolvePath(CUtf8String(c.path)).GetText());
  }
}

TEST(WindowsFileSystemPaths, GetFullPathAddsOneSeparatorAndDropsATrailingOne) {
  // The drive root is the special row: it keeps its separator when stored, so joining "data" must
  // not add a second one.
  const struct {
    const char* root;
    const char* path;
    const char* full;
  } cases[] = {
      {"C:\\Game", "data/x.ini", "C:\\Game\\data\\x.ini"},
      {"C:\\Game", "data/", "C:\\Game\\data"},
      {"", "data/x.ini", "data\\x.ini"},
      {"C:\\", "data", "C:\\data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CWindowsFileSystem fileSystem(c.root, false);
    EXPECT_STREQ(c.full, fileSystem.GetFullPath(CUtf8String(c.path)).GetText());
  }
}

TEST(WindowsFileSystemPaths, MakeRelativeCutsTheRootIgnoringCaseAndSlashKind) {
  const struct {
    const char* root;
    const char* path;
    bool result;
    const char* after;
  } cases[] = {
      {"C:\\Game", "c:\\game\\x", true, "\\x"},
      {"C:\\Game", "C:\\Game\\Data\\x.ini", true, "\\Data\\x.ini"},
      {"C:\\Game", "C:\\GAME", true, ""},
      {"C:\\Game", "C:\\Other\\x", false, "C:\\Other\\x"},
      {"C:\\Game", "C:\\Gamex\\y", false, "C:\\Gamex\\y"},  // not below the root, though it starts with its text
      {"C:\\Game", "C:\\Ga", false, "C:\\Ga"},
      {"C:\\Game", "C:/Game/Data/x.ini", true, "/Data/x.ini"},  // the caller's separators stay
      {"C:/Game/", "c:/game/x", true, "/x"},
      {"C:\\Game\\\\", "C:\\Game\\x", true, "\\x"},  // stored with its separator
      {"C:\\Game\\\\", "C:\\Gamex", false, "C:\\Gamex"},
      {"C:\\", "c:\\Games\\x", true, "\\Games\\x"},
      {"C:\\", "D:\\Games", false, "D:\\Games"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.path);
    CWindowsFileSystem fileSystem(c.root, false);
    // MakeRelative edits its argument in place, so each row gets a new string. When it returns
    // false, the text has to come back unchanged.
    CUtf8String path(c.path);
    EXPECT_EQ(c.result, fileSystem.MakeRelative(path));
    EXPECT_STREQ(c.after, path.GetText());
  }
  // Without a root any path counts as relative and is left as it is, even one that names a drive.
  CWindowsFileSystem noRoot;
  CUtf8String path("D:\\any\\where");
  EXPECT_TRUE(noRoot.MakeRelative(path));
  EXPECT_STREQ("D:\\any\\where", path.GetText());
}

TEST_F(WindowsFileSystemTest, OpenStreamReturnsTheStreamKindOfEachModeFamily) {
  Write("x.ini", "content");
  // A buffer serves one direction, so a stream open for both is handed out bare. The 0x40 bit
  // takes the buffer away from a reading stream, as in 0x53, but not from a writing one, as in
  // 0x63. A mode with no access bits falls to the write buffer.
  const struct {
    uint32_t mode;
    const char* path;
    const char* kind;  // "read": read buffer, "write": write buffer, "bare": the Win32 stream itself
  } cases[] = {
      {0xFFFFFFFFu, "x.ini", "read"},  // the default: open existing, read, share read
      {0x113, "x.ini", "read"},
      {0x10113, "x.ini", "read"},
      {0x53, "x.ini", "bare"},   // read, unbuffered
      {0x33, "x.ini", "bare"},   // read and write
      {0x73, "x.ini", "bare"},   // read and write, unbuffered
      {0x63, "x.ini", "write"},  // unbuffered counts for reading only
      {0x23, "x.ini", "write"},
      {0x22, "new.bin", "write"},
      {0x04, "x.ini", "write"},  // no access bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Destroyed at the end of each row. A handle still open for writing would get in the way of
    // the next open of x.ini.
    std::unique_ptr<IStream> stream = m_fileSystem.OpenStream(CUtf8String(c.path), Mode(c.mode));
    ASSERT_NE(nullptr, stream);
    const std::string kind = c.kind;
    if (kind == "bare") {
      EXPECT_NE(nullptr, dynamic_cast<CWindowsFileStream*>(stream.get()));
    } else {
      auto* buffered = dynamic_cast<CBufferedStream*>(stream.get());
      ASSERT_NE(nullptr, buffered);
      EXPECT_EQ(kind == "read", buffered->IsReading());
    }
    // Buffered or bare, the stream's name is the full path with backslashes and not the relative
    // path that was passed in.
    EXPECT_STREQ(Narrow(Disk(c.path)).c_str(), stream->GetName().GetText());
  }
}

TEST_F(WindowsFileSystemTest, AReadStreamDeliversTheFile) {
  Write("data/x.ini", "[GameUpdate]\r\n");
  std::unique_ptr<IStream> stream = m_fileSystem.OpenStream("data/x.ini", Mode(0x10113));
  ASSERT_NE(nullptr, stream);
  char bytes[32] = {};
  // "[GameUpdate]" is 12 bytes and the line ending 2, so 14 shows that line endings are not
  // translated. The request exceeds the file, hence eReadPartial, and the zeroed rest of the
  // buffer ends the string for the next comparison.
  EXPECT_EQ(14u, stream->Read(bytes, sizeof bytes, eReadPartial));
  EXPECT_STREQ("[GameUpdate]\r\n", bytes);
}

TEST_F(WindowsFileSystemTest, AWriteStreamHoldsAMebibyteBeforeTheFileSeesIt) {
  // One byte short of the 0x100000 the buffer holds, so writing the block does not fill it and the
  // file stays empty until the stream is destroyed.
  const std::string block(0x100000 - 1, 'w');
  {
    std::unique_ptr<IStream> stream = m_fileSystem.OpenStream("out.bin", Mode(0x121));
    ASSERT_NE(nullptr, stream);
    stream->Write(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(0u, ReadFileBytes(Disk("out.bin")).size());
  }
  EXPECT_EQ(block.size(), ReadFileBytes(Disk("out.bin")).size());
}

TEST_F(WindowsFileSystemTest, AModeWithoutCreationKindRaisesAGenericError) {
  Write("x.ini", "content");
  // The bare stream treats a missing creation kind as open existing, but the file system refuses
  // it even though x.ini is there. The second mode adds the may-not-exist bit, which changes
  // nothing.
  for (const uint32_t mode : {0x10u, 0x10110u}) {
    SCOPED_TRACE(mode);
    try {
      m_fileSystem.OpenStream("x.ini", Mode(mode));
      FAIL() << "no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(eFileErrorGeneric, e.GetKind());
      // The message carries the path as the caller gave it, not the resolved one that a NotFound
      // error names.
      EXPECT_STREQ("A file error occurred (\"x.ini\")!", e.GetMessageText().GetText());
    }
    // LoadFile has to refuse the same modes, although it reads whatever access bits it is given.
    CMemoryStream out;
    EXPECT_THROW(m_fileSystem.LoadFile(out, "x.ini", Mode(mode)), CFileException);
  }
}

TEST_F(WindowsFileSystemTest, AMissingFileIsNullWithMayNotExistAndRaisesWithout) {
  // The stream's Open answers this case with false; OpenStream hands it on as a null pointer, so
  // callers using the may-not-exist bit have to test the result.
  EXPECT_EQ(nullptr, m_fileSystem.OpenStream("Data\\Base\\x.ini", Mode(0x10113)));
  try {
    m_fileSystem.OpenStream("Data\\Base\\x.ini", Mode(0x113));
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(eFileErrorNotFound, e.GetKind());
    // Here the exception names the full resolved path, root included.
    EXPECT_STREQ(Narrow(Disk("Data\\Base\\x.ini")).c_str(), e.GetFileName().GetText());
  }
}

TEST_F(WindowsFileSystemTest, WithoutRootPathsAreRelativeToTheCurrentDirectory) {
  // Without a root, relative paths go to Windows as they are and depend on this directory, so the
  // object has to live through the whole test.
  const CCurrentDirectory current(m_temp.Path());
  CWindowsFileSystem fileSystem;
  EXPECT_EQ(nullptr, fileSystem.OpenStream("Data\\Base\\x.ini", Mode(0x10113)));
  Write("Data/Base/x.ini", "abc");
  std::unique_ptr<IStream> stream = fileSystem.OpenStream("Data\\Base\\x.ini", Mode(0x10113));
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(3u, stream->GetSize());
  // With no root to put in front, the stream's name stays relative as well.
  EXPECT_STREQ("Data\\Base\\x.ini", stream->GetName().GetText());
  stream.reset();

  Write("x.txt", "gone");
  EXPECT_TRUE(fileSystem.RemoveFile("x.txt"));
  EXPECT_FALSE(Testing::FileExists(Disk("x.txt")));
}

TEST_F(WindowsFileSystemTest, AppendWritesAfterTheOldContent) {
  Write("log.txt", "old;");
  {
    // Opening a bare stream with append leaves its position at 0, so OpenStream has to move to the
    // end before it adds the buffer. Otherwise "new" would overwrite the start of "old;" and leave
    // "new;".
    std::unique_ptr<IStream> stream = m_fileSystem.OpenStream("log.txt", eFileAppend | eFileWrite);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(0u, stream->GetPosition());  // the buffer counts from where it started
    stream->Write("new", 3);
  }
  EXPECT_EQ("old;new", ReadFileBytes(Disk("log.txt")));
  {
    // Append also creates a missing file, since it opens like open always.
    std::unique_ptr<IStream> stream = m_fileSystem.OpenStream("fresh.txt", eFileAppend | eFileWrite);
    ASSERT_NE(nullptr, stream);
    stream->Write("first", 5);
  }
  EXPECT_EQ("first", ReadFileBytes(Disk("fresh.txt")));
}

TEST_F(WindowsFileSystemTest, LoadFileReadsTheWholeFileIntoAnExactBlock) {
  std::string content;
  // The cast keeps the low byte of i * 7, and over 3000 steps all 256 byte values occur. A read
  // that stops at a zero or translates line endings would change the content.
  for (int i = 0; i < 3000; ++i) content += static_cast<char>(i * 7);
  Write("data/blob.bin", content);
  CMemoryStream out;
  EXPECT_TRUE(m_fileSystem.LoadFile(out, "data/blob.bin", eFileModeDefault));
  ASSERT_EQ(content.size(), out.GetSize());
  // The block is exactly as large as the file, with no spare room from growing in steps.
  EXPECT_EQ(content.size(), out.GetCapacity());
  // The position is at the start after loading, so the caller can read without seeking first.
  EXPECT_EQ(0u, out.GetPosition());
  EXPECT_EQ(content, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  EXPECT_STREQ(Narrow(Disk("data\\blob.bin")).c_str(), out.GetName().GetText());
  // Write-only and other bits of the caller's mode do not matter.
  CMemoryStream again;
  EXPECT_TRUE(m_fileSystem.LoadFile(again, "data/blob.bin", Mode(0x7023)));
  EXPECT_EQ(content.size(), again.GetSize());
}

TEST_F(WindowsFileSystemTest, LoadFileOfAMissingFileRaisesOrGivesFalseWithMayNotExist) {
  CMemoryStream out;
  // The old bytes show that LoadFile empties its target even when it fails, by raising here and by
  // returning false below. A caller cannot take earlier content for the file's.
  out.Write("stale", 5);
  try {
    m_fileSystem.LoadFile(out, "missing.bin", eFileModeDefault);
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(eFileErrorNotFound, e.GetKind());
  }
  EXPECT_EQ(0u, out.GetSize());
  out.Write("stale", 5);
  EXPECT_FALSE(m_fileSystem.LoadFile(out, "missing.bin", Mode(0x10113)));
  EXPECT_EQ(0u, out.GetSize());
}

TEST_F(WindowsFileSystemTest, OpenHandleReadsFromTheOffsetAndReportsTheWholeSize) {
  Write("h.bin", "0123456789");
  // The offset moves where reading starts but not the reported size. An offset equal to the size
  // of 10 is accepted and reads nothing, while 11 lies outside and is refused.
  const struct {
    uint32_t offset;
    bool opens;
    const char* rest;
  } cases[] = {{0, true, "0123456789"}, {4, true, "456789"}, {10, true, ""}, {11, false, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    void* handle = nullptr;
    // 77 is a value the call has to replace: by 10 when it succeeds, by 0 when it refuses.
    uint32_t size = 77;
    ASSERT_EQ(c.opens, m_fileSystem.OpenHandle(handle, size, "h.bin", c.offset));
    if (!c.opens) {
      // Failure is marked by INVALID_HANDLE_VALUE and not by null, so callers must not test the
      // handle against null. There is nothing to close in this case.
      EXPECT_EQ(INVALID_HANDLE_VALUE, handle);
      EXPECT_EQ(0u, size);
      continue;
    }
    EXPECT_EQ(10u, size);
    char bytes[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(::ReadFile(handle, bytes, sizeof bytes, &read, nullptr));
    EXPECT_STREQ(c.rest, bytes);
    // The handle belongs to the caller after a successful open and has to be given back, or h.bin
    // would stay open.
    EXPECT_TRUE(m_fileSystem.CloseFileHandle(handle));
  }
  void* handle = nullptr;
  uint32_t size = 0;
  // An empty path would resolve to the root folder itself, so it is refused instead of being
  // opened.
  EXPECT_FALSE(m_fileSystem.OpenHandle(handle, size, "", 0));
  EXPECT_FALSE(m_fileSystem.OpenHandle(handle, size, "missing.bin", 0));
  EXPECT_EQ(INVALID_HANDLE_VALUE, handle);
}

TEST_F(WindowsFileSystemTest, GetFileInfoAgreesWithTheSystem) {
  Write("data/info.txt", std::string(1234, 'i'));
  // Read directly from the system, so the comparison does not depend on the code under test.
  const uint64_t systemTime = IoTest::LastWriteTimeOnDisk(Disk("data\\info.txt"));
  ASSERT_NE(0u, systemTime);

  SFileInfo info;
  m_fileSystem.GetFileInfo(info, "data/info.txt", Mode(0));
  EXPECT_TRUE(info.exists);
  EXPECT_FALSE(info.directory);
  EXPECT_EQ(1234u, info.size);
  EXPECT_EQ(systemTime, info.lastWriteTime);

  // The trailing separator has to go before the lookup, because FindFirstFileW fails on a path
  // that ends in one.
  m_fileSystem.GetFileInfo(info, "data/", Mode(0));
  EXPECT_TRUE(info.exists);
  EXPECT_TRUE(info.directory);
  EXPECT_TRUE(m_fileSystem.IsDirectory("data", Mode(0)));
  EXPECT_FALSE(m_fileSystem.IsDirectory("data/info.txt", Mode(0)));

  m_fileSystem.GetFileInfo(info, "data/*.txt", Mode(0));  // wildcards reach the search
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(1234u, info.size);

  // info still holds the size and time found by the wildcard lookup, so the zeros below show that
  // a failed lookup clears every field.
  m_fileSystem.GetFileInfo(info, "data/missing.txt", Mode(0));
  EXPECT_FALSE(info.exists);
  EXPECT_FALSE(info.directory);
  EXPECT_EQ(0u, info.size);
  EXPECT_EQ(0u, info.lastWriteTime);
}

TEST_F(WindowsFileSystemTest, GetRootOfDirectoryGivesTheRootForAFolderOnly) {
  Folder("sub");
  Write("file.txt", "f");
  CUtf8String out("old");
  // For a folder the answer is the file system's own root, not the path of "sub". It replaces
  // "old", and the next call then has to clear it again for a plain file.
  m_fileSystem.GetRootOfDirectory(out, "sub", 0);
  EXPECT_STREQ(m_fileSystem.GetRoot().GetText(), out.GetText());
  m_fileSystem.GetRootOfDirectory(out, "file.txt", 0);
  EXPECT_TRUE(out.IsEmpty());
  m_fileSystem.GetRootOfDirectory(out, "missing", 0);
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(WindowsFileSystemTest, RootIsDirectoryOnlyForAnExistingFolder) {
  EXPECT_TRUE(m_fileSystem.RootIsDirectory());
  Write("file.txt", "f");
  // An empty root is no folder, even though relative paths work without one. The drive roots need
  // care because FindFirstFileW does not find a root directory.
  const struct {
    std::string root;
    bool folder;
  } cases[] = {{Narrow(Disk("file.txt")), false}, {Narrow(Disk("missing")), false}, {"", false},
               {"C:\\", true}, {"C:/", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    CWindowsFileSystem fileSystem(CUtf8String(c.root.c_str()), false);
    EXPECT_EQ(c.folder, fileSystem.RootIsDirectory());
  }
}

TEST_F(WindowsFileSystemTest, ListDirectoryGivesNamesInByteOrderFilteredByFlags) {
  Write("list/a", "");
  Write("list/B", "");
  Folder("list/c");
  Write("list/c/inner", "");
  // Names are ordered by byte value, so "B" (0x42) comes before "a" (0x61), where an order that
  // ignores case would put it between "a" and "c". The file "inner" must be absent, since a
  // listing does not go down into folders, and so must the entries "." and "..".
  const struct {
    uint32_t flags;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"B", "a", "c"}},
      {eListNoDirectories, {"B", "a"}},
      {eListNoFiles, {"c"}},
      {eListNoDirectories | eListNoFiles, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    for (const char* directory : {"list", "list/", "list\\"}) {
      SCOPED_TRACE(directory);
      // Made anew for each spelling because ListDirectory adds to the set; a shared one would hide
      // a spelling that lists nothing.
      CFileNameSet names;
      m_fileSystem.ListDirectory(names, directory, c.flags);
      std::vector<std::string> listed;
      for (const CUtf8String& name : names) listed.push_back(Text(name));
      EXPECT_EQ(c.names, listed);
    }
  }
}

TEST_F(WindowsFileSystemTest, ListDirectoryAddsToWhatTheSetHeld) {
  Write("list/a", "");
  CFileNameSet names;
  // "a" is also in the folder, so after listing the set still holds two names, and "zz" shows that
  // earlier entries survive.
  names.insert(CUtf8String("a"));
  names.insert(CUtf8String("zz"));
  m_fileSystem.ListDirectory(names, "list", 0);
  EXPECT_EQ(2u, names.size());
  // The root holds the folder "list", so taking the empty path for the root would add a third
  // name. Like a missing folder, it adds nothing and raises nothing.
  m_fileSystem.ListDirectory(names, "", 0);
  m_fileSystem.ListDirectory(names, "missing", 0);
  EXPECT_EQ(2u, names.size());
}

TEST_F(WindowsFileSystemTest, MakeDirRecursiveCreatesEveryMissingLevel) {
  // The first level exists already, so creation has to step over it and go on to b and c.
  Folder("a");
  m_fileSystem.MakeDir("a/b/c", true);
  EXPECT_TRUE(IsFolder(Disk("a\\b")));
  EXPECT_TRUE(IsFolder(Disk("a\\b\\c")));
  // The path splits into an empty piece, "x", another empty piece, " y " and "z", which leaves
  // x\y\z.
  m_fileSystem.MakeDir("\\x\\\\ y /z", true);  // empty pieces dropped, pieces trimmed
  EXPECT_TRUE(IsFolder(Disk("x\\y\\z")));

  // The order counts: the first call fails for want of "p", the second makes it, and the third
  // then repeats the first and succeeds.
  m_fileSystem.MakeDir("p/q", false);  // without its parent nothing can be made
  EXPECT_FALSE(IsFolder(Disk("p")));
  m_fileSystem.MakeDir("p", false);
  EXPECT_TRUE(IsFolder(Disk("p")));
  m_fileSystem.MakeDir("p/q", false);
  EXPECT_TRUE(IsFolder(Disk("p\\q")));
}

// Without a root a path starts where it says: at the drive's root, at a
// drive, or at a network (here the extended form) name.
TEST_F(WindowsFileSystemTest, MakeDirWithoutRootCreatesExactlyWhereThePathPoints) {
  const CCurrentDirectory current(m_temp.Path());
  const std::string full = Narrow(m_temp.Path());
  // The rows below cut the text at fixed places: from index 2 to drop the drive, from index 3 to
  // drop its separator too. That holds only for a path that starts with a letter and a colon.
  ASSERT_EQ(':', full[1]);
  const struct {
    std::string path;
    const char* made;
  } cases[] = {
      {full.substr(2) + "\\rooted\\a", "rooted\\a"},  // "\\..." from the drive's root
      {full + "/drive/a", "drive\\a"},
      {"\\\\?\\" + full + "\\unc\\a", "unc\\a"},
      {"plain/a", "plain\\a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The recursive pass runs first and only its last folder is removed afterwards, so the plain
    // pass finds the upper levels in place and has to make the last one itself.
    for (const bool recursive : {true, false}) {
      CWindowsFileSystem fileSystem;
      if (!recursive) {
        // The rows mix both separators, so the parent ends at whichever comes last.
        const std::string parent = c.path.substr(0, c.path.find_last_of("\\/"));
        fileSystem.MakeDir(CUtf8String(parent.c_str()), false);
      }
      fileSystem.MakeDir(CUtf8String(c.path.c_str()), recursive);
      EXPECT_TRUE(IsFolder(Disk(c.made))) << recursive;
      ::RemoveDirectoryW(Disk(c.made).c_str());
    }
  }
  // If the row from the drive's root had been taken as relative to the current directory, the
  // whole temporary path would have been repeated beneath itself. This looks for that copy.
  EXPECT_FALSE(IsFolder(Disk(full.substr(3))));
}

TEST_F(WindowsFileSystemTest, RemoveFileDeletesUnderTheRoot) {
  Write("d/x.txt", "x");
  EXPECT_TRUE(m_fileSystem.RemoveFile("d/x.txt"));
  EXPECT_FALSE(Testing::FileExists(Disk("d\\x.txt")));
  // Removing a file that is already gone gives false and does not raise; the same goes for the
  // empty path.
  EXPECT_FALSE(m_fileSystem.RemoveFile("d/x.txt"));
  EXPECT_FALSE(m_fileSystem.RemoveFile(""));
  Write("y.txt", "y");
  // A leading separator, as MakeRelative leaves it, still means a place below the root.
  EXPECT_TRUE(m_fileSystem.RemoveFile("\\y.txt"));
}

TEST_F(WindowsFileSystemTest, RemoveDirRemovesTheNamedFolderOnly) {
  Folder("Game/x");
  Folder("Gamex");  // what root and path run together would name
  Folder("Game/full/inner");
  // The root is the Game folder and not the temporary one, which puts Gamex beside the root, where
  // a missing separator between root and path would reach it.
  CWindowsFileSystem fileSystem(CUtf8String(Disk("Game")), false);
  EXPECT_TRUE(fileSystem.RemoveDir("x"));
  EXPECT_FALSE(IsFolder(Disk("Game\\x")));
  EXPECT_TRUE(IsFolder(Disk("Gamex")));

  Folder("Game/y");
  EXPECT_TRUE(fileSystem.RemoveDir("\\y"));  // as MakeRelative leaves paths
  EXPECT_FALSE(IsFolder(Disk("Game\\y")));

  // Contents are not removed along with a folder, so a caller has to empty it first.
  EXPECT_FALSE(fileSystem.RemoveDir("full"));  // not empty
  EXPECT_TRUE(IsFolder(Disk("Game\\full")));
  EXPECT_FALSE(fileSystem.RemoveDir("missing"));
  EXPECT_FALSE(fileSystem.RemoveDir(""));
}

TEST_F(WindowsFileSystemTest, NonAsciiNamesRoundTripThroughEveryPathOperation) {
  // In UTF-8 the umlauts take two bytes and the Japanese letters three. A path that passed through
  // a Western ANSI code page on the way would lose the latter.
  const std::string folder = "Spielst\xC3\xA4nde/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";  // Spielstände/データ
  const std::string file = folder + "/Z\xC3\xBCge.sav";                                     // Züge.sav
  Folder("R\xC3\xB6ot");                                                                      // Röot
  // The root has a letter outside ASCII as well, so both halves of a joined path go through the
  // conversion.
  CWindowsFileSystem fileSystem(CUtf8String(Disk("R\xC3\xB6ot")), false);

  fileSystem.MakeDir(CUtf8String(folder.c_str()), true);
  ASSERT_TRUE(IsFolder(Disk("R\xC3\xB6ot\\" + folder)));
  {
    std::unique_ptr<IStream> stream = fileSystem.OpenStream(CUtf8String(file.c_str()), Mode(0x21));
    ASSERT_NE(nullptr, stream);
    stream->Write("save", 4);
  }
  EXPECT_EQ("save", ReadFileBytes(Disk("R\xC3\xB6ot\\" + file)));

  std::unique_ptr<IStream> reader = fileSystem.OpenStream(CUtf8String(file.c_str()), eFileModeDefault);
  ASSERT_NE(nullptr, reader);
  EXPECT_EQ(4u, reader->GetSize());
  // Closed here because an open handle without delete sharing would make the RemoveFile near the
  // end fail.
  reader.reset();

  CMemoryStream loaded;
  EXPECT_TRUE(fileSystem.LoadFile(loaded, CUtf8String(file.c_str()), eFileModeDefault));
  EXPECT_EQ(4u, loaded.GetSize());

  SFileInfo info;
  fileSystem.GetFileInfo(info, CUtf8String(file.c_str()), Mode(0));
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(4u, info.size);
  EXPECT_TRUE(fileSystem.IsDirectory(CUtf8String(folder.c_str()), Mode(0)));

  void* handle = nullptr;
  uint32_t size = 0;
  // Starting at offset 1 leaves 3 bytes to read, yet the size reported is the file's full 4.
  ASSERT_TRUE(fileSystem.OpenHandle(handle, size, CUtf8String(file.c_str()), 1));
  EXPECT_EQ(4u, size);
  EXPECT_TRUE(fileSystem.CloseFileHandle(handle));

  CFileNameSet names;
  fileSystem.ListDirectory(names, CUtf8String(folder.c_str()), 0);
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ("Z\xC3\xBCge.sav", Text(*names.begin()));
  // Cleared because ListDirectory adds to the set, and the count of 1 below is meant for the upper
  // folder alone.
  names.clear();
  fileSystem.ListDirectory(names, "Spielst\xC3\xA4nde", 0);
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ("\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", Text(*names.begin()));

  // Disk has turned the slashes into backslashes, so the relative path comes back with backslashes
  // although the name was written with slashes.
  CUtf8String full(Disk("R\xC3\xB6ot/" + file));
  EXPECT_TRUE(fileSystem.MakeRelative(full));
  EXPECT_EQ("\\Spielst\xC3\xA4nde\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\Z\xC3\xBCge.sav", Text(full));

  // The file goes first, since RemoveDir refuses a folder that is not empty.
  EXPECT_TRUE(fileSystem.RemoveFile(CUtf8String(file.c_str())));
  EXPECT_FALSE(Testing::FileExists(Disk("R\xC3\xB6ot\\" + file)));
  EXPECT_TRUE(fileSystem.RemoveDir(CUtf8String(folder.c_str())));
  EXPECT_FALSE(IsFolder(Disk("R\xC3\xB6ot\\" + folder)));
  // Only the last folder of the path was removed; its parent and the root are left standing.
  EXPECT_TRUE(fileSystem.RootIsDirectory());
}

}  // namespace
}  // namespace CBase
