#include "base/io/BufferedStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/io/Exception.h"
#include "base/io/MemoryStream.h"
#include "base/io/tests/IoTestSupport.h"
#include "base/io/WindowsFileStream.h"
#include "base/io/WindowsFileSystem.h"
#include "testing/TestSupport.h"

namespace CBase {
namespace {

using Log = std::vector<std::string>;

// An inner stream over bytes in memory that writes down every call that
// would be a system call for a file stream: reads, writes, seeks, position
// queries and changes.
class CCountingStream : public IStream {
 public:
  explicit CCountingStream(std::string content = std::string()) : m_content(std::move(content)) {}
  ~CCountingStream() override {
    // The flag belongs to the test and has to outlive this stream.
    if (m_destroyed != nullptr) *m_destroyed = true;
  }

  // Reads into [begin, begin + size) are logged as "direct".
  void WatchCallerBuffer(const void* begin, size_t size) {
    // Until this is called both bounds are null, and no read counts as direct.
    m_watchBegin = static_cast<const char*>(begin);
    m_watchEnd = m_watchBegin + size;
  }
  // Inner reads are counted from 1 over the stream's whole life, so the default 0 fails none. The
  // numbered read fails once; a retry has a higher number and goes through.
  void FailReadNumber(int number) { m_failRead = number; }
  void FailWrites(bool fail) { m_failWrites = fail; }
  void ReportDestructionTo(bool* destroyed) { m_destroyed = destroyed; }

  const std::string& Content() const { return m_content; }
  // Bytes another writer adds at the end; the position stays.
  void Append(const std::string& bytes) { m_content += bytes; }
  uint32_t Position() const { return m_position; }
  Log TakeLog() {
    Log log;
    log.swap(m_log);
    return log;
  }

  // The expected error texts carry this name.
  CUtf8String GetName() override { return "inner"; }
  // A fixed value, not what SetTime stored: reading and setting the time through the wrapper are
  // checked independently of each other.
  uint64_t GetTime() override { return 77; }
  uint32_t GetSize() override { return static_cast<uint32_t>(m_content.size()); }
  // The position stays where it was, unlike that of the Win32 file stream, so the tests of SetSize
  // run over real files.
  void SetSize(uint32_t size) override {
    m_log.push_back("SetSize " + std::to_string(size));
    m_content.resize(size);
  }
  uint32_t GetPosition() override {
    m_log.push_back("GetPosition");
    return m_position;
  }
  void SetPosition(uint32_t position) override {
    m_log.push_back("SetPosition " + std::to_string(position));
    m_position = position;
  }
  void SetTime(const uint64_t& time) override { m_time = time; }
  uint32_t Read(void* destination, uint32_t count, uint32_t flags) override {
    const char* to = static_cast<const char*>(destination);
    // Only the start of the destination is compared, which also recognises later blocks of one
    // request, such as one going to buffer + 4.
    const bool direct = to >= m_watchBegin && to < m_watchEnd;
    // Raised before anything is logged, copied or moved, so a failed read leaves no trace but the
    // count.
    if (++m_reads == m_failRead) ThrowFileError(5, GetName());
    // A position behind the end is allowed and gives 0 here; the plain subtraction would wrap to a
    // huge count, as for position 12 in 10 bytes.
    const uint32_t available = m_position < m_content.size() ? static_cast<uint32_t>(m_content.size()) - m_position : 0;
    const uint32_t delivered = count < available ? count : available;
    m_log.push_back("Read " + std::to_string(count) + (direct ? " direct" : "") + " -> " + std::to_string(delivered));
    std::memcpy(destination, m_content.data() + m_position, delivered);
    m_position += delivered;
    // Raised after the copy and the move: a short read without eReadPartial has still delivered
    // its bytes.
    if (delivered < count && (flags & eReadPartial) == 0) ThrowEndOfFile(GetName());
    return delivered;
  }
  uint32_t Seek(int32_t offset, uint32_t origin) override {
    m_log.push_back("Seek " + std::to_string(offset) + " " + std::to_string(origin));
    uint32_t base = 0;
    if (origin == eSeekCurrent) base = m_position;
    if (origin == eSeekEnd) base = static_cast<uint32_t>(m_content.size());
    // A negative offset works through unsigned wraparound: -4 from the end of 10 bytes gives 6.
    // Nothing is refused here, so refused seeks are tested over a real file.
    m_position = base + static_cast<uint32_t>(offset);
    return m_position;
  }
  void Write(const void* source, uint32_t count) override {
    if (count == 0) return;  // nothing reaches the system
    // Logged before the failure check, so a refused write shows up in the log while content and
    // position stay unchanged.
    m_log.push_back("Write " + std::string(static_cast<const char*>(source), count));
    if (m_failWrites) ThrowFileError(112, GetName());
    // Grows only for the part behind the end; bytes inside the content are overwritten in place,
    // so "A" written at 0 over "xy" gives "Ay".
    if (m_content.size() < m_position + count) m_content.resize(m_position + count);
    m_content.replace(m_position, count, static_cast<const char*>(source), count);
    m_position += count;
  }

