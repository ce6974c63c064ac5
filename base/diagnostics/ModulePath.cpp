#include "base/diagnostics/ModulePath.h"

#include "base/WindowsApi.h"
#include "base/text/Utf8String.h"

namespace CBase {

void GetModulePath(CUtf8String& out) {
  constexpr DWORD PathLength = 1024;
  wchar_t path[PathLength + 1] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, PathLength);
  path[length < PathLength ? length : PathLength] = L'\0';
  out = path;
}

}  // namespace CBase
