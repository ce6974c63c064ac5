// The four numbers of a module's file version, read from the fixed part of
// its version resource.
//
// Every query starts from zeros and leaves zeros when the version cannot be
// read (no file, no version resource, a handle that names no loaded module).
// Reading the resource allocates with MemAllocOrThrow, so an exhausted heap
// raises CException "Out of memory!".
#pragma once

#include <cstdint>

struct HINSTANCE__;

namespace CBase {

class CUtf8String;

class CFileVersion {
public:
  CFileVersion() = default;

  // Each returns whether a version was read.
  bool Query(const wchar_t* path);
  bool Query(const CUtf8String& path);
  // The module's path through GetModuleFileNameW (at most 1024 characters);
  // a null handle is the executable, as for that call.
  bool Query(HINSTANCE__* module);

  // High and low 16 bits of the most significant word of the file version.
  uint32_t GetMajor() const { return m_major; }
  uint32_t GetMinor() const { return m_minor; }
  // High and low 16 bits of the least significant word.
  uint32_t GetBuild() const { return m_build; }
  uint32_t GetRevision() const { return m_revision; }

private:
  void SetZero() { m_major = m_minor = m_build = m_revision = 0; }

  uint32_t m_major = 0;
  uint32_t m_minor = 0;
  uint32_t m_build = 0;
  uint32_t m_revision = 0;
};

}  // namespace CBase