  uint64_t m_time = 0;

 private:
  std::string m_content;
  uint32_t m_position = 0;
  Log m_log;
  const char* m_watchBegin = nullptr;
  const char* m_watchEnd = nullptr;
  int m_reads = 0;
  int m_failRead = 0;
  bool m_failWrites = false;
  bool* m_destroyed = nullptr;
};

using IoTest::RaisedMessage;

// Each digit is its own offset, so the text a read returns also tells where it was read.
const std::string kTen = "0123456789";

TEST(BufferedStream, SmallReadsFillWholeBlocks) {
  CCountingStream inner(kTen);
  CBufferedStream stream(&inner, true, false, 4, false);
  char buffer[3];
  EXPECT_EQ(stream.Read(buffer, 3, 0), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  // The one question at construction: where the inner stream stands.
  EXPECT_EQ(inner.TakeLog(), (Log{"GetPosition", "Read 4 -> 4"}));
  EXPECT_EQ(stream.Read(buffer, 3, 0), 3u);
  EXPECT_EQ(std::string(buffer, 3), "345");
  EXPECT_EQ(inner.TakeLog(), (Log{"Read 4 -> 4"}));
  EXPECT_EQ(stream.GetPosition(), 6u);
}

TEST(BufferedStream, WholeBlocksWantedFromAnEmptyBufferGoStraightToTheCaller) {
  CCountingStream inner(kTen);
  char buffer[10];
  inner.WatchCallerBuffer(buffer, sizeof buffer);
  {
    CBufferedStream stream(&inner, true, false, 4, false);
    EXPECT_EQ(stream.Read(buffer, 10, 0), 10u);
    EXPECT_EQ(std::string(buffer, 10), kTen);
    EXPECT_EQ(inner.TakeLog(), (Log{"GetPosition", "Read 4 direct -> 4", "Read 4 direct -> 4", "Read 4 -> 2"}));
    EXPECT_EQ(stream.GetPosition(), 10u);
  }
  inner.SetPosition(0);
  inner.TakeLog();
  CBufferedStream stream(&inner, true, false, 4, false);
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(stream.Read(buffer, 4, 0), 4u);
  EXPECT_EQ(stream.Read(buffer + 4, 1, 0), 1u);
  // Three of the four wanted bytes are in the buffer already: no direct read.
  EXPECT_EQ(stream.Read(buffer + 5, 4, 0), 4u);
  EXPECT_EQ(inner.TakeLog(), (Log{"GetPosition", "Read 4 direct -> 4", "Read 4 -> 4", "Read 4 -> 2"}));
  EXPECT_EQ(std::string(buffer, 9), kTen.substr(0, 9));
  EXPECT_EQ(stream.GetPosition(), 9u);
  // The block read directly is not in the window: going back asks the inner
  // stream, by a seek that says where it went.
  stream.SetPosition(2);
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek 2 0"}));
}

TEST(BufferedStream, ReadPastTheEndDeliversWhatThereIs) {
  char buffer[20] = {};
  {
    CCountingStream inner(kTen);
    CBufferedStream stream(&inner, true, false, 4, false);
    EXPECT_EQ(stream.Read(buffer, 20, eReadPartial), 10u);
    EXPECT_EQ(stream.GetPosition(), 10u);
    EXPECT_EQ(stream.Read(buffer, 20, eReadPartial), 0u);
    // Once the inner stream has answered with nothing, it is not asked again
    // for a fill in the same read.
    EXPECT_EQ(inner.TakeLog(), (Log{"GetPosition", "Read 4 -> 4", "Read 4 -> 4", "Read 4 -> 2", "Read 4 -> 0", "Read 4 -> 0"}));
  }
  {
    CCountingStream inner(kTen);
    CBufferedStream stream(&inner, true, false, 4, false);
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(RaisedMessage([&] { stream.Read(buffer, 20, 0); }), "End of file \"inner\"!");
    EXPECT_EQ(std::string(buffer, 10), kTen);
    EXPECT_EQ(stream.GetPosition(), 10u);
  }
}

TEST(BufferedStream, SeeksInsideTheWindowCostNoInnerCall) {
  CCountingStream inner(kTen);
  CBufferedStream stream(&inner, true, false, 4, false);
  char buffer[4];
  stream.Read(buffer, 3, 0);
  inner.TakeLog();

  EXPECT_EQ(stream.Seek(-2, eSeekCurrent), 1u);
  stream.SetPosition(0);
  EXPECT_EQ(stream.Seek(3, eSeekBegin), 3u);
  EXPECT_EQ(stream.Seek(-3, eSeekCurrent), 0u);
  EXPECT_EQ(stream.Read(buffer, 4, 0), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(inner.TakeLog(), Log{});

  // From here the window holds bytes 4 to 7.
  stream.Read(buffer, 3, 0);
  EXPECT_EQ(inner.TakeLog(), (Log{"Read 4 -> 4"}));
  stream.SetPosition(2);
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek 2 0"})) << "before the window start";
  EXPECT_EQ(stream.Seek(3, eSeekCurrent), 5u);
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek 3 1"})) << "the window is empty";
  EXPECT_EQ(stream.Seek(0, eSeekEnd), 10u);
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek 0 2"}));
  EXPECT_EQ(stream.Seek(-4, eSeekCurrent), 6u);
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek -4 1"}));
  EXPECT_EQ(stream.Read(buffer, 4, 0), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
}

TEST(BufferedStream, WritesReachTheInnerStreamInWholeBlocks) {
  CCountingStream inner;
  {
    CBufferedStream stream(&inner, false, false, 4, false);
    stream.Write(kTen.data(), 10);
    EXPECT_EQ(inner.TakeLog(), (Log{"GetPosition", "Write 0123", "Write 4567"}));
    EXPECT_EQ(stream.GetPosition(), 10u);
    EXPECT_EQ(stream.GetSize(), 8u) << "waiting bytes are not counted";
    stream.Write("ab", 2);
    EXPECT_EQ(inner.TakeLog(), Log{}) << "a full buffer waits for the next byte";
    stream.Write("c", 1);
    EXPECT_EQ(inner.TakeLog(), (Log{"Write 89ab"}));
  }
  EXPECT_EQ(inner.TakeLog(), (Log{"Write c"})) << "destruction writes the rest";
  EXPECT_EQ(inner.Content(), "0123456789abc");
}

TEST(BufferedStream, WriteBufferSeeksFlushUnlessTheyOnlyAsk) {
  CCountingStream inner;
  CBufferedStream stream(&inner, false, false, 4, false);
  stream.Write("xy", 2);
  EXPECT_EQ(stream.Seek(0, eSeekCurrent), 2u);
  EXPECT_EQ(inner.TakeLog(), Log{"GetPosition"});
  EXPECT_EQ(stream.Seek(0, eSeekBegin), 0u);
  EXPECT_EQ(inner.TakeLog(), (Log{"Write xy", "Seek 0 0"}));
  stream.Write("A", 1);
  stream.SetPosition(2);
  EXPECT_EQ(inner.TakeLog(), (Log{"Write A", "Seek 2 0"}));
  stream.Write("B", 1);
  stream.Flush();
  EXPECT_EQ(inner.Content(), "AyB");
  EXPECT_EQ(stream.GetPosition(), 3u);
}

TEST(BufferedStream, DirectionAndNullBuffersAreChecked) {
  CCountingStream inner(kTen);
  CBufferedStream reader(&inner, true, false, 4, false);
  CBufferedStream writer(&inner, false, false, 4, false);
  inner.TakeLog();
  char byte = 0;
  const std::string modeMessage = "Read/write Operation on file \"inner\" is not allowed by its mode!";
  EXPECT_EQ(RaisedMessage([&] { writer.Read(&byte, 1, 0); }), modeMessage);
  EXPECT_EQ(RaisedMessage([&] { reader.Write("a", 1); }), modeMessage);
  try {
    reader.Write("a", 1);
  } catch (const CFileException& error) {
    EXPECT_EQ(error.GetKind(), eFileErrorMode);
  }
  EXPECT_EQ(reader.Read(nullptr, 0, 0), 0u);
  EXPECT_EQ(RaisedMessage([&] { reader.Read(nullptr, 5, 0); }),
            "Read operation on stream inner with NULL destination buffer!");
  EXPECT_EQ(RaisedMessage([&] { writer.Write(nullptr, 5); }),
            "Write operation on stream inner with NULL source buffer!");
  writer.Write(nullptr, 0);
  EXPECT_TRUE(reader.IsReading());
  EXPECT_FALSE(writer.IsReading());
  EXPECT_EQ(inner.TakeLog(), Log{});
}

TEST(BufferedStream, ConstructionRefusesWhatCannotWork) {
  EXPECT_EQ(RaisedMessage([] { CBufferedStream stream(nullptr, true, true, 4, false); }),
            "Stream pointer is NULL!");
  // With an empty block a write would never make progress.
  bool destroyed = false;
  // Ownership is offered with the true argument, but it passes only when construction succeeds. If
  // the refused constructor deleted the inner stream, the delete below would be a second one.
  CCountingStream* inner = new CCountingStream;
  inner->ReportDestructionTo(&destroyed);
  EXPECT_EQ(RaisedMessage([&] { CBufferedStream stream(inner, false, true, 0, false); }),
            "Buffer of stream inner has a size of 0!");
  EXPECT_FALSE(destroyed) << "a refused inner stream stays the caller's";
  delete inner;
  EXPECT_TRUE(destroyed);
}

TEST(BufferedStream, OwnedInnerStreamGoesWithIt) {
  bool destroyed = false;
  CCountingStream* inner = new CCountingStream;
  inner->ReportDestructionTo(&destroyed);
  {
    CBufferedStream stream(inner, false, true, 4, false);
    // Less than a block, so these bytes are still waiting when the scope ends, and the destructor
    // has to write them while the inner stream exists.
    stream.Write("ab", 2);
    EXPECT_EQ(stream.GetTime(), 77u);
    stream.SetTime(5);
    EXPECT_EQ(inner->m_time, 5u);
    EXPECT_STREQ(stream.GetName().GetText(), "inner");
  }
  EXPECT_TRUE(destroyed);
}

TEST(BufferedStream, FailingFlushInDestructionDoesNotEndTheProcess) {
  CCountingStream inner;
  inner.FailWrites(true);
  {
    CBufferedStream stream(&inner, false, false, 4, false);
    stream.Write("ab", 2);
    EXPECT_EQ(RaisedMessage([&] { stream.Flush(); }), "A file error occurred (\"inner\")!");
  }
  EXPECT_EQ(inner.TakeLog(), (Log{"GetPosition", "Write ab", "Write ab"})) << "the destructor tried once more";
}

TEST(BufferedStream, AlignedReadsStartOnBlockBoundaries) {
  // A seek goes to the very position, which tells where the inner stream
  // really went; the next fill starts at the block that holds it.
  CCountingStream inner(kTen);
  CBufferedStream stream(&inner, true, false, 4, true);
  inner.TakeLog();
  stream.SetPosition(6);
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek 6 0"}));
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1, 0), 1u);
  EXPECT_EQ(byte, '6');
  EXPECT_EQ(inner.TakeLog(), (Log{"SetPosition 4", "Read 4 -> 4"}));
  EXPECT_EQ(stream.GetPosition(), 7u);

  EXPECT_EQ(stream.Seek(1, eSeekBegin), 1u);
  EXPECT_EQ(stream.Read(&byte, 1, 0), 1u);
  EXPECT_EQ(byte, '1');
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek 1 0", "SetPosition 0", "Read 4 -> 4"}));

  EXPECT_EQ(stream.Seek(-1, eSeekEnd), 9u);
  EXPECT_EQ(stream.Read(&byte, 1, 0), 1u);
  EXPECT_EQ(byte, '9');
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek -1 2", "SetPosition 8", "Read 4 -> 2"}));

  EXPECT_EQ(stream.Seek(-4, eSeekCurrent), 6u);
  EXPECT_EQ(stream.Read(&byte, 1, 0), 1u);
  EXPECT_EQ(byte, '6');
  // A block read whole ends where the next one starts: no move to get there.
  char rest[3] = {};
  EXPECT_EQ(stream.Read(rest, 3, 0), 3u);
  EXPECT_EQ(std::string(rest, 3), "789");
  EXPECT_EQ(inner.TakeLog(), (Log{"Seek -4 1", "SetPosition 4", "Read 4 -> 4", "Read 4 -> 2"}));
}

TEST(BufferedStream, AlignedSeekPastTheEndFindsNothing) {
  CCountingStream inner(kTen);
  CBufferedStream stream(&inner, true, false, 4, true);
  stream.SetPosition(14);
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1, eReadPartial), 0u);
  EXPECT_EQ(RaisedMessage([&] { stream.Read(&byte, 1, 0); }), "End of file \"inner\"!");
  // Inside the last block, but behind the bytes it holds.
  stream.SetPosition(11);
  EXPECT_EQ(stream.Read(&byte, 1, eReadPartial), 0u);
  EXPECT_EQ(stream.GetPosition(), 11u);
  // The fill that found only "89" did not lose track of the inner stream.
  EXPECT_EQ(stream.Seek(-3, eSeekCurrent), 8u);
  EXPECT_EQ(stream.Read(&byte, 1, 0), 1u);
  EXPECT_EQ(byte, '8');
  // Bytes that another writer adds behind the end are found where they are.
  inner.Append("ABCDEFGHIJ");
  stream.SetPosition(11);
  char two[2] = {};
  EXPECT_EQ(stream.Read(two, 2, 0), 2u);
  EXPECT_EQ(std::string(two, 2), "BC");
}

TEST(BufferedStream, PositionsAreTheOnesAClampingInnerStreamTook) {
  // A memory stream keeps every position inside its content.
  struct {
    const char* what;
    uint32_t start;
    int32_t offset;
    uint32_t origin;
    uint32_t expected;
  } const rows[] = {
      {"before the start", 5, -1, eSeekBegin, 0},
      {"behind the end", 5, 5, eSeekEnd, 10},
      {"back beyond the start", 5, -20, eSeekCurrent, 0},
      {"forward beyond the end", 5, 20, eSeekCurrent, 10},
      {"past the end from the start", 5, 11, eSeekBegin, 10},
      {"an origin the memory stream ignores", 1, 2, 7, 1},
  };
  for (const bool aligned : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (aligned ? ", aligned" : ""));
      CMemoryStream memory;
      memory.Write(kTen.data(), 10);
      memory.SetPosition(0);
      CBufferedStream stream(&memory, true, false, 4, aligned);
      char byte = 0;
      stream.SetPosition(row.start);
      ASSERT_EQ(stream.Read(&byte, 1, 0), 1u);
      stream.SetPosition(row.start);
      EXPECT_EQ(stream.Seek(row.offset, row.origin), row.expected);
      EXPECT_EQ(stream.GetPosition(), row.expected);
    }
  }
  CMemoryStream memory;
  memory.Write(kTen.data(), 10);
  CBufferedStream stream(&memory, true, false, 4, false);
  stream.SetPosition(25);
  EXPECT_EQ(stream.GetPosition(), 10u);
}

