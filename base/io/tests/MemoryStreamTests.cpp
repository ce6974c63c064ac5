/*
 * Checks the growable in-memory stream: how writes, resizes and seeks move its size, capacity and
 * position, and what is left after a failure. Most tests write a short text, which leaves the
 * position at its end, then set the position before the call under test. Sizes are 32-bit, so
 * several cases sit at the edge where a sum would wrap. Streams also serve as sources for each
 * other, and one source overstates its size to make a read fail midway.
 */
#include "base/io/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/io/Exception.h"
#include "base/io/tests/IoTestSupport.h"
#include "base/memory/Memory.h"

namespace CBase {
namespace {

// Writes at the current position and without a terminating zero, so the stream's size equals the
// length of the text.
void WriteText(CMemoryStream& stream, const std::string& text) {
  stream.Write(text.data(), static_cast<uint32_t>(text.size()));
}

using IoTest::Content;
using IoTest::RaisedMessage;

// A source whose size promises more bytes than it holds, so its Read raises
// end of file like a file that shrank under the reader.
class CShortSource : public CMemoryStream {
 public:
  explicit CShortSource(uint32_t missing) : m_missing(missing) {}
  // Only the reported size is raised; the bytes held stay as written. The sum must stay within 32
  // bits, or the source would report too little instead of too much.
  uint32_t GetSize() override { return CMemoryStream::GetSize() + m_missing; }

 private:
  uint32_t m_missing;
};

TEST(MemoryStream, NewStreamHasNoBuffer) {
  CMemoryStream stream;
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.GetData(), nullptr);
  EXPECT_EQ(stream.GetTime(), 0u);
  // A null destination returns 0 even though five bytes are asked of an empty stream, while the
  // one-byte read below raises.
  EXPECT_EQ(stream.Read(nullptr, 5, 0), 0u);
  char byte = 0;
  EXPECT_EQ(RaisedMessage([&] { stream.Read(&byte, 1, 0); }), "End of file!");
}

TEST(MemoryStream, WritesDoubleTheCapacityWithA1024ByteFloor) {
  CMemoryStream stream;
  WriteText(stream, "0123456789");
  EXPECT_EQ(stream.GetCapacity(), 1024u);
  EXPECT_EQ(stream.GetSize(), 10u);
  EXPECT_EQ(stream.GetPosition(), 10u);
  EXPECT_EQ(Content(stream), "0123456789");

  // 10 + 1014 fills the 1024 bytes exactly, which must not grow the buffer yet; the single byte
  // after it does.
  WriteText(stream, std::string(1014, 'x'));
  EXPECT_EQ(stream.GetCapacity(), 1024u) << "exactly full";
  WriteText(stream, "y");
  EXPECT_EQ(stream.GetCapacity(), 2048u);
  EXPECT_EQ(stream.GetSize(), 1025u);
  EXPECT_EQ(Content(stream).substr(0, 11), "0123456789x");

  // When doubling is not enough, the request itself is the new capacity.
  CMemoryStream big;
  WriteText(big, "a");
  // One byte gives a capacity of 1024. The next write needs 5000, more than the doubled 2048, so
  // the capacity becomes 5000.
  WriteText(big, std::string(4999, 'b'));
  EXPECT_EQ(big.GetCapacity(), 5000u);
  EXPECT_EQ(big.GetSize(), 5000u);
}

TEST(MemoryStream, WriteInsideTheContentOverwritesWithoutGrowing) {
  CMemoryStream stream;
  WriteText(stream, "abcdef");
  stream.SetPosition(2);
  WriteText(stream, "XY");
  EXPECT_EQ(Content(stream), "abXYef");
  EXPECT_EQ(stream.GetPosition(), 4u);
  // A null source or a zero count is ignored and leaves the position alone.
  stream.Write(nullptr, 3);
  stream.Write("z", 0);
  EXPECT_EQ(Content(stream), "abXYef");
  EXPECT_EQ(stream.GetPosition(), 4u);
}

TEST(MemoryStream, WriteOfItsOwnContentSurvivesTheGrowth) {
  // The growth frees the block that the source points into.
  CMemoryStream stream;
  std::string expected;
  for (int i = 0; i < 1024; ++i) expected += static_cast<char>('a' + i % 26);
  WriteText(stream, expected);
  ASSERT_EQ(stream.GetCapacity(), 1024u);
  // The position is at 1024 with the buffer full, so this write must grow to 2048 while its source
  // is still the old block.
  stream.Write(stream.GetData(), 1024);
  EXPECT_EQ(stream.GetCapacity(), 2048u);
  EXPECT_EQ(Content(stream), expected + expected);

  // Overlapping ranges inside one buffer.
  stream.SetPosition(1);
  // Copies "abcd" from offset 0 to offset 1. A plain forward byte copy would read back what it had
  // just written and give "aaaaaf".
  stream.Write(stream.GetData(), 4);
  EXPECT_EQ(Content(stream).substr(0, 6), "aabcdf");
}

TEST(MemoryStream, ResizeAndSetSizeAllocateExactly) {
  CMemoryStream zeroed;
  zeroed.SetSize(8);
  // An explicit size is allocated as asked, without the 1024-byte floor that writes have.
  EXPECT_EQ(zeroed.GetCapacity(), 8u);
  EXPECT_EQ(Content(zeroed), std::string(8, '\0'));
  EXPECT_EQ(zeroed.GetPosition(), 0u);

  CMemoryStream raw;
  raw.Resize(8, false);
  EXPECT_EQ(raw.GetCapacity(), 8u);
  // Only the sizes are checked here, since without zero fill the new bytes have no promised value.
  EXPECT_EQ(raw.GetSize(), 8u);

  // Zero fill clears the bytes that come back into the content.
  CMemoryStream stream;
  WriteText(stream, "abcdef");
  stream.Resize(2, false);
  // Shrinking to 2 left "cd" in the buffer behind the content, so growing back to 4 has to clear
  // those two bytes.
  stream.Resize(4, true);
  // The explicit length of 4 is needed because a string built from the bare literal would stop at
  // its first zero.
  EXPECT_EQ(Content(stream), std::string("ab\0\0", 4));
  EXPECT_EQ(stream.GetCapacity(), 1024u);
}

TEST(MemoryStream, ShrinkingBelowThePositionPullsItBack) {
  CMemoryStream stream;
  WriteText(stream, "abcdef");
  // The position was 6 after the write and would now lie outside the content, so it drops to the
  // new size.
  stream.Resize(3, false);
  EXPECT_EQ(stream.GetPosition(), 3u);
  EXPECT_EQ(stream.GetCapacity(), 1024u);
  stream.SetPosition(1);
  stream.Resize(5, true);
  EXPECT_EQ(stream.GetPosition(), 1u) << "growing keeps the position";
  // Setting the position clamps as well: 100 becomes 5, the current size.
  stream.SetPosition(100);
  EXPECT_EQ(stream.GetPosition(), 5u);
}

TEST(MemoryStream, SetCapacityNeverCutsTheContent) {
  CMemoryStream stream;
  WriteText(stream, "hello");
  ASSERT_EQ(stream.GetCapacity(), 1024u);
  // A request below the size is raised to it, so 2 becomes 5 and the spare room is given back.
  stream.SetCapacity(2);
  EXPECT_EQ(stream.GetCapacity(), 5u);
  EXPECT_EQ(Content(stream), "hello");
  stream.SetCapacity(4096);
  stream.SetCapacity(0);
  EXPECT_EQ(stream.GetCapacity(), 5u);
  EXPECT_NE(stream.GetData(), nullptr);
  EXPECT_EQ(Content(stream), "hello");

  // Reserving never shrinks, and it allocates just what is asked: 64 here, not 1024.
  stream.Reserve(3);
  EXPECT_EQ(stream.GetCapacity(), 5u);
  stream.Reserve(64);
  EXPECT_EQ(stream.GetCapacity(), 64u);

  stream.Release();
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.GetData(), nullptr);
}

