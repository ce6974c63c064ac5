/*
 * Runs the registry helpers against the real registry, in keys named after the running test, and
 * looks at the outcome through system calls or the fixture's key objects where a matching mistake
 * in write and read could hide. The tests go from the choice of root, through fallback and refused
 * arguments, to the size and type limits of each kind of value. A second fixture makes writes
 * under the current user fail, so that the step to the local machine can be observed. The process
 * needs the right to write below Software in HKEY_LOCAL_MACHINE.
 */
#include "base/registry/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/text/Utf8String.h"
#include "testing/TestSupport.h"

namespace {

using CBase::CUtf8String;

// Each test gets one key of its own under Software in both roots, removed
// before and after it.
class RegistryTest : public testing::Test {
protected:
  // The test's name becomes part of the key, so tests do not see each other's values.
  // current_test_info() is null outside a running test, which is why the name is fetched here, in
  // an object built per test, and not in a static.
  RegistryTest()
      : m_wideKey(L"Software\\CBaseTests-Registry-" +
                  Testing::Widen(testing::UnitTest::GetInstance()->current_test_info()->name())),
        m_key(Testing::Narrow(m_wideKey)),
        m_user(HKEY_CURRENT_USER, m_wideKey),
        m_machine(HKEY_LOCAL_MACHINE, m_wideKey) {}

  const char* Key() const { return m_key.c_str(); }
  // Answers false for any failure to open, not just for a missing key. An empty sub-path asks
  // about the test's own key.
  bool KeyExists(HKEY root, const std::wstring& subPath = L"") const {
    const std::wstring path = subPath.empty() ? m_wideKey : m_wideKey + L"\\" + subPath;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // What the registry holds, read with the system's own call.
  static bool ReadRaw(HKEY root, const std::wstring& path, const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
    // The first call passes no buffer and gets the size, the second fills a vector of that size.
    // RRF_NOEXPAND keeps an expandable string as it is stored instead of replacing its variables.
    DWORD size = 0;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, type, nullptr, &size) != ERROR_SUCCESS)
      return false;
    data->assign(size, 0);
    return RegGetValueW(root, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, type, data->data(), &size) ==
           ERROR_SUCCESS;
  }

  // Members are initialised in this order whatever the constructor's list says. The wide key must
  // stay first because the other three are built from it, and the two key objects are destroyed
  // before the strings.
  const std::wstring m_wideKey;
  const std::string m_key;
  Testing::CScopedRegistryKey m_user;
  Testing::CScopedRegistryKey m_machine;
};

TEST(RegistryRoot, GivesTheFirstRootOfEachScope) {
  EXPECT_EQ(HKEY_LOCAL_MACHINE, CBase::GetRegistryRoot(0));
  EXPECT_EQ(HKEY_CURRENT_USER, CBase::GetRegistryRoot(1));
  EXPECT_EQ(HKEY_CURRENT_USER, CBase::GetRegistryRoot(2));
  // Scope 3 belongs with the invalid scopes here: its HKEY_CURRENT_USER is the root of the second
  // attempt, which this function does not report.
  for (int scope : {3, 4, -1, 100}) {
    SCOPED_TRACE(scope);
    EXPECT_EQ(nullptr, CBase::GetRegistryRoot(scope));
  }
}

