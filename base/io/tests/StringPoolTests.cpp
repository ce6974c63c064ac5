/*
 * Checks that CStringPool keeps one copy of each distinct key and how it lays the copies out in
 * memory. Intern looks the key up in the pool's hash set and, for a new one, places its text in
 * the newest block or in a fresh block linked to the previous one. The tests read the pool's
 * private pointers to follow that chain, so they depend on the block layout. Equal text addresses
 * mean that the stored copy was reused.
 */
#include "base/io/StringPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/text/TextHash.h"

namespace CBase {

// The pool's blocks and count; only tests look inside.
struct SStringPoolTestAccess {
  static const void* NewestBlock(const CStringPool& pool) { return pool.m_blocks; }
  static const char* Current(const CStringPool& pool) { return pool.m_current; }
  static const char* End(const CStringPool& pool) { return pool.m_end; }
  static uint32_t Count(const CStringPool& pool) { return pool.m_set.GetCount(); }
};

namespace {

using Access = SStringPoolTestAccess;

// A block starts with the pointer to the block before it, and its first text follows directly.
const char* BlockText(const void* block) { return static_cast<const char*>(block) + sizeof(void*); }
// Reads that leading pointer; it is null in the first block.
const void* BlockLink(const void* block) { return *static_cast<const void* const*>(block); }

TEST(StringPool, InterningEqualTextsGivesOneCopy) {
  CStringPool pool;
  const std::string first = "data\\base\\x.ini";
  const std::string second = first;
  const CHashKey a = pool.Intern(first.c_str());
  const CHashKey b = pool.Intern(second.c_str());
  EXPECT_EQ(a.text, b.text);
  // The pool must hand out its own copy, as the caller's string may go away.
  EXPECT_NE(first.c_str(), a.text);
  EXPECT_STREQ("data\\base\\x.ini", a.text);
  EXPECT_EQ(HashText("data\\base\\x.ini"), a.hash);
  EXPECT_EQ(1u, Access::Count(pool));
  EXPECT_NE(a.text, pool.Intern("data\\base").text);
  EXPECT_EQ(2u, Access::Count(pool));
}

TEST(StringPool, InterningAKeyStoresItsHashAndReturnsTheStoredKey) {
  CStringPool pool;
  // The given hash is stored as it is, not computed again from the text, which is why 7 comes
  // back.
  const CHashKey stored = pool.Intern(CHashKey{7, "seven"});
  EXPECT_EQ(7u, stored.hash);
  EXPECT_EQ(stored.text, pool.Intern(CHashKey{7, "seven"}).text);
  // The same text under another hash is another key.
  EXPECT_NE(stored.text, pool.Intern(CHashKey{8, "seven"}).text);
}

TEST(StringPool, TextsShareBlocksOfFourKilobytes) {
  CStringPool pool;
  const CHashKey a = pool.Intern("a");
  const void* block = Access::NewestBlock(pool);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(nullptr, BlockLink(block));
  EXPECT_EQ(BlockText(block), a.text);
  EXPECT_EQ(static_cast<const char*>(block) + 4096, Access::End(pool));
  const CHashKey b = pool.Intern("bc");
  // "a" and its terminator take two bytes, and the next text follows without padding.
  EXPECT_EQ(a.text + 2, b.text);
  EXPECT_EQ(block, Access::NewestBlock(pool));
}

TEST(StringPool, ATextThatDoesNotFitStartsOverInANewBlock) {
  CStringPool pool;
  const std::string big(4000, 'x');
  pool.Intern(big.c_str());
  const void* first = Access::NewestBlock(pool);
  // With a four-byte link, 4096 - 4 - 4001 leaves those 91 bytes, while this text needs 201 with
  // its terminator.
  const std::string next(200, 'y');  // 91 bytes are left in the first block
  const CHashKey key = pool.Intern(next.c_str());
  const void* second = Access::NewestBlock(pool);
  ASSERT_NE(first, second);
  EXPECT_EQ(first, BlockLink(second));
  EXPECT_EQ(BlockText(second), key.text);
  EXPECT_EQ(next, key.text);
  EXPECT_EQ(static_cast<const char*>(second) + 4096, Access::End(pool));
}

TEST(StringPool, ALongTextGetsABlockOfExactlyLinkTextAndTerminator) {
  CStringPool pool;
  pool.Intern("short");
  const void* before = Access::NewestBlock(pool);
  // Text and terminator take 5001 bytes, more than a 4096-byte block can hold.
  const std::string longText(5000, 'z');
  const CHashKey key = pool.Intern(longText.c_str());
  const void* block = Access::NewestBlock(pool);
  ASSERT_NE(before, block);
  EXPECT_EQ(before, BlockLink(block));
  EXPECT_EQ(BlockText(block), key.text);
  EXPECT_EQ(longText, key.text);
  EXPECT_EQ(key.text + 5001, Access::End(pool));
  // Current equals End when no room is left, so a later text cannot be placed behind this one.
  EXPECT_EQ(Access::End(pool), Access::Current(pool));
  // The block is full, so the next text opens a normal block after it.
  const CHashKey after = pool.Intern("after");
  EXPECT_EQ(block, BlockLink(Access::NewestBlock(pool)));
  EXPECT_STREQ("after", after.text);
  EXPECT_EQ(longText, pool.Intern(longText.c_str()).text);
}

TEST(StringPool, TheEmptyAndTheNullTextAreOneKeyWithHashZero) {
  CStringPool pool;
  const CHashKey empty = pool.Intern("");
  EXPECT_EQ(0u, empty.hash);
  EXPECT_STREQ("", empty.text);
  // Null is treated as the empty text, so both give the same stored address.
  EXPECT_EQ(empty.text, pool.Intern(static_cast<const char*>(nullptr)).text);
}

TEST(StringPool, TheProcessPoolIsOneObject) {
  EXPECT_EQ(&GetStringPool(), &GetStringPool());
  const CHashKey key = GetStringPool().Intern("string pool test key");
  // The temporary string holds the same characters at another address, so equal results show a
  // match by content.
  EXPECT_EQ(key.text, GetStringPool().Intern(std::string("string pool test key").c_str()).text);
}

}  // namespace
}  // namespace CBase
