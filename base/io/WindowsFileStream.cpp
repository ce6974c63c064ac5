#include "base/io/WindowsFileStream.h"

#include "base/WindowsApi.h"
#include "base/io/Exception.h"
#include "base/text/Utf16String.h"

namespace CBase {

namespace {

DWORD DispositionOf(EFileMode mode) {
  switch (mode & eFileCreationMask) {
    case eFileCreateAlways:
      return CREATE_ALWAYS;
    case eFileCreateNew:
      return CREATE_NEW;
    case eFileOpenAlways:
    case eFileAppend:  // the move to the end is the file system's business
      return OPEN_ALWAYS;
    case eFileTruncateExisting:
      return TRUNCATE_EXISTING;
    default:  // eFileOpenExisting, no kind, and the unnamed kinds
      return OPEN_EXISTING;
  }
}

DWORD AccessOf(EFileMode mode) {
  DWORD access = 0;
  if (mode & eFileRead) access |= GENERIC_READ;
  if (mode & eFileWrite) access |= GENERIC_WRITE;
  return access;
}

DWORD ShareModeOf(EFileMode mode) {
  return (static_cast<uint32_t>(mode) >> 8) & (FILE_SHARE_READ | FILE_SHARE_WRITE);
}

DWORD FlagsOf(EFileMode mode) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (mode & eFileWriteThrough) flags |= FILE_FLAG_WRITE_THROUGH;
  if (mode & eFileRandomAccess) flags |= FILE_FLAG_RANDOM_ACCESS;
  if (mode & eFileSequentialScan) flags |= FILE_FLAG_SEQUENTIAL_SCAN;
  return flags;
}

}  // namespace

CWindowsFileStream::CWindowsFileStream() = default;

CWindowsFileStream::~CWindowsFileStream() { Close(); }

void CWindowsFileStream::ThrowLastError() const { ThrowFileError(::GetLastError(), m_name); }

bool CWindowsFileStream::Open(const char* path, EFileMode mode) {
  Close();
  const DWORD disposition = DispositionOf(mode);
  const CUtf16String widePath(path);
  HANDLE handle = ::CreateFileW(widePath.GetText(), AccessOf(mode), ShareModeOf(mode), nullptr, disposition,
                                FlagsOf(mode), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    const bool tolerated = (mode & eFileMayNotExist) && disposition == OPEN_EXISTING &&
                           FileErrorFromWin32(error) == eFileErrorNotFound;
    if (!tolerated) ThrowFileError(error, CUtf8String(path));
  } else {
    m_handle.Reset(handle);
  }
  m_name = path;
  return m_handle.IsValid();
}

void CWindowsFileStream::Close() {
  m_handle.Reset();
  m_name.Clear();
}

CUtf8String CWindowsFileStream::GetName() { return m_name; }

uint64_t CWindowsFileStream::GetTime() {
  if (!IsOpen()) return 0;
  FILETIME written;
  // An unknown time reads as "no time", which is what 0 means to callers.
  if (!::GetFileTime(m_handle.Get(), nullptr, nullptr, &written)) return 0;
  return (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

uint32_t CWindowsFileStream::GetSize() {
  if (!IsOpen()) return 0;
  DWORD high = 0;
  // A low word of 0xFFFFFFFF is also a size: only the error code tells, so
  // none may be left over from an earlier call.
  ::SetLastError(NO_ERROR);
  const DWORD size = ::GetFileSize(m_handle.Get(), &high);
  if (size == INVALID_FILE_SIZE) {
    const DWORD error = ::GetLastError();
    if (error != NO_ERROR) ThrowFileError(error, m_name);
  }
  // Reporting the low 32 bits of a larger file would have callers read a
  // piece of it as the whole. 0xFFFFFFFF does not fit either: it is the
  // failure value of every 32-bit size.
  if (high != 0 || size == INVALID_FILE_SIZE) ThrowFileError(ERROR_FILE_TOO_LARGE, m_name);
  return size;
}

void CWindowsFileStream::SetSize(uint32_t size) {
  if (!IsOpen()) return;
  if (::SetFilePointer(m_handle.Get(), static_cast<LONG>(size), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    ThrowLastError();
  }
  if (!::SetEndOfFile(m_handle.Get())) ThrowLastError();
}

uint32_t CWindowsFileStream::GetPosition() {
  if (!IsOpen()) return 0;
  const DWORD position = ::SetFilePointer(m_handle.Get(), 0, nullptr, FILE_CURRENT);
  if (position == INVALID_SET_FILE_POINTER) ThrowLastError();
  return position;
}

void CWindowsFileStream::SetPosition(uint32_t position) {
  if (!IsOpen()) return;
  if (position < 0x80000000u) {
    if (::SetFilePointer(m_handle.Get(), static_cast<LONG>(position), nullptr, FILE_BEGIN) ==
        INVALID_SET_FILE_POINTER) {
      ThrowLastError();
    }
    return;
  }
  // Without a high word the distance would be taken as negative. With one,
  // 0xFFFFFFFF is also a valid low word, so only the error code tells.
  LONG high = 0;
  if (::SetFilePointer(m_handle.Get(), static_cast<LONG>(position), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    const DWORD error = ::GetLastError();
    if (error != NO_ERROR) ThrowFileError(error, m_name);
  }
}

void CWindowsFileStream::SetTime(const uint64_t& time) {
  if (!IsOpen()) return;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(time);
  written.dwHighDateTime = static_cast<DWORD>(time >> 32);
  ::SetFileTime(m_handle.Get(), nullptr, nullptr, &written);
}

uint32_t CWindowsFileStream::Read(void* destination, uint32_t count, uint32_t flags) {
  if (count == 0 || destination == nullptr) return 0;
  if (!IsOpen()) ThrowEndOfFile(m_name);
  DWORD read = 0;
  if (!::ReadFile(m_handle.Get(), destination, count, &read, nullptr)) ThrowLastError();
  if (read != count && (flags & eReadPartial) == 0) ThrowEndOfFile(m_name);
  return read;
}

uint32_t CWindowsFileStream::Seek(int32_t offset, uint32_t origin) {
  if (!IsOpen()) return 0;
  DWORD method = FILE_BEGIN;
  if (origin == eSeekCurrent) method = FILE_CURRENT;
  if (origin == eSeekEnd) method = FILE_END;
  const DWORD position = ::SetFilePointer(m_handle.Get(), offset, nullptr, method);
  if (position == INVALID_SET_FILE_POINTER) ThrowLastError();
  return position;
}

void CWindowsFileStream::Write(const void* source, uint32_t count) {
  if (source == nullptr || count == 0) return;
  // Dropping the bytes without a word would lose them; a read raises alike.
  if (!IsOpen()) ThrowEndOfFile(m_name);
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(m_handle.Get(), source, count, &written, nullptr);
  // A successful call that took fewer bytes has hit the end of the space.
  const DWORD error = wrote ? ERROR_DISK_FULL : ::GetLastError();
  if (wrote && written == count) return;
  if (written > 0) {
    // Part of the bytes landed and the file pointer moved past them. Putting
    // it back lets a retry of the whole call (a write buffer's Flush) write
    // every byte once, where it belongs, instead of the landed part twice.
    // Should that fail too, the write's own error is the one to report.
    const int64_t back = -static_cast<int64_t>(written);
    LONG high = static_cast<LONG>(back >> 32);
    ::SetFilePointer(m_handle.Get(), static_cast<LONG>(back & 0xFFFFFFFF), &high, FILE_CURRENT);
  }
  ThrowFileError(error, m_name);
}

}  // namespace CBase