TEST(MemoryStream, SeeksAreClampedToTheContent) {
  struct SCase {
    const char* label;
    uint32_t start;
    int32_t offset;
    uint32_t origin;
    uint32_t expected;
  };
  // The content is always the three bytes "abc". Seeking to -1 from the beginning must give 0;
  // read as unsigned, it would be huge and clamp to 3. INT32_MIN has no positive counterpart in 32
  // bits, so negating it would overflow. An unknown origin leaves the position where it was.
  const SCase cases[] = {
      {"begin past the end", 1, 7, eSeekBegin, 3},
      {"begin negative", 2, -1, eSeekBegin, 0},
      {"begin inside", 0, 2, eSeekBegin, 2},
      {"current forward inside", 1, 2, eSeekCurrent, 3},
      {"current forward past the end", 1, 3, eSeekCurrent, 3},
      {"current back inside", 3, -2, eSeekCurrent, 1},
      {"current back past the start", 1, -2, eSeekCurrent, 0},
      {"current by the most negative offset", 3, INT32_MIN, eSeekCurrent, 0},
      {"end back inside", 0, -1, eSeekEnd, 2},
      {"end back past the start", 2, -5, eSeekEnd, 0},
      {"end forward", 0, 5, eSeekEnd, 3},
      {"end by the most negative offset", 0, INT32_MIN, eSeekEnd, 0},
      {"unknown origin", 1, 1, 7, 1},
  };
  // A fresh stream for each row keeps one seek from affecting the next.
  for (const SCase& row : cases) {
    SCOPED_TRACE(row.label);
    CMemoryStream stream;
    WriteText(stream, "abc");
    stream.SetPosition(row.start);
    EXPECT_EQ(stream.Seek(row.offset, row.origin), row.expected);
    EXPECT_EQ(stream.GetPosition(), row.expected);
  }
}