TEST(BufferedStream, InnerFailureMidReadKeepsThePositionWithTheDeliveredBytes) {
  CCountingStream inner(kTen);
  // The first inner read brings a whole block straight to the caller; the second, a fill for the
  // remaining 2 bytes, fails. The position then counts the 4 delivered bytes, and reading on from
  // there gives "45".
  inner.FailReadNumber(2);
  CBufferedStream stream(&inner, true, false, 4, false);
  char buffer[6] = {};
  EXPECT_EQ(RaisedMessage([&] { stream.Read(buffer, 6, 0); }), "A file error occurred (\"inner\")!");
  EXPECT_EQ(stream.GetPosition(), 4u);
  EXPECT_EQ(stream.Read(buffer, 2, 0), 2u);
  EXPECT_EQ(std::string(buffer, 2), "45");
  stream.SetPosition(1);
  EXPECT_EQ(stream.Read(buffer, 2, 0), 2u);
  EXPECT_EQ(std::string(buffer, 2), "12");
}

TEST(BufferedStream, SetSizeKeepsWaitingBytesInPlaceOverAFile) {
  // The Win32 file stream leaves its position at the new end; the bytes still
  // waiting in the buffer belong where this stream stands, not there.
  Testing::CScopedTempDir folder;
  const std::wstring wide = folder / L"sized.bin";
  const std::string path = Testing::Narrow(wide);
  {
    auto file = std::make_unique<CWindowsFileStream>();
    // The unique_ptr keeps the file until it is open, because a failed ASSERT leaves the function
    // at once. After release() the buffered stream owns it.
    ASSERT_TRUE(file->Open(path.c_str(), eFileCreateAlways | eFileWrite));
    CBufferedStream stream(file.release(), false, true, 4, false);
    stream.Write(kTen.data(), 10);
    // At this point 8 bytes are in the file and "89" is waiting. Written from a file pointer left
    // at the new end, they would land at 10 and leave a gap at 8 and 9.
    stream.SetSize(10);
    EXPECT_EQ(stream.GetPosition(), 10u);
  }
  EXPECT_EQ(Testing::ReadFileBytes(wide), kTen);

  {
    auto file = std::make_unique<CWindowsFileStream>();
    // The stream only reads, but the file needs write access too, or SetSize would fail.
    ASSERT_TRUE(file->Open(path.c_str(), eFileOpenExisting | eFileRead | eFileWrite));
    CBufferedStream stream(file.release(), true, true, 4, false);
    char buffer[3];
    stream.Read(buffer, 3, 0);
    stream.SetSize(8);
    EXPECT_EQ(stream.GetSize(), 8u);
    EXPECT_EQ(stream.Read(buffer, 3, 0), 3u);
    EXPECT_EQ(std::string(buffer, 3), "345");
    // The file now ends at 8, so only bytes 6 and 7 are left of the three wanted.
    EXPECT_EQ(stream.Read(buffer, 3, eReadPartial), 2u);
  }
}

