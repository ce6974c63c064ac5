/*
 * Tests string arrays and the block pool under them: elements and pool items keep their addresses
 * while storage grows, dropped elements lose their text, and a refused allocation surfaces as the
 * library's exception with the array unchanged. Growth tests record addresses, enlarge the array
 * or pool, then compare the same addresses again. Two access classes read private state so that
 * tests can count blocks; the array's one fetches its pool and passes it to the pool's one. Table
 * sizes and allocated blocks are checked apart, because reserving extends the table while blocks
 * appear on first use.
 */
#include "base/text/StringArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/BlockPool.h"
#include "base/text/Exception.h"

using CBase::CBlockPool;
using CBase::CException;
using CBase::CStringArray;
using CBase::CUtf8String;

namespace CBase {

// Reads the pool's block table, which callers never see.
class CBlockPoolTestAccess {
 public:
  static uint32_t TableSize(const CBlockPool& pool) { return pool.m_blockCount; }
  static uint32_t AllocatedBlocks(const CBlockPool& pool) {
    uint32_t count = 0;
    // Table entries may be null: with 32 items per block, using items 0 and 100 fills entries 0
    // and 3, so the count is 2 although the table is longer.
    for (uint32_t i = 0; i < pool.m_blockCount; ++i) count += pool.m_blocks[i] != nullptr ? 1 : 0;
    return count;
  }
};

class CStringArrayTestAccess {
 public:
  static uint32_t AllocatedBlocks(const CStringArray& array) {
    return CBlockPoolTestAccess::AllocatedBlocks(*array.m_pool);
  }
};

}  // namespace CBase

namespace {

uint32_t AllocatedBlocks(const CBlockPool& pool) { return CBase::CBlockPoolTestAccess::AllocatedBlocks(pool); }
uint32_t AllocatedBlocks(const CStringArray& array) { return CBase::CStringArrayTestAccess::AllocatedBlocks(array); }

}  // namespace

TEST(StringArray, ResizeMakesEmptyElementsAndDestroysDroppedOnes) {
  CStringArray array;
  EXPECT_EQ(array.GetCount(), 0u);
  array.Resize(3);
  ASSERT_EQ(array.GetCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(array[i].IsEmpty());
    // Zero capacity shows that the string holds no storage, which IsEmpty alone would not tell
    // from a cleared string.
    EXPECT_EQ(array[i].GetCapacity(), 0u);
    array[i] = ("text " + std::to_string(i)).c_str();
  }
  array.Resize(1);
  EXPECT_EQ(array.GetCount(), 1u);
  EXPECT_STREQ(array[0].GetText(), "text 0");
  // The dropped elements were destroyed: growing again gives empty ones.
  array.Resize(3);
  EXPECT_STREQ(array[0].GetText(), "text 0");
  EXPECT_TRUE(array[1].IsEmpty());
  EXPECT_EQ(array[1].GetCapacity(), 0u);
  EXPECT_TRUE(array[2].IsEmpty());
}

TEST(StringArray, ElementsNeverMoveWhileTheArrayGrows) {
  CStringArray array;
  array.Resize(1);
  array[0] = "first";
  const CUtf8String* first = &array[0];
  const char* firstText = array[0].GetText();

  array.Resize(40);
  EXPECT_EQ(&array[0], first);
  EXPECT_EQ(array[0].GetText(), firstText);
  // 40 elements at 32 per block need two blocks, so elements 32 to 39 live apart from the first
  // ones.
  EXPECT_EQ(AllocatedBlocks(array), 2u);

  std::vector<const CUtf8String*> addresses;
  for (uint32_t i = 0; i < 40; ++i) addresses.push_back(&array[i]);
  array.Resize(1000);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(&array[i], addresses[i]) << "element " << i;
  EXPECT_EQ(AllocatedBlocks(array), 32u);  // 1000 / 32, rounded up
  EXPECT_STREQ(array[0].GetText(), "first");
}

