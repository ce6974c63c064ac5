#include "base/diagnostics/FileVersion.h"

#include <memory>

#include "base/WindowsApi.h"
#include "base/diagnostics/ModulePath.h"
#include "base/memory/Memory.h"
#include "base/text/OutOfMemory.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"

namespace CBase {

namespace {

struct SMemFree {
  void operator()(void* block) const { MemFree(block); }
};

}  // namespace

bool CFileVersion::Query(const wchar_t* path) {
  SetZero();
  if (!path || !*path) return false;
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &unused);
  if (size == 0) return false;
  // The fixed pointer found below points into this block, so the block must outlive the field
  // reads; each return frees it.
  const std::unique_ptr<void, SMemFree> block(MemAllocOrThrow(size));
  if (!GetFileVersionInfoW(path, 0, size, block.get())) return false;
  void* fixed = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(block.get(), L"\\", &fixed, &fixedSize) || !fixed || fixedSize < sizeof(VS_FIXEDFILEINFO))
    return false;
  const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  // Each DWORD packs two 16-bit numbers, high half first: 0x00020005 gives major 2 and minor 5.
  m_major = info->dwFileVersionMS >> 16;
  m_minor = info->dwFileVersionMS & 0xFFFF;
  m_build = info->dwFileVersionLS >> 16;
  m_revision = info->dwFileVersionLS & 0xFFFF;
  return true;
}

bool CFileVersion::Query(const CUtf8String& path) { return Query(CUtf16String(path).GetText()); }

bool CFileVersion::Query(HINSTANCE__* module) {
  // Needed here as well, because a failed path read returns before the other overload runs.
  SetZero();
  wchar_t path[ModulePathUnits + 1];
  bool cut = false;
  // A cut path names some other file, or none.
  if (ReadModulePath(module, path, &cut) == 0 || cut) return false;
  return Query(path);
}

}  // namespace CBase