TEST(BufferedStream, SetSizeKeepsWritingWhereTheInnerStreamStoodAtTheStart) {
  // A stream that OpenStream moved to the end for appending, and a file
  // stream the caller had positioned before wrapping it: the bytes after
  // SetSize go behind those before it, not to the buffer's own count.
  Testing::CScopedTempDir folder;
  ASSERT_TRUE(Testing::WriteFileBytes(folder / L"append.bin", "AAAAAAAAAA"));
  {
    CWindowsFileSystem fileSystem(CUtf8String(folder.Path()), false);
    std::unique_ptr<IStream> stream = fileSystem.OpenStream("append.bin", eFileAppend | eFileWrite);
    // If OpenStream returned a bare stream, the test would pass without testing the buffer.
    ASSERT_NE(nullptr, dynamic_cast<CBufferedStream*>(stream.get()));
    stream->Write("BBBB", 4);
    // The file position was 10 at the start, while the buffered stream counts from 0 and stands at
    // 4. Going back to 4 after the resize would put the C's over the old A's; they belong at 14.
    stream->SetSize(14);
    stream->Write("CCCC", 4);
  }
  EXPECT_EQ(Testing::ReadFileBytes(folder / L"append.bin"), "AAAAAAAAAABBBBCCCC");

  const std::wstring wide = folder / L"placed.bin";
  ASSERT_TRUE(Testing::WriteFileBytes(wide, kTen));
  {
    auto file = std::make_unique<CWindowsFileStream>();
    ASSERT_TRUE(file->Open(Testing::Narrow(wide).c_str(), eFileOpenExisting | eFileWrite));
    file->SetPosition(10);
    CBufferedStream stream(file.release(), false, true, 4, false);
    stream.Write("xy", 2);
    stream.SetSize(12);
    stream.Write("zw", 2);
  }
  EXPECT_EQ(Testing::ReadFileBytes(wide), kTen + "xyzw");
}

