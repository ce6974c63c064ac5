/*
 * Exercises a stream that owns an inner stream opened through a file system and forwards its
 * operations to it. With nothing open, operations are harmless and give zeros. Opening again,
 * failing to open, closing and destruction all release the file held so far, and the tests prove
 * that by trying an exclusive open. Writes may wait in a buffer, so a write error can surface as
 * late as the flush or the close.
 */
#include "base/io/FileStream.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/BufferedStream.h"
#include "base/io/Exception.h"
#include "base/io/MemoryStream.h"
#include "base/io/WindowsFileSystem.h"
#include "base/io/tests/IoTestSupport.h"
#include "testing/TestSupport.h"

namespace CBase {
namespace {

using Testing::Narrow;

// Turns raw bits into a mode, so that two modes can be compared bit by bit.
EFileMode Mode(uint32_t bits) { return static_cast<EFileMode>(bits); }

// True when nobody holds the file open: an exclusive open succeeds.
bool IsFileFree(const std::wstring& path) {
  // A share mode of 0 conflicts with any handle already open for reading or writing. The result is
  // false for a missing file too, so callers need one that exists.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(handle);
  return true;
}

class FileStreamTest : public ::testing::Test {
 protected:
  // The index is off, so each open is answered by the disk as it is at that moment.
  FileStreamTest() : m_fileSystem(CUtf8String(m_temp.Path()), false), m_stream(m_fileSystem) {}

  void Write(const std::wstring& name, const std::string& bytes) {
    ASSERT_TRUE(Testing::WriteFileBytes(m_temp / name, bytes));
  }

  // Every operation of a stream without an inner one is harmless.
  void ExpectClosed() {
    EXPECT_FALSE(m_stream.IsOpen());
    EXPECT_EQ(nullptr, m_stream.GetStream());
    EXPECT_TRUE(m_stream.GetName().IsEmpty());
    EXPECT_EQ(0u, m_stream.GetSize());
    EXPECT_EQ(0u, m_stream.GetTime());
    EXPECT_EQ(0u, m_stream.GetPosition());
    EXPECT_EQ(0u, m_stream.Seek(5, eSeekBegin));
    char bytes[10] = {};
    // Zero comes back even without eReadPartial, although an open stream raises when it cannot
    // fill such a read.
    EXPECT_EQ(0u, m_stream.Read(bytes, sizeof bytes, 0));
    EXPECT_EQ(0u, m_stream.Read(bytes, sizeof bytes, eReadPartial));
    EXPECT_NO_THROW(m_stream.Write("x", 1));
    EXPECT_NO_THROW(m_stream.SetSize(3));
    EXPECT_NO_THROW(m_stream.SetPosition(3));
    EXPECT_NO_THROW(m_stream.SetTime(42));
  }

