/*
 * Checks how a base key and a sub-path become one path: a table of joins with their null and empty
 * cases, then the two storage cases, where the result is either the caller's own text or text held
 * by the path object.
 */
#include "base/registry/RegistryKeyPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using CBase::CRegistryKeyPath;

TEST(RegistryKeyPath, JoinsBaseAndSubPathWithOneBackslash) {
  struct SCase {
    const char* base;
    const char* subPath;
    const char* expected;
  };
  const SCase cases[] = {
      {"Software\\X", "Development", "Software\\X\\Development"},
      // A base that already ends in a backslash is not given a second one.
      {"Software\\X\\", "Development", "Software\\X\\Development"},
      {"Software\\X", "A\\B", "Software\\X\\A\\B"},
      // Without a base there is nothing to separate.
      {"", "Development", "Development"},
      {nullptr, "Development", "Development"},
      {"Software\\X", "", "Software\\X"},
      {"Software\\X", nullptr, "Software\\X"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.base ? c.base : "<null>") << " + " << (c.subPath ? c.subPath : "<null>"));
    const CRegistryKeyPath path(c.base, c.subPath);
    EXPECT_STREQ(c.expected, path.GetPath());
  }
}

TEST(RegistryKeyPath, WithoutSubPathUsesTheBaseTextItself) {
  const char base[] = "Software\\X";
  const CRegistryKeyPath path(base, nullptr);
  // Both sides are char pointers, so this compares addresses, not text: a copy of the base with
  // equal contents would fail here.
  EXPECT_EQ(base, path.GetPath());
}

// The joined length is 400 + 1 + 300 = 701 bytes, past the 512 reserved, so the buffer has to grow
// while joining. The path must be taken after the last append, or it could point at released
// memory.
TEST(RegistryKeyPath, JoinsPathsLongerThanTheReservedRoom) {
  const std::string base(400, 'b');
  const std::string sub(300, 's');
  const CRegistryKeyPath path(base.c_str(), sub.c_str());
  EXPECT_EQ(base + "\\" + sub, path.GetPath());
}

}  // namespace
