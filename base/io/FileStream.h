// CFileStream: the stream object a caller keeps while the actual stream comes
// from a file system; every operation is passed on to that inner stream.
//
// Rules a caller must know:
// - The file stream owns its inner stream and destroys it on Close, on the
//   next Open and on destruction. The file system is not owned and must
//   outlive every Open.
// - Closed (no inner stream), it never raises: queries give 0 or the empty
//   name, Read gives 0 even without eReadPartial, changes do nothing.
// - Exceptions of the file system and of the inner stream pass through
//   unchanged; an Open that raises leaves the file stream closed.
// - Destruction swallows a failure to write the last buffered bytes; call
//   Flush or Close first to see it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/io/FileMode.h"
#include "base/io/FileSystem.h"
#include "base/io/Stream.h"
#include "base/text/Utf8String.h"

namespace CBase {

class CFileStream : public IStream {
 public:
  explicit CFileStream(IFileSystem& fileSystem);
  explicit CFileStream(IFileSystem* fileSystem);  // must not be null
  ~CFileStream() override;
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // Closes, then asks the file system for a stream; true when it gave one (a
  // missing file under eFileMayNotExist gives false).
  bool Open(const CUtf8String& path, EFileMode mode);
  // Writes the bytes still waiting in a buffered inner stream (raising what
  // the writing raises), then destroys the inner stream. Closed afterwards
  // even when it raised.
  void Close();
  // Writes the bytes still waiting in a buffered inner stream; nothing for
  // other streams or when closed.
  void Flush();
  bool IsOpen() const { return m_inner != nullptr; }
  // The inner stream, still owned by this one; null when closed.
  IStream* GetStream() const { return m_inner.get(); }

  CUtf8String GetName() override;
  uint64_t GetTime() override;
  uint32_t GetSize() override;
  void SetSize(uint32_t size) override;
  uint32_t GetPosition() override;
  void SetPosition(uint32_t position) override;
  void SetTime(const uint64_t& time) override;
  uint32_t Read(void* destination, uint32_t count, uint32_t flags) override;
  uint32_t Seek(int32_t offset, uint32_t origin) override;
  void Write(const void* source, uint32_t count) override;

 private:
  std::unique_ptr<IStream> m_inner;
  IFileSystem* m_fileSystem;  // not owned
};

}  // namespace CBase
