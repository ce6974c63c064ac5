#include "base/diagnostics/ModulePath.h"

#include "base/WindowsApi.h"
#include "base/text/Utf8String.h"

namespace CBase {

unsigned ReadModulePath(HMODULE module, wchar_t (&path)[ModulePathUnits + 1], bool* cut) {
  const DWORD length = ::GetModuleFileNameW(module, path, ModulePathUnits);
  // A path that does not fit comes back cut, with the buffer's size as its
  // length (and, before Vista, without a terminator).
  const bool tooLong = length >= ModulePathUnits;
  if (cut != nullptr) *cut = tooLong;
  const unsigned kept = tooLong ? ModulePathUnits - 1 : length;
  path[kept] = L'\0';
  return kept;
}

void GetModulePath(CUtf8String& out) {
  wchar_t path[ModulePathUnits + 1];
  ReadModulePath(nullptr, path);
  out = path;
}

}  // namespace CBase
