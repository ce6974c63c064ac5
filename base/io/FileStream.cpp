// CFileStream: forwarding to the stream a file system opened.
#include "base/io/FileStream.h"

#include <utility>

namespace CBase {

namespace {

// Only a buffered stream holds bytes that are not yet written.
void FlushWaitingBytes(IStream* stream) {
  if (IBufferedStream* buffered = dynamic_cast<IBufferedStream*>(stream)) buffered->Flush();
}

}  // namespace

CFileStream::CFileStream(IFileSystem& fileSystem) : m_fileSystem(&fileSystem) {}

CFileStream::CFileStream(IFileSystem* fileSystem) : m_fileSystem(fileSystem) {}

CFileStream::~CFileStream() {}

bool CFileStream::Open(const CUtf8String& path, EFileMode mode) {
  // The old stream goes before the new one is asked for, so a file cannot
  // stand in its own way and a failed reopen leaves the object closed.
  m_inner.reset();
  m_inner = m_fileSystem->OpenStream(path, mode);
  return m_inner != nullptr;
}

void CFileStream::Close() {
  // Taken out first, so that the stream is closed also when the flush raises.
  const std::unique_ptr<IStream> inner(std::move(m_inner));
  FlushWaitingBytes(inner.get());
}

void CFileStream::Flush() { FlushWaitingBytes(m_inner.get()); }

CUtf8String CFileStream::GetName() { return m_inner ? m_inner->GetName() : CUtf8String(); }

uint64_t CFileStream::GetTime() { return m_inner ? m_inner->GetTime() : 0; }

uint32_t CFileStream::GetSize() { return m_inner ? m_inner->GetSize() : 0; }

void CFileStream::SetSize(uint32_t size) {
  if (m_inner) m_inner->SetSize(size);
}

uint32_t CFileStream::GetPosition() { return m_inner ? m_inner->GetPosition() : 0; }

void CFileStream::SetPosition(uint32_t position) {
  if (m_inner) m_inner->SetPosition(position);
}

void CFileStream::SetTime(const uint64_t& time) {
  if (m_inner) m_inner->SetTime(time);
}

uint32_t CFileStream::Read(void* destination, uint32_t count, uint32_t flags) {
  return m_inner ? m_inner->Read(destination, count, flags) : 0;
}

uint32_t CFileStream::Seek(int32_t offset, uint32_t origin) { return m_inner ? m_inner->Seek(offset, origin) : 0; }

void CFileStream::Write(const void* source, uint32_t count) {
  if (m_inner) m_inner->Write(source, count);
}

}  // namespace CBase
