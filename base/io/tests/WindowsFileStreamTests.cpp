/*
 * Runs CWindowsFileStream against real files in a temporary folder, from opening and sharing
 * through reads, writes, seeks, sizes and times to positions above 2 GiB. Calls that are expected
 * to fail go through Raised, whose result holds whether something was raised together with the
 * error kind and message to compare. Where the stream's own answer would prove too little, the
 * stream is closed and the file is looked at on the disk. Many steps depend on the one before,
 * because the position, the open handle and the stored name carry over from call to call on the
 * same stream.
 */
#include "base/io/WindowsFileStream.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ScopedHandle.h"
#include "base/io/Exception.h"
#include "base/io/MemoryStream.h"
#include "base/io/tests/IoTestSupport.h"
#include "testing/TestSupport.h"

namespace CBase {
namespace {

using Testing::Narrow;

using IoTest::Raised;
using IoTest::SRaised;

// gtest constructs a new fixture for each test, so file names such as missing.ini can recur
// without one test's leftovers deciding the result of another.
class WindowsFileStreamTest : public ::testing::Test {
 protected:
  // Open takes narrow paths, while the Win32 calls and the disk helpers take wide ones. Names and
  // messages are compared with this narrow form, so the tests pass it to Open unchanged.
  std::string PathOf(const wchar_t* name) const { return Narrow(m_folder / name); }

  // A file holding text, returned as its UTF-8 path.
  std::string MakeFile(const wchar_t* name, const std::string& text) const {
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so need a
    // void function. A failed write is recorded and the test runs on.
    EXPECT_TRUE(Testing::WriteFileBytes(m_folder / name, text));
    return PathOf(name);
  }

  Testing::CScopedTempDir m_folder;
};

TEST_F(WindowsFileStreamTest, MissingFileMayNotExistIsAFailedOpen) {
  const std::string path = PathOf(L"missing.ini");
  CWindowsFileStream stream;
  // The mode differs from the 0x113 of the next test in the 0x10000 bit alone, and that bit turns
  // the NotFound error into a plain false.
  EXPECT_FALSE(stream.Open(path.c_str(), static_cast<EFileMode>(0x10113)));
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.GetName().GetText(), path);
  EXPECT_EQ(stream.GetSize(), 0u);
  char byte = 0;
  // The failed open keeps the path, so the end-of-file message can quote it. A stream that was
  // never opened says just "End of file!", as a later test shows.
  const SRaised read = Raised([&] { stream.Read(&byte, 1, 0); });
  EXPECT_EQ(read.kind, eFileErrorEndOfFile);
  EXPECT_EQ(read.message, "End of file \"" + path + "\"!");
  EXPECT_FALSE(Testing::FileExists(m_folder / L"missing.ini"));

  // A missing folder on the way counts as missing as well.
  const std::string deeper = PathOf(L"no-folder\\missing.ini");
  // Windows reports a missing parent folder as ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND, so
  // both codes have to lead to the same result.
  EXPECT_FALSE(stream.Open(deeper.c_str(), eFileOpenExisting | eFileRead | eFileMayNotExist));
}

TEST_F(WindowsFileStreamTest, MissingFileRaisesNotFound) {
  const std::string path = PathOf(L"missing.ini");
  struct SCase {
    const char* label;
    EFileMode mode;
  };
  // Kinds 0, 7 and 15 behave as open existing, so they raise here instead of creating the file.
  // The may-not-exist flag softens a plain open existing but not a truncation.
  const SCase cases[] = {
      {"open existing", static_cast<EFileMode>(0x113)},
      {"truncate even with may-not-exist", eFileTruncateExisting | eFileWrite | eFileMayNotExist},
      {"no creation kind", eFileRead},
      {"kind 7", static_cast<EFileMode>(7) | eFileRead},
      {"kind 15", static_cast<EFileMode>(15) | eFileRead},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.label);
    CWindowsFileStream stream;
    const SRaised opened = Raised([&] { stream.Open(path.c_str(), row.mode); });
    EXPECT_TRUE(opened.raised);
    EXPECT_EQ(opened.kind, eFileErrorNotFound);
    EXPECT_EQ(opened.message, "File \"" + path + "\" not found!");
    EXPECT_FALSE(stream.IsOpen());
  }
}