TEST(BufferedStream, FailedInnerCallsLeaveTheStreamReadingAtItsPosition) {
  Testing::CScopedTempDir folder;
  const std::wstring wide = folder / L"read-only.bin";
  ASSERT_TRUE(Testing::WriteFileBytes(wide, kTen));
  auto file = std::make_unique<CWindowsFileStream>();
  ASSERT_TRUE(file->Open(Testing::Narrow(wide).c_str(), eFileOpenExisting | eFileRead));
  CBufferedStream stream(file.release(), true, true, 4, false);
  char buffer[3] = {};
  ASSERT_EQ(stream.Read(buffer, 3, 0), 3u);

  // Before the file's start: the system refuses, the window stays.
  EXPECT_TRUE(IoTest::Raised([&] { stream.Seek(-10, eSeekCurrent); }).raised);
  EXPECT_EQ(stream.GetPosition(), 3u);
  // This byte is the last one in the window. The read after the next failed seek has to fill from
  // the file, which works only if the file still stands at 4.
  EXPECT_EQ(stream.Read(buffer, 1, 0), 1u);
  EXPECT_EQ(buffer[0], '3');
  EXPECT_TRUE(IoTest::Raised([&] { stream.Seek(-10, eSeekBegin); }).raised);
  EXPECT_EQ(stream.Read(buffer, 1, 0), 1u);
  EXPECT_EQ(buffer[0], '4');

  // Without write access SetEndOfFile fails after the file pointer has moved
  // to the new size.
  EXPECT_TRUE(IoTest::Raised([&] { stream.SetSize(8); }).raised);
  EXPECT_EQ(stream.GetPosition(), 5u);
  // The window holds bytes 4 to 7 and the '4' is taken, so these are its last three bytes.
  EXPECT_EQ(stream.Read(buffer, 3, 0), 3u);
  EXPECT_EQ(std::string(buffer, 3), "567");
}

