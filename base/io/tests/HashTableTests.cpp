/*
 * Checks the open-addressing hash table through its set and map forms: sizing, growth, probing,
 * overwriting and a failed allocation. Keys pair a hash with a pointer to text that the caller
 * owns, so each test keeps its strings alive while the table is in use. Several tests give the
 * hash by hand, which puts a key in a known slot and makes collisions certain. Expectations on
 * slots assume the 16 slots of a new table, where the home slot is the hash modulo 16.
 */
#include "base/io/HashTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/io/Exception.h"
#include "base/text/TextHash.h"
#include "testing/AllocationHooks.h"

namespace CBase {
namespace {

// Texts that outlive the table, as the pool's would.
std::vector<std::string> MakeTexts(int count) {
  std::vector<std::string> texts;
  // A stored key points at the characters of these strings. The vector must not grow once keys are
  // inserted: short strings hold their characters inside the object, so a reallocation would move
  // them.
  for (int i = 0; i < count; ++i) texts.push_back("key" + std::to_string(i));
  return texts;
}

TEST(HashTable, CapacityIsAPowerOfTwoOfAtLeastSixteen) {
  const struct {
    uint32_t requested;
    uint32_t capacity;
  } cases[] = {{0, 16}, {5, 16}, {16, 16}, {17, 32}, {64, 64}, {65, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    CHashSet set(c.requested);
    EXPECT_EQ(c.capacity, set.GetCapacity());
    // The budget of an empty table is three quarters of its slots: 12 of 16, 24 of 32, 96 of 128.
    EXPECT_EQ(static_cast<int32_t>(c.capacity - c.capacity / 4), set.GetBudget());
  }
}

TEST(HashTable, GrowsWhenTheTwelfthKeyGoesIntoSixteenSlotsAndAgainAtTheTwentyFourth) {
  const std::vector<std::string> texts = MakeTexts(24);
  CHashSet set;
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i + 1);
    set.Insert(CHashKey::Make(texts[i].c_str()));
    // The insert that uses up the budget also grows the table, so 16 slots hold at most 11 keys
    // and 32 slots at most 23.
    const uint32_t expected = i + 1 < 12 ? 16 : (i + 1 < 24 ? 32 : 64);
    EXPECT_EQ(expected, set.GetCapacity());
    EXPECT_EQ(static_cast<uint32_t>(i + 1), set.GetCount());
  }
  // Every key moved along with the growth.
  for (const std::string& text : texts) {
    const CHashKey* stored = set.Find(CHashKey::Make(text.c_str()));
    ASSERT_NE(nullptr, stored) << text;
    // Compares addresses, not characters: growth has to carry the caller's pointer along.
    EXPECT_EQ(text.c_str(), stored->text);
  }
}

TEST(HashTable, ClearingKeepsTheCapacitySoTheSameKeysFitAgain) {
  const std::vector<std::string> texts = MakeTexts(20);
  CHashMap<int> map;
  for (int i = 0; i < 20; ++i) map.Insert(CHashKey::Make(texts[i].c_str()), i);
  // The twelfth key doubled 16 slots to 32, and 20 keys stay below the next limit of 24.
  ASSERT_EQ(32u, map.GetCapacity());
  map.Clear();
  EXPECT_EQ(nullptr, map.Find(CHashKey::Make(texts[3].c_str())));
  // Clearing gives back the whole budget of 32 slots, otherwise the second round would grow the
  // table early.
  EXPECT_EQ(24, map.GetBudget());
  for (int i = 0; i < 20; ++i) map.Insert(CHashKey::Make(texts[i].c_str()), -i);
  EXPECT_EQ(32u, map.GetCapacity());
  EXPECT_EQ(-7, *map.Find(CHashKey::Make(texts[7].c_str())));
}

TEST(HashTable, CollidingHashesTakeNeighbouringSlotsAndWrapAround) {
  for (const uint32_t hash : {5u, 15u}) {  // 15: the last of 16 slots, the neighbour is slot 0
    SCOPED_TRACE(hash);
    CHashMap<int> map;
    const CHashKey first{hash, "first"};
    const CHashKey second{hash, "second"};
    map.Insert(first, 1);
    map.Insert(second, 2);
    const uint32_t firstSlot = map.FindSlot(first);
    EXPECT_EQ(hash, firstSlot);
    // The mask wraps the probe: for hash 15, (15 + 1) & 15 is slot 0.
    EXPECT_EQ((firstSlot + 1) & 15, map.FindSlot(second));
    ASSERT_NE(nullptr, map.Find(first));
    ASSERT_NE(nullptr, map.Find(second));
    EXPECT_EQ(1, *map.Find(first));
    EXPECT_EQ(2, *map.Find(second));
    // Same text, other hash: another key.
    EXPECT_EQ(nullptr, map.Find(CHashKey{hash + 1, "first"}));
  }
}

TEST(HashTable, FindWhereAsksOnlyAboutTheKeysOfItsHash) {
  CHashMap<int> map;
  map.Insert(CHashKey{5, "first"}, 1);
  map.Insert(CHashKey{5, "second"}, 2);  // slot 6
  map.Insert(CHashKey{6, "third"}, 3);   // slot 7, past "second"
  std::vector<std::string> asked;
  // Builds a predicate that logs each text it is asked about. The wanted value is captured by copy
  // because the parameter is gone once the lambda is returned.
  const auto ask = [&asked](int wanted) {
    return [&asked, wanted](const char* text, const int& value) {
      asked.push_back(text);
      return value == wanted;
    };
  };
  const int* found = map.FindWhere(5, ask(2));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(2, *found);
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), asked);
  asked.clear();
  // The probe starts at slot 6, where "second" sits with hash 5. It must be passed over without a
  // question, yet not end the search before "third" in slot 7.
  EXPECT_EQ(nullptr, map.FindWhere(6, ask(0)));
  EXPECT_EQ(std::vector<std::string>{"third"}, asked);
}