  // The order of these three matters: members are destroyed in reverse, so the stream lets go of
  // its file and the file system ends before the folder is removed.
  Testing::CScopedTempDir m_temp;
  CWindowsFileSystem m_fileSystem;
  CFileStream m_stream;
};

TEST_F(FileStreamTest, AFreshStreamIsClosedAndHarmless) { ExpectClosed(); }

TEST_F(FileStreamTest, AMissingFileWithMayNotExistLeavesTheStreamClosed) {
  // The mode differs from the one in the next test by bit 0x10000 alone: with it a missing file is
  // a false result, without it an exception.
  EXPECT_FALSE(m_stream.Open("Data\\Base\\vdlsku.ini", Mode(0x10113)));
  ExpectClosed();
}

TEST_F(FileStreamTest, AMissingFileWithoutMayNotExistRaisesAndLeavesTheStreamClosed) {
  Write(L"x.ini", "x");
  // Something is opened first so that the failing open has a file to give up; the last check shows
  // that its handle is gone.
  ASSERT_TRUE(m_stream.Open("x.ini", Mode(0x10113)));
  try {
    m_stream.Open("missing.ini", Mode(0x113));
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(eFileErrorNotFound, e.GetKind());
  }
  ExpectClosed();
  EXPECT_TRUE(IsFileFree(m_temp / L"x.ini"));
}

TEST_F(FileStreamTest, AnOpenStreamPassesEveryOperationOn) {
  Write(L"edition.ini", "[GameUpdate]\r\nInfo=x\r\n");
  ASSERT_TRUE(m_stream.Open("edition.ini", Mode(0x10113)));
  EXPECT_TRUE(m_stream.IsOpen());
  EXPECT_NE(nullptr, dynamic_cast<CBufferedStream*>(m_stream.GetStream()));
  EXPECT_STREQ(Narrow(m_temp / L"edition.ini").c_str(), m_stream.GetName().GetText());
  // 14 bytes for the first line and 8 for the second, each with its line end. Reading 6 bytes from
  // 14 leads to 20, which leaves 2, so the read of 8 at the end must fall short.
  EXPECT_EQ(22u, m_stream.GetSize());
  EXPECT_NE(0u, m_stream.GetTime());
  EXPECT_EQ(14u, m_stream.Seek(14, eSeekBegin));
  char bytes[8] = {};
  EXPECT_EQ(6u, m_stream.Read(bytes, 6, 0));
  EXPECT_STREQ("Info=x", bytes);
  EXPECT_EQ(20u, m_stream.GetPosition());
  EXPECT_THROW(m_stream.Read(bytes, 8, 0), CFileException);  // a short read raises as the inner stream does
}

TEST_F(FileStreamTest, TheLaunchersReadCopiesTheWholeFile) {
  const std::string content = "[GameUpdate]\r\nGameName=The Vandrel\r\n";
  Write(L"vdlsku.ini", content);
  CWindowsFileSystem fileSystem;
  CFileStream stream(&fileSystem);
  ASSERT_TRUE(stream.Open(CUtf8String(m_temp / L"vdlsku.ini"), eFileOpenExisting | eFileRead | eFileShareRead |
                                                                   eFileMayNotExist));
  CMemoryStream memory;
  // The 0 does not limit the copy: the whole content arrives and its length is returned.
  EXPECT_EQ(content.size(), memory.ReadFrom(stream, 0, true));
  EXPECT_EQ(content, std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetSize()));
}

TEST_F(FileStreamTest, ASecondOpenReleasesTheFirstFileBeforeAskingForTheSecond) {
  Write(L"x.ini", "x");
  // Without sharing, the second open of the same file only succeeds when the
  // first handle is already gone.
  ASSERT_TRUE(m_stream.Open("x.ini", Mode(0x13)));
  // Proves that the first open really excludes others; otherwise the second would succeed even
  // with the old handle still open.
  EXPECT_FALSE(IsFileFree(m_temp / L"x.ini"));
  EXPECT_TRUE(m_stream.Open("x.ini", Mode(0x13)));
  EXPECT_EQ(1u, m_stream.GetSize());
}

TEST_F(FileStreamTest, TheStreamOwnsItsInnerStreamUntilCloseOrDestruction) {
  Write(L"x.ini", "x");
  ASSERT_TRUE(m_stream.Open("x.ini", Mode(0x13)));
  IStream* inner = m_stream.GetStream();
  ASSERT_NE(nullptr, inner);
  // Asking for the inner stream lends it and does not hand it over, so the pointer must not be
  // deleted by the caller.
  EXPECT_EQ(inner, m_stream.GetStream());  // still owned after asking
  m_stream.Close();
  ExpectClosed();
  EXPECT_TRUE(IsFileFree(m_temp / L"x.ini"));

  {
    CFileStream scoped(m_fileSystem);
    ASSERT_TRUE(scoped.Open("x.ini", Mode(0x13)));
    EXPECT_FALSE(IsFileFree(m_temp / L"x.ini"));
  }
  EXPECT_TRUE(IsFileFree(m_temp / L"x.ini"));
}

TEST_F(FileStreamTest, WritesReachTheFileWhenTheStreamCloses) {
  ASSERT_TRUE(m_stream.Open("out.txt", eFileCreateAlways | eFileWrite));
  m_stream.Write("written", 7);
  m_stream.Close();
  EXPECT_EQ("written", Testing::ReadFileBytes(m_temp / L"out.txt"));
}

TEST_F(FileStreamTest, FlushAndCloseReportWhatTheBufferCouldNotWrite) {
  // A pipe whose reading end is gone refuses every write, as a full disk
  // does; the failure shows when the buffer hands its bytes over.
  const std::wstring pipeName = L"\\\\.\\pipe\\cbase-file-stream-" + std::to_wstring(::GetCurrentProcessId());
  CWindowsFileSystem fileSystem;
  CFileStream stream(fileSystem);
  for (const bool flushFirst : {true, false}) {
    SCOPED_TRACE(flushFirst ? "Flush, then Close" : "Close");
    // Each round needs a new reading end, as the previous one was closed to cause the failure. The
    // process id in the name keeps test programs running at the same time apart.
    CScopedFileHandle reader(::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 4096, 0,
                                                nullptr));
    ASSERT_TRUE(reader.IsValid());
    ASSERT_TRUE(stream.Open(CUtf8String(pipeName), eFileOpenExisting | eFileWrite));
    stream.Write("ab", 2);
    // Closed after the write, while the two bytes still wait in the buffer. The write itself has
    // therefore succeeded, and the error is left for the flush or the close.
    reader.Reset();
    const std::string expected = "A file error occurred (\"" + Narrow(pipeName) + "\")!";
    if (flushFirst) {
      EXPECT_EQ(expected, IoTest::RaisedMessage([&] { stream.Flush(); }));
      // A failed flush does not close the stream.
      EXPECT_TRUE(stream.IsOpen());
    }
    // The bytes are still waiting after a failed flush, so the close reports the same error again.
    // It must nevertheless end with the stream closed, which also lets the next round reuse the
    // object.
    EXPECT_EQ(expected, IoTest::RaisedMessage([&] { stream.Close(); }));
    EXPECT_FALSE(stream.IsOpen());
  }
  // Nothing waiting, nothing open: nothing to report.
  EXPECT_NO_THROW(stream.Flush());
  EXPECT_NO_THROW(stream.Close());
}

}  // namespace
}  // namespace CBase