TEST(MemoryStream, ShortReadRaisesBeforeCopyingUnlessPartial) {
  CMemoryStream stream;
  stream.SetName("notes.txt");
  WriteText(stream, "0123456789");
  // Four of the ten bytes are left, fewer than the reads below ask for.
  stream.SetPosition(6);
  char buffer[10] = {};
  EXPECT_EQ(RaisedMessage([&] { stream.Read(buffer, 10, 0); }), "End of file \"notes.txt\"!");
  EXPECT_EQ(stream.GetPosition(), 6u);
  EXPECT_EQ(buffer[0], '\0') << "nothing copied before raising";

  // Raised a second time to see the kind and the file name, which the message helper does not
  // return.
  try {
    stream.Read(buffer, 10, 0);
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& error) {
    EXPECT_EQ(error.GetKind(), eFileErrorEndOfFile);
    EXPECT_STREQ(error.GetFileName().GetText(), "notes.txt");
  }

  EXPECT_EQ(stream.Read(buffer, 10, eReadPartial), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(stream.GetPosition(), 10u);
  // At the end a partial read returns 0 instead of raising, so a reading loop can stop on it.
  EXPECT_EQ(stream.Read(buffer, 10, eReadPartial), 0u);
  EXPECT_EQ(stream.Read(buffer, 0, 0), 0u);
}

TEST(MemoryStream, DetachHandsOverTheBuffer) {
  CMemoryStream stream;
  stream.SetName("kept");
  WriteText(stream, "abc");
  // Ownership of the block passes to the caller, who has to release it with MemFree. The stream
  // forgets the block but keeps its name.
  uint8_t* block = stream.Detach();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 3), "abc");
  EXPECT_EQ(stream.GetData(), nullptr);
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetCapacity(), 0u);
  EXPECT_EQ(stream.GetPosition(), 0u);
  EXPECT_STREQ(stream.GetName().GetText(), "kept");
  MemFree(block);

  // The stream is usable again afterwards.
  WriteText(stream, "de");
  EXPECT_EQ(Content(stream), "de");
}

TEST(MemoryStream, ReadFromSizesTheContentExactly) {
  CMemoryStream source;
  source.SetName("data\\file.ini");
  WriteText(source, "0123456789");
  source.SetPosition(0);

  CMemoryStream copy;
  // The second argument is extra capacity behind the content, the third rewinds the receiving
  // stream. The name comes over from the source too.
  EXPECT_EQ(copy.ReadFrom(source, 0, true), 10u);
  EXPECT_EQ(copy.GetCapacity(), 10u);
  EXPECT_EQ(Content(copy), "0123456789");
  EXPECT_EQ(copy.GetPosition(), 0u);
  EXPECT_STREQ(copy.GetName().GetText(), "data\\file.ini");

  // Reading moved the source to its end, so it must be put back before each reuse or nothing would
  // be left to read.
  source.SetPosition(0);
  CMemoryStream roomy;
  EXPECT_EQ(roomy.ReadFrom(source, 2, true), 10u);
  // Ten bytes of content plus two of extra room; the extra counts towards the capacity but not the
  // size.
  EXPECT_EQ(roomy.GetCapacity(), 12u);
  EXPECT_EQ(roomy.GetSize(), 10u);
  EXPECT_EQ(roomy.GetPosition(), 0u);

  // The content replaces what was there, even when that was longer.
  source.SetPosition(0);
  CMemoryStream reused;
  WriteText(reused, std::string(40, 'z'));
  // The position stood at 40 after the write and is cut to the new size of 10.
  EXPECT_EQ(reused.ReadFrom(source, 0, false), 10u);
  EXPECT_EQ(Content(reused), "0123456789");
  EXPECT_EQ(reused.GetPosition(), 10u) << "without rewind the position is only clamped";

  CMemoryStream empty;
  CMemoryStream fromEmpty;
  EXPECT_EQ(fromEmpty.ReadFrom(empty, 0, true), 0u);
  EXPECT_EQ(fromEmpty.GetSize(), 0u);
}

TEST(MemoryStream, ReadFromTakesTheRestOfASourceThatIsNotAtItsStart) {
  CMemoryStream source;
  WriteText(source, "0123456789");
  source.SetPosition(4);
  CMemoryStream copy;
  // The count comes from what is left after the position: 10 - 4 = 6.
  EXPECT_EQ(copy.ReadFrom(source, 0, true), 6u);
  EXPECT_EQ(Content(copy), "456789");
}