TEST(HashTable, InsertingAPresentKeyOverwritesTheValueAndKeepsTheStoredKey) {
  const char storedText[] = "data\\x.ini";
  const std::string sameText = storedText;  // equal bytes at another address
  CHashMap<int> map;
  map.Insert(CHashKey::Make(storedText), 1);
  int& value = map.Insert(CHashKey::Make(sameText.c_str()), 2);
  EXPECT_EQ(2, value);
  EXPECT_EQ(1u, map.GetCount());
  const uint32_t slot = map.FindSlot(CHashKey::Make(sameText.c_str()));
  // The first pointer stays, so whoever inserted the key first must keep its text alive.
  EXPECT_EQ(storedText, map.GetKey(slot).text);

  CHashSet set;
  set.Insert(CHashKey::Make(storedText));
  // The set returns the key it holds, which lets a caller swap an equal text for the stored one.
  EXPECT_EQ(storedText, set.Insert(CHashKey::Make(sameText.c_str())).text);
}

TEST(HashTable, KeysAreEqualOnlyWithEqualHashAndText) {
  const std::string a = "abc";
  const std::string b = "abc";
  EXPECT_TRUE(CHashKey::Make(a.c_str()) == CHashKey::Make(b.c_str()));
  EXPECT_FALSE((CHashKey{1, "abc"} == CHashKey{1, "abd"}));
  EXPECT_FALSE((CHashKey{1, "abc"} == CHashKey{2, "abc"}));
  EXPECT_EQ(0u, CHashKey::Make("").hash);
  EXPECT_EQ(HashText("abc"), CHashKey::Make("abc").hash);
}

TEST(HashTable, ATableThatCannotBeAllocatedRaisesOutOfMemory) {
  const Testing::CImpossibleRequests impossible;
  // Rounding 0x90000000 up to a power of two would need 2^32, which a 32-bit capacity cannot hold.
  for (const uint32_t slots : {0x10000000u, 0x40000000u, 0x90000000u}) {
    SCOPED_TRACE(slots);
    try {
      CHashSet set(slots);  // 2.3 GiB, 9.6 GiB, and more than 2^31 slots
      FAIL() << "no exception";
    } catch (const CException& e) {
      EXPECT_STREQ("Out of memory!", e.GetMessageText().GetText());
    }
  }
}

}  // namespace
}  // namespace CBase