TEST_F(WindowsFileStreamTest, CreationKindsDecideWhatHappensToTheFile) {
  struct SCase {
    const char* label;
    uint32_t kind;
    bool opensExisting;   // false: raises on an existing file
    bool keepsContent;    // when it opens an existing file
    bool createsMissing;  // false: raises NotFound on a missing file
  };
  const SCase cases[] = {
      {"create always", eFileCreateAlways, true, false, true},
      {"create new", eFileCreateNew, false, false, true},
      {"open existing", eFileOpenExisting, true, true, false},
      {"open always", eFileOpenAlways, true, true, true},
      {"truncate existing", eFileTruncateExisting, true, false, false},
      {"append opens like open always", eFileAppend, true, true, true},
      {"no kind opens existing", 0, true, true, false},
      {"kind 7 opens existing", 7, true, true, false},
      {"kind 15 opens existing", 15, true, true, false},
  };
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.label);
    // Both access bits are set for every kind, so that access does not decide the outcome:
    // truncating, for one, needs write access in Win32.
    const EFileMode mode = static_cast<EFileMode>(row.kind) | eFileRead | eFileWrite;

    const std::string existing = MakeFile(L"existing.bin", "content");
    {
      CWindowsFileStream stream;
      const SRaised opened = Raised([&] { stream.Open(existing.c_str(), mode); });
      EXPECT_EQ(opened.raised, !row.opensExisting);
      if (row.opensExisting) {
        // "content" is 7 bytes long, so a file that was kept reports 7 and one that was replaced
        // or truncated reports 0.
        EXPECT_EQ(stream.GetSize(), row.keepsContent ? 7u : 0u);
        EXPECT_EQ(stream.GetPosition(), 0u) << "not even append moves the position here";
      } else {
        // Being refused because the file already exists surfaces as the generic kind; NotFound is
        // expected only for the missing file below.
        EXPECT_EQ(opened.kind, eFileErrorGeneric);
        EXPECT_EQ(opened.message, "A file error occurred (\"" + existing + "\")!");
      }
    }
    ::DeleteFileW((m_folder / L"existing.bin").c_str());

    const std::string missing = PathOf(L"missing.bin");
    {
      // The stream lives in its own block so that its handle is gone before DeleteFileW runs. A
      // missing.bin left behind would turn the next row's missing file into an existing one.
      CWindowsFileStream stream;
      const SRaised opened = Raised([&] { stream.Open(missing.c_str(), mode); });
      EXPECT_EQ(opened.raised, !row.createsMissing);
      if (!row.createsMissing) {
        EXPECT_EQ(opened.kind, eFileErrorNotFound);
      }
    }
    // Looking at the disk also catches a kind that raises but has created the file on the way.
    EXPECT_EQ(Testing::FileExists(m_folder / L"missing.bin"), row.createsMissing);
    ::DeleteFileW((m_folder / L"missing.bin").c_str());
  }
}

TEST_F(WindowsFileStreamTest, SecondOpenWithoutSharingRaises) {
  const std::string path = MakeFile(L"locked.bin", "abc");
  CWindowsFileStream first;
  ASSERT_TRUE(first.Open(path.c_str(), eFileOpenExisting | eFileRead));
  CWindowsFileStream second;
  // Windows checks sharing in both directions. The second open offers to share reading, but the
  // first handle granted nothing, so the second is refused.
  const SRaised opened = Raised([&] { second.Open(path.c_str(), eFileOpenExisting | eFileRead | eFileShareRead); });
  EXPECT_TRUE(opened.raised);
  EXPECT_EQ(opened.kind, eFileErrorGeneric);
  EXPECT_EQ(opened.message, "A file error occurred (\"" + path + "\")!");

  // Readers that both share reading get along; a writer does not join them.
  first.Close();
  ASSERT_TRUE(first.Open(path.c_str(), eFileOpenExisting | eFileRead | eFileShareRead));
  EXPECT_TRUE(second.Open(path.c_str(), eFileOpenExisting | eFileRead | eFileShareRead));
  CWindowsFileStream writer;
  // Both readers share reading alone, so a request for write access clashes with them, whatever
  // the writer itself offers to share.
  EXPECT_TRUE(Raised([&] { writer.Open(path.c_str(), eFileOpenExisting | eFileWrite | eFileShareRead); }).raised);
}