TEST(BufferedStream, SetTimeOnAWriteBufferOutlastsTheBytesStillWaiting) {
  Testing::CScopedTempDir folder;
  const std::wstring wide = folder / L"timed.bin";
  const uint64_t chosen = 0x01D5000012345670ull;  // a moment in 2019
  {
    auto file = std::make_unique<CWindowsFileStream>();
    ASSERT_TRUE(file->Open(Testing::Narrow(wide).c_str(), eFileCreateAlways | eFileWrite));
    // A block of 16 keeps the three bytes waiting when SetTime is called. Whenever they reach the
    // file, the chosen time must be the one left on disk after closing, so both checks come after
    // the scope.
    CBufferedStream stream(file.release(), false, true, 16, false);
    stream.Write("abc", 3);
    stream.SetTime(chosen);
  }
  EXPECT_EQ(Testing::ReadFileBytes(wide), "abc");
  EXPECT_EQ(IoTest::LastWriteTimeOnDisk(wide), chosen);
}

// The same seek on both streams: both raise, or both answer one position.
void ExpectSameSeek(IStream& plain, IStream& buffered, int32_t offset, uint32_t origin, const std::string& context) {
  uint32_t expected = 0;
  const bool plainRaised = IoTest::Raised([&] { expected = plain.Seek(offset, origin); }).raised;
  uint32_t got = 0;
  const bool bufferedRaised = IoTest::Raised([&] { got = buffered.Seek(offset, origin); }).raised;
  ASSERT_EQ(plainRaised, bufferedRaised) << context;
  if (!plainRaised) {
    EXPECT_EQ(expected, got) << context;
  }
}