TEST(MemoryStream, ReadFromLeavesTheStreamEmptyWhenTheSourceFails) {
  // The source reports 15 bytes but holds 10, so the failure comes only once the copy is being
  // filled.
  CShortSource source(5);
  source.SetName("short.bin");
  WriteText(source, "0123456789");
  source.SetPosition(0);

  CMemoryStream copy;
  WriteText(copy, "previous content");
  EXPECT_EQ(RaisedMessage([&] { copy.ReadFrom(source, 0, true); }), "End of file \"short.bin\"!");
  // Neither the previous text nor a half-read one may pass for content after the failure.
  EXPECT_EQ(copy.GetSize(), 0u);
  EXPECT_EQ(copy.GetPosition(), 0u);
  EXPECT_GE(copy.GetCapacity(), 15u) << "the buffer is kept for reuse";
}

TEST(MemoryStream, ReadFromRefusesAnExtraCapacityThatWouldWrap) {
  // Without the check the room after the content would be two bytes short of
  // what the caller was promised, and a caller writing there would overrun.
  CShortSource source(UINT32_MAX - 1);
  // With the one byte written below, the source reports 1 + 4294967294 = 4294967295 bytes. Adding
  // 2 for the extra room would wrap to 1.
  source.SetName("huge");
  WriteText(source, "x");
  source.SetPosition(0);
  CMemoryStream copy;
  WriteText(copy, "abc");
  // The receiving stream was never named, so "huge" in the message shows that it takes the
  // source's name before the size is checked.
  EXPECT_EQ(RaisedMessage([&] { copy.ReadFrom(source, 2, true); }),
            "Memory stream huge cannot hold more than 4294967295 bytes!");
  EXPECT_EQ(copy.GetSize(), 0u);
}

TEST(MemoryStream, AppendFromReadsAtThePosition) {
  CMemoryStream source;
  source.SetName("source");
  WriteText(source, "XYZ");
  source.SetPosition(0);

  CMemoryStream stream;
  WriteText(stream, "abcd");
  stream.SetPosition(2);
  // The bytes go to the position, not to the end: "cd" is overwritten and the content grows from 4
  // to 5.
  stream.AppendFrom(source, 3);
  EXPECT_EQ(Content(stream), "abXYZ");
  EXPECT_EQ(stream.GetPosition(), 5u);
  EXPECT_EQ(stream.GetCapacity(), 1024u);

  // A source that runs dry leaves the stream grown but the position where it was.
  source.SetPosition(1);
  // Two bytes are left in the source and four are asked for. The stream has already grown from 5
  // to 9 when the read raises, so a caller that catches this must not trust the last four bytes.
  EXPECT_EQ(RaisedMessage([&] { stream.AppendFrom(source, 4); }), "End of file \"source\"!");
  EXPECT_EQ(stream.GetSize(), 9u);
  EXPECT_EQ(stream.GetPosition(), 5u);

  // A zero count changes nothing; in particular it does not cut the content back to the position.
  stream.AppendFrom(source, 0);
  EXPECT_EQ(stream.GetSize(), 9u);
}

TEST(MemoryStream, GrowthPastFourGigabytesRaisesInsteadOfWrapping) {
  // position + count would wrap to a small end, the buffer would not grow,
  // and the copy would run far past it.
  CMemoryStream stream;
  stream.SetName("m");
  WriteText(stream, "ab");
  stream.SetPosition(1);
  // One byte is enough as a source, because the size check must raise before anything is copied: 1
  // + 4294967295 would wrap to 0.
  const char source[1] = {'x'};
  const std::string expected = "Memory stream m cannot hold more than 4294967295 bytes!";
  EXPECT_EQ(RaisedMessage([&] { stream.Write(source, UINT32_MAX); }), expected);
  CMemoryStream other;
  // The other stream is empty, so getting the size message rather than an end of file shows that
  // the check comes before the read.
  EXPECT_EQ(RaisedMessage([&] { stream.AppendFrom(other, UINT32_MAX); }), expected);
  EXPECT_EQ(Content(stream), "ab");
  EXPECT_EQ(stream.GetPosition(), 1u);
}

TEST(MemoryStream, FailedAllocationKeepsTheStream) {
  CMemoryStream stream;
  WriteText(stream, "abc");
  const uint8_t* data = stream.GetData();
  // 0xFFFFFFF0 still fits a 32-bit size, so the expected message is that of the allocation and not
  // of the size limit.
  EXPECT_EQ(RaisedMessage([&] { stream.SetSize(0xFFFFFFF0u); }), "Out of memory!");
  // The same address shows that the old block is not given up before a new one has been obtained.
  EXPECT_EQ(stream.GetData(), data);
  EXPECT_EQ(stream.GetCapacity(), 1024u);
  EXPECT_EQ(Content(stream), "abc");
  EXPECT_EQ(stream.GetPosition(), 3u);
}

}  // namespace
}  // namespace CBase
