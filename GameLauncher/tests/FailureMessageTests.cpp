#include "GameLauncher/FailureMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SMessageCase {
  uint32_t stage;
  uint32_t error;
  bool hint;
  const wchar_t* expected;
};

const SMessageCase kMessageCases[] = {
    // the game would not start: reinstall advice after an empty line
    {0x62, 2, true,
     L"Failed to start Vandrel  game executable (error code 620002)!\n\nRe-installing the game may fix this problem."},
    // at least four lower-case hex digits for the error
    {0x62, 0xc1, true,
     L"Failed to start Vandrel  game executable (error code 6200c1)!\n\nRe-installing the game may fix this problem."},
    // an error above 0xffff prints all its digits behind the stage
    {0x23, 0x1234abcd, false, L"Failed to start Vandrel  game executable (error code 231234abcd)!"},
    // no command line: error part 0000, no advice
    {0x12, 0, false, L"Failed to start Vandrel  game executable (error code 120000)!"},
    // the path cut by the system: ERROR_INSUFFICIENT_BUFFER
    {0x23, 122, false, L"Failed to start Vandrel  game executable (error code 23007a)!"},
    {0x52, 206, false, L"Failed to start Vandrel  game executable (error code 5200ce)!"},
    // a stage below 0x10 still prints two digits
    {0x05, 0xffff, false, L"Failed to start Vandrel  game executable (error code 05ffff)!"},
};

TEST(FailureMessage, FormatsStageErrorAndAdvice) {
  for (const SMessageCase& c : kMessageCases) {
    SCOPED_TRACE(testing::Message() << "stage " << std::hex << c.stage << " error " << c.error);
    wchar_t buffer[Launcher::kFailureMessageUnits];
    Launcher::FormatFailureMessage(buffer, c.stage, c.error, c.hint);
    EXPECT_EQ(std::wstring(c.expected), std::wstring(buffer));
  }
}

TEST(FailureMessage, ClearsTheWholeBufferFirst) {
  wchar_t buffer[Launcher::kFailureMessageUnits];
  for (wchar_t& unit : buffer) unit = L'#';
  Launcher::FormatFailureMessage(buffer, 0x62, 2, false);
  const size_t length = std::wstring(buffer).size();
  for (size_t i = length; i < Launcher::kFailureMessageUnits; ++i) ASSERT_EQ(L'\0', buffer[i]) << i;
}

}  // namespace