// A random seek (an origin below origins, a distance of up to 20 either way)
// or SetPosition (up to 50, past the end) on both streams; returns what it did.
std::string MoveBoth(std::mt19937& random, bool seek, uint32_t origins, IStream& plain, IStream& buffered,
                     const std::string& trail) {
  if (seek) {
    const int32_t offset = static_cast<int32_t>(random() % 41) - 20;
    const uint32_t origin = random() % origins;
    const std::string step = "Seek " + std::to_string(offset) + " " + std::to_string(origin);
    ExpectSameSeek(plain, buffered, offset, origin, trail + step);
    return step;
  }
  const uint32_t position = random() % 50;
  plain.SetPosition(position);
  buffered.SetPosition(position);
  return "SetPosition " + std::to_string(position);
}

// A read buffer against the plain stream it stands for: two streams over the
// same bytes, one read through the buffer and one bare, get the same random
// reads, seeks and position changes, with positions before the start and
// past the end, while more bytes are appended behind both readers' backs.
// Every answer, every byte and every position must agree.
class CReadBufferDifferential {
 public:
  // appendBoth writes bytes at the end of what both streams read, leaving
  // both where they stand.
  CReadBufferDifferential(IStream& plain, IStream& inner, std::function<void(const std::string&)> appendBoth)
      : m_plain(plain), m_inner(inner), m_appendBoth(std::move(appendBoth)) {}

  void Run(uint32_t seed, int operations) {
    std::mt19937 random(seed);
    const uint32_t blockSizes[] = {1, 2, 3, 4, 5, 8, 16};
    const uint32_t blockSize = blockSizes[random() % 7];
    const bool aligned = random() % 2 == 0;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", block " + std::to_string(blockSize) +
                 (aligned ? ", aligned" : ", not aligned"));
    CBufferedStream buffered(&m_inner, true, false, blockSize, aligned);
    std::string trail;
    for (int i = 0; i < operations && !::testing::Test::HasFailure(); ++i) {
      const uint32_t kind = random() % 10;
      std::string step;
      if (kind < 4) {
        const uint32_t count = random() % 12;
        step = "Read " + std::to_string(count);
        char fromPlain[16] = {};
        char fromBuffered[16] = {};
        const uint32_t expected = m_plain.Read(fromPlain, count, eReadPartial);
        ASSERT_EQ(expected, buffered.Read(fromBuffered, count, eReadPartial)) << trail << step;
        ASSERT_EQ(std::string(fromPlain, expected), std::string(fromBuffered, expected)) << trail << step;
      } else if (kind < 9) {
        // Origin 3 is none of the interface's.
        step = MoveBoth(random, kind < 7, 4, m_plain, buffered, trail);
      } else {
        const std::string bytes(1 + random() % 6, static_cast<char>('A' + random() % 26));
        step = "Append " + bytes;
        m_appendBoth(bytes);
      }
      ASSERT_EQ(m_plain.GetPosition(), buffered.GetPosition()) << trail << step;
      trail += step + "; ";
    }
  }

 private:
  IStream& m_plain;
  IStream& m_inner;
  std::function<void(const std::string&)> m_appendBoth;
};

std::string RandomContent(uint32_t seed) {
  std::mt19937 random(seed ^ 0x5eedu);
  std::string content(random() % 30, '\0');
  for (char& c : content) c = static_cast<char>('a' + random() % 26);
  return content;
}

