// CWindowsFileStream: the IStream over one Win32 file handle, one system call
// per operation, no buffering.
//
// Every failed Win32 call raises CFileException with the kind of its error
// code and the stream's name, and the stream stays open. Open raises too,
// except for a missing file opened with eFileMayNotExist and an
// OPEN_EXISTING disposition, which returns false with the stream closed and
// its name set. A closed stream reports 0 for its time, size and position,
// ignores changes, and raises end of file on a read or a write.
// Sizes and positions are 32-bit: files of 4 GiB - 1 bytes or more are not
// supported (GetSize raises a file error for them), and SetSize and Seek
// take signed 32-bit distances (SetSize of 2 GiB or more raises);
// SetPosition reaches every 32-bit position.
#pragma once

#include <cstdint>

#include "base/ScopedHandle.h"
#include "base/io/FileMode.h"
#include "base/io/Stream.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CWindowsFileStream : public IStream {
 public:
  CWindowsFileStream();
  ~CWindowsFileStream() override;
  CWindowsFileStream(const CWindowsFileStream&) = delete;
  CWindowsFileStream& operator=(const CWindowsFileStream&) = delete;

  // Closes any open file first, then opens the UTF-8 path with the mode.
  // true when a file is open afterwards.
  bool Open(const char* path, EFileMode mode);
  // Closes the file (if any) and clears the name.
  void Close();
  bool IsOpen() const { return m_handle.IsValid(); }

  CUtf8String GetName() override;
  uint64_t GetTime() override;  // 0 when closed or unknown
  uint32_t GetSize() override;
  // Sets the end of the file; the position is left at the new size.
  void SetSize(uint32_t size) override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;
  void SetTime(const uint64_t& time) override;  // failures are ignored
  // A null destination or a count of 0 returns 0. A short read without
  // eReadPartial raises after the bytes were copied and the position moved.
  uint32_t Read(void* destination, uint32_t count, uint32_t flags) override;
  // eSeekCurrent and eSeekEnd as named; eSeekBegin and any other value from
  // the start.
  uint32_t Seek(int32_t offset, uint32_t origin) override;
  // A null source or a count of 0 does nothing. A write that takes fewer
  // bytes than count raises, after putting the file pointer back where the
  // call found it: the bytes that did land past it are no longer counted,
  // and a retry writes all count bytes again in their place.
  void Write(const void* source, uint32_t count) override;

 private:
  [[noreturn]] void ThrowLastError() const;

  // Null while closed.
  CScopedKernelHandle m_handle;
  CUtf8String m_name;
};

}  // namespace CBase