TEST_F(WindowsFileStreamTest, OpenClosesTheFileOpenBefore) {
  const std::string a = MakeFile(L"a.bin", "a");
  const std::string b = MakeFile(L"b.bin", "bb");
  CWindowsFileStream stream;
  // Opened without sharing on purpose: if this handle survived the second Open, the exclusive open
  // of a.bin below would be refused.
  ASSERT_TRUE(stream.Open(a.c_str(), eFileOpenExisting | eFileRead));
  ASSERT_TRUE(stream.Open(b.c_str(), eFileOpenExisting | eFileRead));
  EXPECT_EQ(stream.GetName().GetText(), b);
  EXPECT_EQ(stream.GetSize(), 2u);
  // The first handle is gone: an exclusive open of that file succeeds.
  CWindowsFileStream exclusive;
  EXPECT_TRUE(exclusive.Open(a.c_str(), eFileOpenExisting | eFileRead | eFileWrite));

  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  // Close clears the name, whereas a failed open leaves it set to the path that was tried.
  EXPECT_STREQ(stream.GetName().GetText(), "");
}

TEST_F(WindowsFileStreamTest, ReadOnlyFileOpenedForWritingRaises) {
  const std::wstring wide = m_folder / L"readonly.bin";
  const std::string path = MakeFile(L"readonly.bin", "abc");
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  // Wine running as the Unix superuser lets anyone write a read-only file;
  // ask the system itself first.
  HANDLE probe = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Read straight after CreateFileW, before another Win32 call can overwrite the thread's error
  // code.
  const DWORD probeError = ::GetLastError();
  if (probe != INVALID_HANDLE_VALUE) {
    ::CloseHandle(probe);
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system opens read-only files for writing";
  }
  EXPECT_EQ(probeError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CWindowsFileStream stream;
  const SRaised opened = Raised([&] { stream.Open(path.c_str(), eFileOpenExisting | eFileWrite); });
  EXPECT_TRUE(opened.raised);
  EXPECT_EQ(opened.kind, eFileErrorGeneric);
  EXPECT_EQ(opened.message, "A file error occurred (\"" + path + "\")!");
  // The attribute forbids writing only, and the stream that has just raised can be opened again
  // without further steps.
  EXPECT_TRUE(stream.Open(path.c_str(), eFileOpenExisting | eFileRead));
  // The stream is closed and the attribute taken off again because Windows does not delete
  // read-only files, which would keep the temporary folder from being removed.
  stream.Close();
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileStreamTest, WriteWithoutWriteAccessRaisesAndStaysOpen) {
  const std::string path = MakeFile(L"plain.bin", "abc");
  CWindowsFileStream stream;
  ASSERT_TRUE(stream.Open(path.c_str(), eFileOpenExisting | eFileRead));
  const SRaised written = Raised([&] { stream.Write("x", 1); });
  EXPECT_TRUE(written.raised);
  EXPECT_EQ(written.kind, eFileErrorGeneric);
  EXPECT_EQ(written.message, "A file error occurred (\"" + path + "\")!");
  EXPECT_TRUE(stream.IsOpen());
  char buffer[3];
  // Getting all 3 bytes shows that the refused write neither closed the file nor moved the
  // position away from 0.
  EXPECT_EQ(stream.Read(buffer, 3, 0), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(WindowsFileStreamTest, ShortReadRaisesAfterCopying) {
  const std::string path = MakeFile(L"data.bin", "0123456789");
  CWindowsFileStream stream;
  ASSERT_TRUE(stream.Open(path.c_str(), eFileOpenExisting | eFileRead));
  stream.SetPosition(6);
  char buffer[10] = {};
  // From position 6 of a 10-byte file, 4 of the 10 requested bytes exist. They are copied and the
  // position moves to 10 before the error is raised, so a failed read still changes the buffer and
  // the position.
  const SRaised read = Raised([&] { stream.Read(buffer, 10, 0); });
  EXPECT_EQ(read.message, "End of file \"" + path + "\"!");
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(stream.GetPosition(), 10u);

  stream.SetPosition(6);
  // With eReadPartial the same shortage becomes a return value: 4 bytes first, then 0 at the end
  // of the file.
  EXPECT_EQ(stream.Read(buffer, 10, eReadPartial), 4u);
  EXPECT_EQ(stream.Read(buffer, 10, eReadPartial), 0u);
  // A zero length or a null buffer returns 0 without raising, even here at the end of the file
  // where nothing is left to read.
  EXPECT_EQ(stream.Read(buffer, 0, 0), 0u);
  EXPECT_EQ(stream.Read(nullptr, 5, 0), 0u);
}

TEST_F(WindowsFileStreamTest, WritesSizesAndSeeks) {
  const std::string path = PathOf(L"out.bin");
  {
    // The block ends the stream before the file is read back below, so the comparison sees the
    // final content and meets no open handle.
    CWindowsFileStream stream;
    ASSERT_TRUE(stream.Open(path.c_str(), eFileCreateAlways | eFileWrite | eFileRead));
    stream.Write("hello world", 11);
    // A null pointer or a zero length writes nothing, so position and size both stay at the 11
    // bytes of the first write.
    stream.Write(nullptr, 4);
    stream.Write("x", 0);
    EXPECT_EQ(stream.GetPosition(), 11u);
    EXPECT_EQ(stream.GetSize(), 11u);

    struct SCase {
      const char* label;
      int32_t offset;
      uint32_t origin;
      uint32_t expected;
    };
    // The order of the rows matters: the first leaves the position at 6, which is why -2 from
    // there gives 4. The end rows count from the 11 bytes in the file, so -5 gives 6 and 3 gives
    // 14.
    const SCase cases[] = {
        {"begin", 6, eSeekBegin, 6},
        {"current back", -2, eSeekCurrent, 4},
        {"end back", -5, eSeekEnd, 6},
        {"end forward goes past the end", 3, eSeekEnd, 14},
        {"unknown origin is begin", 0, 5, 0},
    };
    for (const SCase& row : cases) {
      SCOPED_TRACE(row.label);
      EXPECT_EQ(stream.Seek(row.offset, row.origin), row.expected);
      EXPECT_EQ(stream.GetPosition(), row.expected);
    }
    EXPECT_TRUE(Raised([&] { stream.Seek(-1, eSeekBegin); }).raised) << "a negative position";

    // SetSize also moves the position to the new end, here from 0 to 100. A caller that wants to
    // go on writing elsewhere has to seek afterwards.
    stream.SetSize(100);
    EXPECT_EQ(stream.GetPosition(), 100u);
    EXPECT_EQ(stream.GetSize(), 100u);
    // Shrinking cuts "hello world" back to its first 5 bytes, which the read-back after the block
    // confirms as "hello".
    stream.SetSize(5);
    EXPECT_EQ(stream.GetSize(), 5u);
  }
  EXPECT_EQ(Testing::ReadFileBytes(m_folder / L"out.bin"), "hello");
}

TEST_F(WindowsFileStreamTest, TimeMatchesTheFileSystem) {
  const std::string path = MakeFile(L"timed.bin", "t");
  CWindowsFileStream stream;
  ASSERT_TRUE(stream.Open(path.c_str(), eFileOpenExisting | eFileRead | eFileWrite));
  // In the 100-nanosecond units of a FILETIME this is not a whole number of seconds, so a
  // conversion that rounds on the way would show.
  const uint64_t chosen = 0x01D5000012345670ull;  // a moment in 2019
  stream.SetTime(chosen);
  EXPECT_EQ(stream.GetTime(), chosen);
  // Closed before the time is read from the disk, which shows that closing does not replace the
  // chosen time.
  stream.Close();
  EXPECT_EQ(IoTest::LastWriteTimeOnDisk(m_folder / L"timed.bin"), chosen);
}

TEST_F(WindowsFileStreamTest, ClosedStreamIgnoresChangesButNotData) {
  CWindowsFileStream stream;
  EXPECT_EQ(stream.GetTime(), 0u);
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetPosition(), 0u);
  // Seek on a closed stream reports 0 and not the requested 10, in line with the position it would
  // have.
  EXPECT_EQ(stream.Seek(10, eSeekBegin), 0u);
  stream.SetSize(10);
  stream.SetPosition(10);
  stream.SetTime(1234);
  // The setters above neither raise nor remember their value for a later open.
  EXPECT_EQ(stream.GetPosition(), 0u);
  char byte = 0;
  EXPECT_EQ(Raised([&] { stream.Read(&byte, 1, 0); }).message, "End of file!");
  // Bytes that cannot be stored are not dropped without a word.
  const SRaised written = Raised([&] { stream.Write("abc", 3); });
  EXPECT_EQ(written.kind, eFileErrorEndOfFile);
  EXPECT_EQ(written.message, "End of file!");
  // With nothing to store there is nothing to lose, so an empty or null write passes quietly even
  // on a closed stream.
  EXPECT_FALSE(Raised([&] { stream.Write("abc", 0); }).raised);
  EXPECT_FALSE(Raised([&] { stream.Write(nullptr, 3); }).raised);

  // Closed after an open, the stream names no file any more.
  const std::string path = MakeFile(L"closed.bin", "abc");
  ASSERT_TRUE(stream.Open(path.c_str(), eFileOpenExisting | eFileWrite));
  stream.Close();
  EXPECT_TRUE(Raised([&] { stream.Write("x", 1); }).raised);
  EXPECT_EQ(Testing::ReadFileBytes(m_folder / L"closed.bin"), "abc");
}

TEST_F(WindowsFileStreamTest, AFileOfFourGigabytesOrMoreHasNoSize) {
  // A sparse file on the host: no disk space is used.
  const std::wstring wide = m_folder / L"huge.bin";
  {
    Testing::WriteFileBytes(wide, "");
    // Held in a block so that this unshared handle closes before the stream opens the same file.
    CScopedFileHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.IsValid());
    LARGE_INTEGER end;
    // The one byte written at 2^32 + 9 makes the size 2^32 + 10. Its low 32 bits are 10, so a size
    // cut to 32 bits would look like a believable small file.
    end.QuadPart = 0x100000000ll + 9;
    ASSERT_TRUE(::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.Get(), "Z", 1, &written, nullptr));
  }
  const std::string path = Narrow(wide);
  CWindowsFileStream stream;
  ASSERT_TRUE(stream.Open(path.c_str(), eFileOpenExisting | eFileRead));
  const SRaised size = Raised([&] { stream.GetSize(); });
  EXPECT_EQ(size.kind, eFileErrorGeneric);
  EXPECT_EQ(size.message, "A file error occurred (\"" + path + "\")!");

  // Nobody reads the low 32 bits of the size as the whole file.
  CMemoryStream copy;
  // Working from the low word, the copy would stop after 10 bytes and look complete. The error has
  // to come through, and the copy has to stay empty.
  EXPECT_TRUE(Raised([&] { copy.ReadFrom(stream, 0, true); }).raised);
  EXPECT_EQ(copy.GetSize(), 0u);
  stream.Close();
  ::DeleteFileW(wide.c_str());
}

