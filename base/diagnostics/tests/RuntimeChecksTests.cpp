#include "base/diagnostics/RuntimeChecks.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <thread>

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"

namespace {

using namespace CBase;

volatile LONG Reports = 0;

void CountReport(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {
  ::InterlockedIncrement(&Reports);
}

using StrcpySFunction = int (*)(char*, size_t, const char*);

// A runtime whose own checks call the handler it was given: ucrtbase.dll is
// on every current Windows and in Wine. (This program's msvcrt.dll has the
// setter only on Windows, not in Wine; see the header.)
class RuntimeChecksTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_runtime = ::LoadLibraryW(L"ucrtbase.dll");
    if (!m_runtime) GTEST_SKIP() << "no ucrtbase.dll here";
    m_strcpy = reinterpret_cast<StrcpySFunction>(reinterpret_cast<void*>(::GetProcAddress(m_runtime, "strcpy_s")));
    ASSERT_NE(nullptr, m_strcpy);
    Reports = 0;
  }
  void TearDown() override {
    if (!m_runtime) return;
    RouteInvalidParameterChecksOf(m_runtime, nullptr);
    ::FreeLibrary(m_runtime);
  }

  HMODULE m_runtime = nullptr;
  StrcpySFunction m_strcpy = nullptr;
};

TEST_F(RuntimeChecksTest, FailedCheckReachesTheRoutedHandler) {
  ASSERT_TRUE(RouteInvalidParameterChecksOf(m_runtime, CountReport));
  EXPECT_EQ(EINVAL, m_strcpy(nullptr, 4, "abc"));
  EXPECT_EQ(1, Reports);
  char target[4];
  EXPECT_EQ(0, m_strcpy(target, sizeof target, "abc"));
  EXPECT_EQ(1, Reports) << "a check that passes reports nothing";
}

TEST_F(RuntimeChecksTest, ShieldKeepsTheCheckFromTheHandlerOnItsThreadOnly) {
  ASSERT_TRUE(RouteInvalidParameterChecksOf(m_runtime, CountReport));
  {
    CInvalidParameterShield shield;
    CInvalidParameterShield nested;
    EXPECT_EQ(EINVAL, m_strcpy(nullptr, 4, "abc"));
    EXPECT_EQ(0, Reports);
    std::thread other([this] { m_strcpy(nullptr, 4, "abc"); });
    other.join();
    EXPECT_EQ(1, Reports) << "another thread is not shielded";
  }
  m_strcpy(nullptr, 4, "abc");
  EXPECT_EQ(2, Reports) << "the shield ends with its scope";
}

TEST(RuntimeChecks, ModuleWithoutASetterIsRefused) {
  EXPECT_FALSE(RouteInvalidParameterChecksOf(nullptr, CountReport));
  EXPECT_FALSE(RouteInvalidParameterChecksOf(::GetModuleHandleW(L"kernel32.dll"), CountReport));
}

void FormatInto(char* buffer, int size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatGuarded(buffer, size, format, arguments);
  va_end(arguments);
}

// This program's own runtime, msvcrt.dll: on Windows (Vista on) its checks
// reach the routed handler, and FormatGuarded's never do; Wine's msvcrt.dll
// has no setter, so there both counts stay 0.
TEST(RuntimeChecks, ThisProgramsRuntimeReachesTheHandlerWhereItHasASetter) {
  const bool routed = RouteInvalidParameterChecks(CountReport);
  const bool hasSetter =
      ::GetProcAddress(::GetModuleHandleW(L"msvcrt.dll"), "_set_invalid_parameter_handler") != nullptr;
  EXPECT_EQ(hasSetter, routed);
  Reports = 0;
  char* volatile target = nullptr;
  EXPECT_EQ(EINVAL, strcpy_s(target, 4, "abc"));
  EXPECT_EQ(routed ? 1 : 0, Reports);

  Reports = 0;
  char buffer[32];
  const char* runtimeFormat = "%d %k\n";
  FormatInto(buffer, sizeof buffer, runtimeFormat, 5);
  EXPECT_STREQ("5 \n", buffer);
  EXPECT_EQ(0, Reports) << "a caller's bad format must never reach the handler";
  RouteInvalidParameterChecks(nullptr);
}

}  // namespace
