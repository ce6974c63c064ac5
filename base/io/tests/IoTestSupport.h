// Helpers shared by the stream and file-system tests: what an action raised,
// and a file's last-write time as the system reports it.
#pragma once

#include <cstdint>
#include <string>

#include "base/WindowsApi.h"
#include "base/io/Exception.h"

namespace IoTest {

// The message of the CException that action raises, or a marker when none.
template <typename Action>
std::string RaisedMessage(Action action) {
  try {
    action();
  } catch (const CBase::CException& error) {
    return error.GetMessageText().GetText();
  }
  return "<nothing raised>";
}

// The last-write time of the file as GetFileAttributesExW reports it; 0 when
// the file cannot be queried.
inline uint64_t LastWriteTimeOnDisk(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace IoTest