TEST_F(RegistryTest, WriteStringStoresUtf16WithItsTerminator) {
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows: "\x9Fe" would be read as one number too large for a char. The wide literal below is
  // split for the same reason.
  const CUtf8String value(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC");  // "Grüße €"
  // Neither "Sub" nor "Deeper" exists yet, so this also covers the creation of several missing
  // levels in one call.
  ASSERT_TRUE(CBase::RegistryWriteString(1, Key(), "Sub\\Deeper", "Name", value));
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_TRUE(ReadRaw(HKEY_CURRENT_USER, m_wideKey + L"\\Sub\\Deeper", L"Name", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  const std::wstring expected =
      L"Gr\x00FC\x00DF"
      L"e \x20AC";
  // Seven UTF-16 units and the terminator make 16 bytes, while the UTF-8 input has 11 bytes before
  // its terminator. A size computed from the UTF-8 length would show up here.
  ASSERT_EQ((expected.size() + 1) * sizeof(wchar_t), data.size());
  EXPECT_EQ(0, std::memcmp(expected.c_str(), data.data(), data.size()));

  // The old text makes a read that reports success without assigning anything visible.
  CUtf8String read("stale");
  ASSERT_TRUE(CBase::RegistryReadString(1, Key(), "Sub\\Deeper", "Name", read));
  EXPECT_STREQ(value.GetText(), read.GetText());
}

TEST_F(RegistryTest, ScopeZeroWritesAndReadsTheLocalMachine) {
  ASSERT_TRUE(CBase::RegistryWriteString(0, Key(), nullptr, "Name", CUtf8String("machine")));
  EXPECT_EQ(L"machine", m_machine.GetString(L"Name"));
  // Scope 0 has no second root, so nothing may appear under the current user.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER));
  CUtf8String read;
  ASSERT_TRUE(CBase::RegistryReadString(0, Key(), nullptr, "Name", read));
  EXPECT_STREQ("machine", read.GetText());
}

TEST_F(RegistryTest, ScopeTwoWritesTheCurrentUserWhenItCan) {
  // The first attempt succeeds and ends the call. Continuing to the second root would leave a copy
  // under the local machine, which the last check rules out.
  ASSERT_TRUE(CBase::RegistryWriteString(2, Key(), nullptr, "Name", CUtf8String("user")));
  EXPECT_EQ(L"user", m_user.GetString(L"Name"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
}

// Everything runs as administrator under Wine, so the current-user write is
// made to fail another way: the registry refuses a lasting key below a
// volatile one. The same path has no volatile key under the local machine.
class RegistryVolatileTest : public RegistryTest {
protected:
  void SetUp() override {
    HKEY key = nullptr;
    // A fatal failure in SetUp keeps the test body from running, so a system on which this premise
    // does not hold is reported here and not as a wrong fallback.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (m_wideKey + L"\\Volatile").c_str(), 0, nullptr,
                                             REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
    // The premise, checked with the system's own call.
    HKEY child = nullptr;
    // This creation is expected to fail, so there is no child handle to close.
    ASSERT_EQ(ERROR_CHILD_MUST_BE_VOLATILE, RegCreateKeyExW(HKEY_CURRENT_USER, (m_wideKey + L"\\Volatile\\Sub").c_str(),
                                                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr));
    m_volatileKey = m_key + "\\Volatile";
  }
  std::string m_volatileKey;
};

TEST_F(RegistryVolatileTest, ScopeTwoFallsBackToTheLocalMachineWhenTheUserWriteFails) {
  // The attempt under HKEY_CURRENT_USER fails while creating "Sub", then the same path is created
  // under HKEY_LOCAL_MACHINE, where "Volatile" is an ordinary key made along the way.
  ASSERT_TRUE(CBase::RegistryWriteString(2, m_volatileKey.c_str(), "Sub", "Name", CUtf8String("fallback")));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Volatile\\Sub"));
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_TRUE(ReadRaw(HKEY_LOCAL_MACHINE, m_wideKey + L"\\Volatile\\Sub", L"Name", &type, &data));
  // The comparison reads up to the terminator, which RegGetValueW makes sure a string has.
  EXPECT_EQ(std::wstring(L"fallback"), reinterpret_cast<const wchar_t*>(data.data()));
}

TEST_F(RegistryVolatileTest, ScopeThreeNeverFallsBackToTheLocalMachine) {
  // Scope 3 has no first root, so its one real attempt is the second, at HKEY_CURRENT_USER. That
  // one fails below the volatile key and nothing follows it.
  EXPECT_FALSE(CBase::RegistryWriteString(3, m_volatileKey.c_str(), "Sub", "Name", CUtf8String("nowhere")));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
  // Scopes 0 and 1 make no second attempt either.
  EXPECT_FALSE(CBase::RegistryWriteString(1, m_volatileKey.c_str(), "Sub", "Name", CUtf8String("nowhere")));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
}

// Scope 2 does have a second root, but these two functions call AtRoots without retry, so the
// failure under the current user is final.
TEST_F(RegistryVolatileTest, WritesWithoutRetryStayAtTheFirstRoot) {
  const BYTE bytes[2] = {1, 2};
  EXPECT_FALSE(CBase::RegistryWriteDword(2, m_volatileKey.c_str(), "Sub", "Number", 1));
  EXPECT_FALSE(CBase::RegistryWriteBinary(2, m_volatileKey.c_str(), "Sub", "Bytes", bytes, 2));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryTest, ScopeTwoReadsFallBackToTheLocalMachine) {
  // Only the local machine gets values at first, so the current user's attempt fails when it opens
  // the key. For the string, that failed attempt clears the text before the second one fills it.
  m_machine.SetString(L"Text", L"machine text");
  m_machine.SetDword(L"Number", 42);
  CUtf8String text;
  uint32_t number = 0;
  EXPECT_TRUE(CBase::RegistryReadString(2, Key(), nullptr, "Text", text));
  EXPECT_STREQ("machine text", text.GetText());
  EXPECT_TRUE(CBase::RegistryReadDword(2, Key(), nullptr, "Number", number));
  EXPECT_EQ(42u, number);
  // The binary read has no second attempt.
  const BYTE stored[2] = {1, 2};
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_LOCAL_MACHINE, m_wideKey.c_str(), L"Bytes", REG_BINARY, stored, 2));
  // The nines differ from the stored 1 and 2, so a byte copied in spite of the false result would
  // be noticed.
  BYTE bytes[2] = {9, 9};
  EXPECT_FALSE(CBase::RegistryReadBinary(2, Key(), nullptr, "Bytes", bytes, 2));
  EXPECT_EQ(9, bytes[0]);

  // Once the user has the values, they win.
  m_user.SetString(L"Text", L"user text");
  // Both roots now hold a "Number", 7 and 42. The result 7 shows that the first root is asked
  // first and that its success ends the search.
  m_user.SetDword(L"Number", 7);
  EXPECT_TRUE(CBase::RegistryReadString(2, Key(), nullptr, "Text", text));
  EXPECT_STREQ("user text", text.GetText());
  EXPECT_TRUE(CBase::RegistryReadDword(2, Key(), nullptr, "Number", number));
  EXPECT_EQ(7u, number);
}

TEST_F(RegistryTest, ScopeThreeUsesTheCurrentUserOnlyAndOnlyWhereItRetries) {
  ASSERT_TRUE(CBase::RegistryWriteString(3, Key(), nullptr, "Text", CUtf8String("user")));
  EXPECT_EQ(L"user", m_user.GetString(L"Text"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));

  // The functions without a second attempt have no root for scope 3.
  EXPECT_FALSE(CBase::RegistryWriteDword(3, Key(), nullptr, "Number", 1));
  const BYTE bytes[2] = {1, 2};
  EXPECT_FALSE(CBase::RegistryWriteBinary(3, Key(), nullptr, "Bytes", bytes, 2));
  EXPECT_FALSE(m_user.HasValue(L"Number"));
  EXPECT_FALSE(m_user.HasValue(L"Bytes"));

  // A value that only the local machine holds is not found.
  m_machine.SetDword(L"Number", 5);
  m_machine.SetString(L"Other", L"machine");
  // The DWORD read assigns on success alone, so 99 has to survive the failure.
  uint32_t number = 99;
  EXPECT_FALSE(CBase::RegistryReadDword(3, Key(), nullptr, "Number", number));
  EXPECT_EQ(99u, number);
  CUtf8String text("kept?");
  EXPECT_FALSE(CBase::RegistryReadString(3, Key(), nullptr, "Other", text));
  // The text is cleared because an attempt did take place at the current user. A refused call,
  // which makes no attempt, would have left it alone.
  EXPECT_TRUE(text.IsEmpty());

  m_user.SetDword(L"Number", 6);
  EXPECT_TRUE(CBase::RegistryReadDword(3, Key(), nullptr, "Number", number));
  EXPECT_EQ(6u, number);
}

// Every row would reach the registry if its arguments were let through: the
// key exists, its default value is set and the named values exist.
TEST_F(RegistryTest, RefusedArgumentsTouchNeitherTheRegistryNorTheOutValues) {
  // A null name means the key's default value, which gives the rows with an empty name something
  // they could reach.
  m_user.SetString(nullptr, L"default");
  m_user.SetString(L"Text", L"text");
  m_user.SetDword(L"Number", 1);
  const BYTE stored[4] = {1, 2, 3, 4};
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, m_wideKey.c_str(), L"Bytes", REG_BINARY, stored, 4));
  const std::string& key = m_key;
  CUtf8String text("untouched");
  uint32_t number = 77;
  BYTE bytes[4] = {9, 9, 9, 9};
  const CUtf8String value("v");

  struct SCase {
    const char* label;
    // The calls capture the locals by reference, so the rows share one text, one number and one
    // byte array. That is why these are compared after each call and never reset.
    std::function<bool()> call;
  };
  const char* k = key.c_str();
  const SCase cases[] = {
      {"scope 4 write string", [&] { return CBase::RegistryWriteString(4, k, "New", "Text", value); }},
      {"scope -1 write dword", [&] { return CBase::RegistryWriteDword(-1, k, "New", "Number", 1); }},
      {"scope 4 write binary", [&] { return CBase::RegistryWriteBinary(4, k, "New", "Bytes", bytes, 4); }},
      {"scope 4 read string", [&] { return CBase::RegistryReadString(4, k, nullptr, "Text", text); }},
      {"scope 4 read dword", [&] { return CBase::RegistryReadDword(4, k, nullptr, "Number", number); }},
      {"scope 4 read binary", [&] { return CBase::RegistryReadBinary(4, k, nullptr, "Bytes", bytes, 4); }},
      {"scope 4 read or create", [&] { return CBase::RegistryReadOrCreateDword(4, k, "New", "Number", number); }},
      // An empty base would name the root key itself.
      {"empty base write string",
       [&] { return CBase::RegistryWriteString(1, "", nullptr, "CBaseTestsRefused", value); }},
      {"null base write dword", [&] { return CBase::RegistryWriteDword(1, nullptr, nullptr, "CBaseTestsRefused", 1); }},
      {"empty base read or create",
       [&] { return CBase::RegistryReadOrCreateDword(1, "", nullptr, "CBaseTestsRefused", number); }},
      {"empty base read string", [&] { return CBase::RegistryReadString(2, "", nullptr, "Text", text); }},
      // An empty name would be the key's default value.
      {"empty name write string", [&] { return CBase::RegistryWriteString(1, k, "New", "", value); }},
      {"empty name write binary", [&] { return CBase::RegistryWriteBinary(1, k, "New", "", bytes, 4); }},
      {"empty name read string", [&] { return CBase::RegistryReadString(2, k, nullptr, "", text); }},
      {"empty name read dword", [&] { return CBase::RegistryReadDword(1, k, nullptr, "", number); }},
      {"empty name read binary", [&] { return CBase::RegistryReadBinary(1, k, nullptr, "", bytes, 4); }},
      {"empty name read or create", [&] { return CBase::RegistryReadOrCreateDword(1, k, "New", "", number); }},
      {"null name write dword", [&] { return CBase::RegistryWriteDword(1, k, "New", nullptr, 1); }},
      {"null name read string", [&] { return CBase::RegistryReadString(1, k, nullptr, nullptr, text); }},
      {"null data write binary", [&] { return CBase::RegistryWriteBinary(1, k, "New", "Bytes", nullptr, 4); }},
      // The registry would answer a null buffer with the size alone, and success.
      {"null buffer read binary", [&] { return CBase::RegistryReadBinary(1, k, nullptr, "Bytes", nullptr, 4); }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(c.call());
    EXPECT_STREQ("untouched", text.GetText());
    EXPECT_EQ(77u, number);
    EXPECT_EQ(9, bytes[0]);
    // The writes aimed at the test's key go to the sub-key "New", which opening for writing would
    // create. Its absence shows that the arguments were refused before that step, not just that no
    // value was stored.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"New"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE));
  }
  EXPECT_EQ(L"default", m_user.GetString(nullptr));
  // A value that reached the root key itself is named, then removed.
  const bool reachedRoot = RegGetValueW(HKEY_CURRENT_USER, nullptr, L"CBaseTestsRefused", RRF_RT_ANY, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
  // The check must not be fatal: this value would lie outside the test's key, where the fixture
  // does not clean up, so the removal below has to run after a failure too.
  EXPECT_FALSE(reachedRoot);
  if (reachedRoot) RegDeleteValueW(HKEY_CURRENT_USER, L"CBaseTestsRefused");
}

TEST_F(RegistryTest, WriteDwordWithAnEmptyNameWritesTheDefaultValue) {
  // The result is read with the system call because RegistryReadDword refuses an empty name. The
  // null name there and the empty name here address the same default value.
  ASSERT_TRUE(CBase::RegistryWriteDword(1, Key(), "Sub", "", 0xDEADBEEF));
  DWORD value = 0;
  DWORD size = sizeof value;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, (m_wideKey + L"\\Sub").c_str(), nullptr, RRF_RT_REG_DWORD,
                                        nullptr, &value, &size));
  EXPECT_EQ(0xDEADBEEFu, value);
}

TEST_F(RegistryTest, ReadDwordAcceptsOnlyADword) {
  m_user.SetString(L"Text", L"1");
  m_user.SetString(L"Long", L"a text longer than four bytes");
  const BYTE four[4] = {1, 0, 0, 0};
  RegSetKeyValueW(HKEY_CURRENT_USER, m_wideKey.c_str(), L"Binary", REG_BINARY, four, 4);
  // The rows fail in different ways. "Text" and "Binary" fit into four bytes, so the query
  // succeeds and the type check alone refuses them; "Long" does not fit, and "Missing" is not
  // found.
  for (const char* name : {"Text", "Long", "Binary", "Missing"}) {
    SCOPED_TRACE(name);
    uint32_t value = 1234;
    EXPECT_FALSE(CBase::RegistryReadDword(1, Key(), nullptr, name, value));
    EXPECT_EQ(1234u, value);
  }
  uint32_t value = 0;
  // The largest value has to come back like any other, as it is not reserved as an error mark.
  ASSERT_TRUE(CBase::RegistryWriteDword(1, Key(), nullptr, "Number", 0xFFFFFFFF));
  EXPECT_TRUE(CBase::RegistryReadDword(1, Key(), nullptr, "Number", value));
  EXPECT_EQ(0xFFFFFFFFu, value);
}

TEST_F(RegistryTest, StringsUpTo510CharactersReadBack) {
  // With its terminator, a text of 510 characters takes 511 * 2 = 1022 bytes, which fits the limit
  // of 1023. The empty text still stores two bytes and counts as a successful read.
  for (size_t length : {0u, 1u, 509u, 510u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    ASSERT_TRUE(CBase::RegistryWriteString(1, Key(), nullptr, "Text", CUtf8String(text.c_str())));
    CUtf8String read("stale");
    EXPECT_TRUE(CBase::RegistryReadString(1, Key(), nullptr, "Text", read));
    EXPECT_EQ(text, read.GetText());
  }
}

TEST_F(RegistryTest, StringsOf511CharactersOrMoreFailAndClearTheValue) {
  // 511 characters and the terminator take 1024 bytes, one more than the query allows, so this is
  // the shortest text that fails.
  for (size_t length : {511u, 512u, 4000u}) {
    SCOPED_TRACE(length);
    const std::string text(length, 'x');
    ASSERT_TRUE(CBase::RegistryWriteString(1, Key(), nullptr, "Text", CUtf8String(text.c_str())));
    // The limit belongs to the read: the write stores the whole text, and this check shows that
    // the failure below does not come from a cut value.
    EXPECT_EQ(Testing::Widen(text), m_user.GetString(L"Text"));
    CUtf8String read("stale");
    EXPECT_FALSE(CBase::RegistryReadString(1, Key(), nullptr, "Text", read));
    EXPECT_TRUE(read.IsEmpty());
  }
}

TEST_F(RegistryTest, ReadStringFailuresClearTheValue) {
  m_user.SetDword(L"Number", 3);
  struct SCase {
    const char* label;
    const char* subPath;
    const char* name;
  };
  // Three separate steps fail here: opening the key, finding the value, and the type check, since
  // the four bytes of a DWORD would fit into the string buffer.
  const SCase cases[] = {
      {"key missing", "Missing", "Text"},
      {"value missing", nullptr, "Text"},
      {"not a string", nullptr, "Number"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    CUtf8String read("stale");
    EXPECT_FALSE(CBase::RegistryReadString(1, Key(), c.subPath, c.name, read));
    EXPECT_TRUE(read.IsEmpty());
  }
}

TEST_F(RegistryTest, ReadStringEndsTextsStoredWithoutTerminator) {
  // "abc" without its zero, then the same with half a unit more.
  const wchar_t text[] = L"abcd";
  RegSetKeyValueW(HKEY_CURRENT_USER, m_wideKey.c_str(), L"Bare", REG_SZ, text, 6);
  // Seven bytes give 7 / 2 = 3 units, so the zero goes to index 3, over the low byte of "d". If
  // that half unit were kept in the zeroed buffer, the text would read "abcd".
  RegSetKeyValueW(HKEY_CURRENT_USER, m_wideKey.c_str(), L"Odd", REG_SZ, text, 7);
  for (const char* name : {"Bare", "Odd"}) {
    SCOPED_TRACE(name);
    CUtf8String read;
    EXPECT_TRUE(CBase::RegistryReadString(1, Key(), nullptr, name, read));
    EXPECT_STREQ("abc", read.GetText());
  }
}

TEST_F(RegistryTest, BinaryReadsBackAndFailsWithoutTouchingTheBuffer) {
  // The leading zero byte would end the data at once if it were handled as text.
  const BYTE data[5] = {0x00, 0xFF, 0x10, 0x20, 0x30};
  ASSERT_TRUE(CBase::RegistryWriteBinary(1, Key(), "Sub", "Bytes", data, 5));
  DWORD type = 0;
  std::vector<BYTE> raw;
  ASSERT_TRUE(ReadRaw(HKEY_CURRENT_USER, m_wideKey + L"\\Sub", L"Bytes", &type, &raw));
  EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
  EXPECT_EQ(std::vector<BYTE>(data, data + 5), raw);

  BYTE exact[5] = {};
  // A buffer of exactly the value's size is accepted, because only a value larger than the buffer
  // is refused.
  EXPECT_TRUE(CBase::RegistryReadBinary(1, Key(), "Sub", "Bytes", exact, 5));
  EXPECT_EQ(0, std::memcmp(data, exact, 5));
  // A larger buffer keeps its bytes past the value.
  BYTE larger[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_TRUE(CBase::RegistryReadBinary(1, Key(), "Sub", "Bytes", larger, 8));
  EXPECT_EQ(0, std::memcmp(data, larger, 5));
  // The caller is not told that five bytes were read. The untouched sevens are the sole sign of
  // where the value ends.
  EXPECT_EQ(7, larger[5]);

  // Too small, not binary, missing: the buffer stays as it was.
  RegSetKeyValueW(HKEY_CURRENT_USER, (m_wideKey + L"\\Sub").c_str(), L"Text", REG_SZ, L"ab", 6);
  struct SCase {
    const char* name;
    unsigned size;
  };
  // "Bytes" needs five bytes, more than 4 or 0. "Text" takes six and would fit into eight, so its
  // type is what refuses it.
  for (const SCase& c : {SCase{"Bytes", 4}, SCase{"Bytes", 0}, SCase{"Text", 8}, SCase{"Missing", 8}}) {
    SCOPED_TRACE(testing::Message() << c.name << " into " << c.size);
    BYTE buffer[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(CBase::RegistryReadBinary(1, Key(), "Sub", c.name, buffer, c.size));
    EXPECT_EQ(std::vector<BYTE>(8, 7), std::vector<BYTE>(buffer, buffer + 8));
  }
}

TEST_F(RegistryTest, ReadOrCreateDwordCreatesAMissingValue) {
  // The variable is both the default and the result: the failed read leaves 17 in place, and the
  // write then stores it, creating "Sub" on the way.
  uint32_t value = 17;
  EXPECT_TRUE(CBase::RegistryReadOrCreateDword(1, Key(), "Sub", "Number", value));
  EXPECT_EQ(17u, value);
  DWORD stored = 0;
  DWORD size = sizeof stored;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CURRENT_USER, (m_wideKey + L"\\Sub").c_str(), L"Number", RRF_RT_REG_DWORD,
                                        nullptr, &stored, &size));
  EXPECT_EQ(17u, stored);

  // Present now: read, not written.
  uint32_t other = 99;
  EXPECT_TRUE(CBase::RegistryReadOrCreateDword(1, Key(), "Sub", "Number", other));
  EXPECT_EQ(17u, other);

  // Scope 3 reads the current user but has no first root to write to.
  uint32_t third = 5;
  // The read tries the current user through its second attempt and finds nothing. The write makes
  // no second attempt, so it ends without a root and the caller's 5 stays.
  EXPECT_FALSE(CBase::RegistryReadOrCreateDword(3, Key(), "Sub", "Missing", third));
  EXPECT_EQ(5u, third);
  // An existing value is enough for scope 3, because a successful read returns before the write is
  // tried.
  EXPECT_TRUE(CBase::RegistryReadOrCreateDword(3, Key(), "Sub", "Number", third));
  EXPECT_EQ(17u, third);
}

}  // namespace
