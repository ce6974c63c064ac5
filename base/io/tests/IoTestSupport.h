// Helpers shared by the stream, file-system and INI tests: what an action
// raised, a memory stream's bytes, and a file's last-write time as the
// system reports it.
#pragma once

#include <cstdint>
#include <string>

#include "base/WindowsApi.h"
#include "base/io/Exception.h"
#include "base/io/MemoryStream.h"

namespace IoTest {

struct SRaised {
  bool raised = false;
  // eFileErrorNone unless a CFileException was raised.
  CBase::EFileError kind = CBase::eFileErrorNone;
  std::string message;
};

// What the CException (or CFileException) that action raises says.
template <typename Action>
SRaised Raised(Action action) {
  SRaised result;
  try {
    action();
  } catch (const CBase::CFileException& error) {
    result.raised = true;
    result.kind = error.GetKind();
    result.message = error.GetMessageText().GetText();
  } catch (const CBase::CException& error) {
    result.raised = true;
    result.message = error.GetMessageText().GetText();
  }
  return result;
}

// The message of the CException that action raises, or a marker when none.
template <typename Action>
std::string RaisedMessage(Action action) {
  const SRaised raised = Raised(action);
  return raised.raised ? raised.message : "<nothing raised>";
}

// The first size bytes of the stream's buffer, which may reach past its content.
inline std::string Content(const CBase::CMemoryStream& stream, uint32_t size) {
  return std::string(reinterpret_cast<const char*>(stream.GetData()), size);
}

// The stream's whole content.
inline std::string Content(CBase::CMemoryStream& stream) { return Content(stream, stream.GetSize()); }

// The last-write time of the file as GetFileAttributesExW reports it; 0 when
// the file cannot be queried.
inline uint64_t LastWriteTimeOnDisk(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace IoTest