// At the end of the stream, and back to where it stood.
void AppendBehind(IStream& stream, const std::string& bytes) {
  const uint32_t position = stream.GetPosition();
  stream.SetPosition(stream.GetSize());
  stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.SetPosition(position);
}

TEST(BufferedStream, ReadBufferOverAMemoryStreamAnswersAsTheMemoryStreamAlone) {
  // The memory stream clamps every position to its content: the buffer must
  // report the positions it really took.
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    const std::string content = RandomContent(seed);
    CMemoryStream plain;
    CMemoryStream inner;
    plain.Write(content.data(), static_cast<uint32_t>(content.size()));
    inner.Write(content.data(), static_cast<uint32_t>(content.size()));
    plain.SetPosition(0);
    inner.SetPosition(0);
    CReadBufferDifferential differential(plain, inner, [&](const std::string& bytes) {
      AppendBehind(plain, bytes);
      AppendBehind(inner, bytes);
    });
    differential.Run(seed, 60);
    if (HasFailure()) return;
  }
}

TEST(BufferedStream, ReadBufferOverAFileAnswersAsTheFileAlone) {
  // Two handles read one file, which a third one extends; a file position
  // may lie past the end, and one before the start is refused.
  Testing::CScopedTempDir folder;
  const std::wstring wide = folder / L"differential.bin";
  const std::string path = Testing::Narrow(wide);
  const EFileMode readMode = eFileOpenExisting | eFileRead | eFileShareRead | eFileShareWrite;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    ASSERT_TRUE(Testing::WriteFileBytes(wide, RandomContent(seed)));
    CWindowsFileStream plain;
    CWindowsFileStream inner;
    CWindowsFileStream appender;
    ASSERT_TRUE(plain.Open(path.c_str(), readMode));
    ASSERT_TRUE(inner.Open(path.c_str(), readMode));
    ASSERT_TRUE(appender.Open(path.c_str(), eFileOpenExisting | eFileWrite | eFileShareRead | eFileShareWrite));
    CReadBufferDifferential differential(plain, inner, [&](const std::string& bytes) {
      appender.Seek(0, eSeekEnd);
      appender.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
    differential.Run(seed, 60);
    if (HasFailure()) return;
  }
}

// A write buffer against the plain stream: random writes, seeks, position
// changes and flushes, positions past the end included. Every position must
// agree, and in the end so must the bytes.
void RunWriteBufferDifferential(IStream& plain, IStream& inner, uint32_t seed, int operations) {
  std::mt19937 random(seed);
  const uint32_t blockSizes[] = {1, 2, 3, 4, 5, 8, 16};
  const uint32_t blockSize = blockSizes[random() % 7];
  SCOPED_TRACE("seed " + std::to_string(seed) + ", block " + std::to_string(blockSize));
  CBufferedStream buffered(&inner, false, false, blockSize, false);
  std::string trail;
  for (int i = 0; i < operations && !::testing::Test::HasFailure(); ++i) {
    const uint32_t kind = random() % 10;
    std::string step;
    if (kind < 5) {
      const std::string bytes(random() % 12, static_cast<char>('a' + random() % 26));
      step = "Write " + bytes;
      plain.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
      buffered.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } else if (kind < 9) {
      step = MoveBoth(random, kind < 7, 3, plain, buffered, trail);
    } else {
      step = "Flush";
      buffered.Flush();
    }
    ASSERT_EQ(plain.GetPosition(), buffered.GetPosition()) << trail << step;
    trail += step + "; ";
  }
  buffered.Flush();
}

TEST(BufferedStream, WriteBufferOverAMemoryStreamWritesAsTheMemoryStreamAlone) {
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    CMemoryStream plain;
    CMemoryStream inner;
    RunWriteBufferDifferential(plain, inner, seed, 60);
    ASSERT_EQ(IoTest::Content(plain), IoTest::Content(inner));
    if (HasFailure()) return;
  }
}

TEST(BufferedStream, WriteBufferOverAFileWritesAsTheFileAlone) {
  Testing::CScopedTempDir folder;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const std::wstring plainPath = folder / L"plain.bin";
    const std::wstring innerPath = folder / L"buffered.bin";
    {
      CWindowsFileStream plain;
      CWindowsFileStream inner;
      ASSERT_TRUE(plain.Open(Testing::Narrow(plainPath).c_str(), eFileCreateAlways | eFileWrite));
      ASSERT_TRUE(inner.Open(Testing::Narrow(innerPath).c_str(), eFileCreateAlways | eFileWrite));
      RunWriteBufferDifferential(plain, inner, seed, 60);
    }
    ASSERT_EQ(Testing::ReadFileBytes(plainPath), Testing::ReadFileBytes(innerPath)) << "seed " << seed;
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace CBase
