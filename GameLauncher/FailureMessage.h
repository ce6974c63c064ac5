// The text of the launcher's one error box: stage code, system error and,
// for a game that would not start, the advice to reinstall.
#pragma once

#include <cstdint>

namespace Launcher {

// Stage codes: which step of the launcher failed.
enum ELaunchStage : uint32_t {
  eStageNone = 0x00,
  eStageNoCommandLine = 0x12,
  eStageModulePathFailed = 0x22,
  eStageModulePathCut = 0x23,
  eStageModulePathEmpty = 0x24,
  eStageRemoveFileSpecFailed = 0x32,
  eStageSetCurrentDirectoryFailed = 0x42,
  eStageAppendPathFailed = 0x52,
  eStageStartGameFailed = 0x62,
};

constexpr int kFailureMessageUnits = 1280;
constexpr const wchar_t* kFailureMessageTitle = L"The Vandrel Launcher";

// Formats the failure text into a buffer of kFailureMessageUnits units, which
// it zero-fills first; the text is always terminated.
void FormatFailureMessage(wchar_t* buffer, uint32_t stage, uint32_t lastError, bool reinstallHint);

}  // namespace Launcher