TEST(StringArray, ShrinkingKeepsPoolItemsForReuse) {
  CStringArray array;
  array.Resize(64);
  const CUtf8String* last = &array[63];
  array.Resize(0);
  EXPECT_EQ(AllocatedBlocks(array), 2u);
  array.Resize(64);
  EXPECT_EQ(&array[63], last);
  EXPECT_TRUE(array[63].IsEmpty());
}

TEST(StringArray, FindContainingSearchesFromStart) {
  CStringArray array;
  array.Resize(4);
  array[0] = "Data";
  array[1] = "Base";
  array[2] = "Database";
  array[3] = "";
  struct {
    const char* text;
    uint32_t start;
    int32_t expected;
  } const cases[] = {
      {"Data", 0, 0}, {"Data", 1, 2}, {"base", 0, 2}, {"ase", 0, 1}, {"x", 0, -1}, {"Base", 9, -1},
  };
  // The search is case-sensitive: "base" passes over "Base" and is found in "Database" at 2. A
  // start beyond the four elements gives -1.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start));
    EXPECT_EQ(array.FindContaining(c.text, c.start), c.expected);
  }
}

TEST(BlockPool, TableGrowsToTwiceItsSizeOrTheNeedWithoutAllocatingBlocks) {
  CBlockPool pool(16, 32);
  struct {
    uint32_t items;
    uint32_t tableSize;
  } const steps[] = {
      {0, 0}, {1, 1}, {32, 1}, {33, 2}, {65, 4}, {129, 8}, {100, 8}, {1000, 32},
  };
  // The steps share one pool, so their order matters. 65 items need 3 blocks and doubling 2 gives
  // 4; 1000 items need 32, more than twice 8, so the need wins; 100 items after 129 do not shrink
  // the table.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.items);
    pool.Reserve(s.items);
    EXPECT_EQ(CBase::CBlockPoolTestAccess::TableSize(pool), s.tableSize);
  }
  EXPECT_EQ(AllocatedBlocks(pool), 0u);
}

TEST(BlockPool, ItemsLieSideBySideInTheirBlock) {
  CBlockPool pool(12, 32);
  char* item0 = static_cast<char*>(pool.GetItem(0));
  EXPECT_EQ(AllocatedBlocks(pool), 1u);
  EXPECT_EQ(static_cast<char*>(pool.GetItem(31)), item0 + 31 * 12);
  EXPECT_EQ(pool.GetItem(0), item0);
  // Item 100 needs only block 3; blocks 1 and 2 stay unallocated.
  char* item100 = static_cast<char*>(pool.GetItem(100));
  EXPECT_EQ(AllocatedBlocks(pool), 2u);
  // Item 96 is 3 * 32, the first of block 3, so item 100 lies four items of 12 bytes after it.
  EXPECT_EQ(static_cast<char*>(pool.GetItem(96)), item100 - 4 * 12);
  EXPECT_EQ(pool.GetItem(0), item0);
}

TEST(StringArray, ExhaustedMemoryRaisesTheLibrarysOutOfMemory) {
  CStringArray array;
  array.Resize(2);
  array[0] = "kept";
  // A table of 2^30 pointers is 4 GiB, which malloc refuses; one of 2^31
  // needs more than 32 bits of bytes and must not wrap.
  for (const uint32_t count : {0x3FFFFFFFu, 0x7FFFFFFFu}) {
    SCOPED_TRACE(count);
    try {
      array.Resize(count);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_STREQ(e.GetMessageText().GetText(), "Out of memory!");
      // Both counts must fail at the library's same raise, whichever check stops them.
      EXPECT_EQ(e.GetLine(), 68);
    }
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_STREQ(array[0].GetText(), "kept");
  }

  CBlockPool table(16, 1);
  EXPECT_THROW(table.Reserve(0x7FFFFFFFu), CException);
  CBlockPool block(0x08000000u, 32);  // one block of 4 GiB
  // 0x08000000 * 32 is 2^32, which would become 0 in 32-bit arithmetic and turn the request into
  // an empty one.
  EXPECT_THROW(block.GetItem(0), CException);
}