TEST_F(WindowsFileStreamTest, PositionsAboveTwoGigabytes) {
  // Writing far behind the end leaves a sparse file on the host, so this
  // costs no disk space.
  const std::string path = PathOf(L"large.bin");
  CWindowsFileStream stream;
  ASSERT_TRUE(stream.Open(path.c_str(), eFileCreateAlways | eFileRead | eFileWrite));
  // This is the first position with the top bit set. Passed on as a signed 32-bit distance it
  // would turn negative.
  stream.SetPosition(0x80000000u);
  EXPECT_EQ(stream.GetPosition(), 0x80000000u);
  stream.SetPosition(0xC0000010u);
  ASSERT_EQ(stream.GetPosition(), 0xC0000010u);
  stream.Write("Z", 1);
  EXPECT_EQ(stream.GetSize(), 0xC0000011u);
  EXPECT_EQ(stream.Seek(0, eSeekEnd), 0xC0000011u);
  // One step back from the end at 0xC0000011 lands on the "Z" written at 0xC0000010, so a signed
  // offset has to be added to the full unsigned position.
  EXPECT_EQ(stream.Seek(-1, eSeekCurrent), 0xC0000010u);
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1, 0), 1u);
  EXPECT_EQ(byte, 'Z');

  // 0xFFFFFFFF is a valid low word here; an error code left over from an
  // earlier call must not turn it into a failure.
  ::SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Raised([&] { stream.SetPosition(0xFFFFFFFFu); }).raised);

  // SetSize takes a signed distance: 2 GiB and more is refused, not wrapped.
  EXPECT_TRUE(Raised([&] { stream.SetSize(0x80000000u); }).raised);
  // The refusal comes before the file is changed: the size is still the 0xC0000010 bytes skipped
  // plus the one written.
  EXPECT_EQ(stream.GetSize(), 0xC0000011u);
  stream.SetSize(0);
}

}  // namespace
}  // namespace CBase
