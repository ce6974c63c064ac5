#include "base/registry/Registry.h"

#include <cstring>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/registry/RegistryKeyPath.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"

namespace CBase {

namespace {

// The query is held to 1023 bytes, so a terminator always fits after the data.
const DWORD kStringLimitBytes = 1023;

// The root of the second attempt of the functions that retry.
HKEY GetFallbackRoot(RegistryScope scope) {
  switch (scope) {
    case 2:
      return HKEY_LOCAL_MACHINE;
    case 3:
      return HKEY_CURRENT_USER;
    default:
      return nullptr;
  }
}

// The checks every function makes before it touches the registry.
bool AreAcceptable(const char* baseKey, const char* valueName, bool emptyNameAllowed) {
  if (!baseKey || !*baseKey || !valueName) return false;
  return emptyNameAllowed || *valueName;
}

// Runs the attempt at the scope's first root and, for the functions that
// retry, at its second; a scope without a root there fails that attempt
// without registry access. The result is that of the last attempt.
template <typename Attempt>
bool AtRoots(RegistryScope scope, bool retry, Attempt attempt) {
  const HKEY first = GetRegistryRoot(scope);
  if (first && attempt(first)) return true;
  if (!retry) return false;
  const HKEY second = GetFallbackRoot(scope);
  return second && attempt(second);
}

bool WriteAt(HKEY root, const char* baseKey, const char* subPath, const char* valueName, DWORD type, const void* data,
             DWORD size) {
  const CRegistryKeyPath path(baseKey, subPath);
  HKEY opened = nullptr;
  // The handle is taken over only on success: the out value is not promised
  // to stay null when the call fails.
  if (RegCreateKeyExW(root, CUtf16String(path.GetPath()).GetText(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const CScopedRegistryKey key(opened);
  return RegSetValueExW(key.Get(), CUtf16String(valueName).GetText(), 0, type, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
}

// Opens the key for reading; an invalid result when it cannot be opened.
CScopedRegistryKey OpenForRead(HKEY root, const char* baseKey, const char* subPath) {
  const CRegistryKeyPath path(baseKey, subPath);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, CUtf16String(path.GetPath()).GetText(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return CScopedRegistryKey();
  return CScopedRegistryKey(opened);
}

bool ReadStringAt(HKEY root, const char* baseKey, const char* subPath, const char* valueName, CUtf8String& value) {
  wchar_t buffer[kRegistryStringUnits];
  const CScopedRegistryKey key = OpenForRead(root, baseKey, subPath);
  if (!key || !QueryRegistryString(key.Get(), CUtf16String(valueName).GetText(), buffer)) {
    value.Clear();
    return false;
  }
  value = buffer;
  return true;
}

bool ReadDwordAt(HKEY root, const char* baseKey, const char* subPath, const char* valueName, uint32_t& value) {
  const CScopedRegistryKey key = OpenForRead(root, baseKey, subPath);
  if (!key) return false;
  DWORD data = 0;
  DWORD type = REG_NONE;
  DWORD size = sizeof data;
  const LONG result = RegQueryValueExW(key.Get(), CUtf16String(valueName).GetText(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(&data), &size);
  if (result != ERROR_SUCCESS || type != REG_DWORD) return false;
  value = data;
  return true;
}

bool ReadBinaryAt(HKEY root, const char* baseKey, const char* subPath, const char* valueName, void* buffer,
                  unsigned size) {
  const CScopedRegistryKey key = OpenForRead(root, baseKey, subPath);
  if (!key) return false;
  const CUtf16String name(valueName);
  // Type and size first: a value of another type, or one too large (whose
  // partial contents the system leaves undefined), must not reach the
  // caller's buffer.
  DWORD type = REG_NONE;
  DWORD needed = 0;
  if (RegQueryValueExW(key.Get(), name.GetText(), nullptr, &type, nullptr, &needed) != ERROR_SUCCESS ||
      type != REG_BINARY || needed > size)
    return false;
  DWORD read = size;
  const LONG result = RegQueryValueExW(key.Get(), name.GetText(), nullptr, &type, static_cast<BYTE*>(buffer), &read);
  return result == ERROR_SUCCESS && type == REG_BINARY;
}

}  // namespace

HKEY__* GetRegistryRoot(RegistryScope scope) {
  switch (scope) {
    case 0:
      return HKEY_LOCAL_MACHINE;
    case 1:
    case 2:
      return HKEY_CURRENT_USER;
    default:
      return nullptr;
  }
}

bool QueryRegistryString(HKEY__* key, const wchar_t* valueName, wchar_t* buffer) {
  std::memset(buffer, 0, kRegistryStringUnits * sizeof(wchar_t));
  DWORD type = REG_NONE;
  DWORD size = kStringLimitBytes;
  // A value longer than the limit fails with ERROR_MORE_DATA and leaves the
  // buffer as it was.
  const LONG result = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (result != ERROR_SUCCESS || type != REG_SZ) {
    buffer[0] = 0;
    return false;
  }
  // An odd byte count drops the half unit.
  buffer[size / sizeof(wchar_t)] = 0;
  return true;
}

bool RegistryWriteString(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                         const CUtf8String& value) {
  if (!AreAcceptable(baseKey, valueName, false)) return false;
  const CUtf16String text(value);
  const DWORD size = static_cast<DWORD>((text.GetLength() + 1) * sizeof(wchar_t));
  return AtRoots(scope, true,
                 [&](HKEY root) { return WriteAt(root, baseKey, subPath, valueName, REG_SZ, text.GetText(), size); });
}

bool RegistryWriteDword(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                        uint32_t value) {
  if (!AreAcceptable(baseKey, valueName, true)) return false;
  const DWORD data = value;
  return AtRoots(scope, false,
                 [&](HKEY root) { return WriteAt(root, baseKey, subPath, valueName, REG_DWORD, &data, sizeof data); });
}

bool RegistryWriteBinary(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                         const void* data, unsigned size) {
  // The registry would read size bytes from a null pointer.
  if (!AreAcceptable(baseKey, valueName, false) || (!data && size != 0)) return false;
  return AtRoots(scope, false,
                 [&](HKEY root) { return WriteAt(root, baseKey, subPath, valueName, REG_BINARY, data, size); });
}

bool RegistryReadString(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                        CUtf8String& value) {
  if (!AreAcceptable(baseKey, valueName, false)) return false;
  return AtRoots(scope, true, [&](HKEY root) { return ReadStringAt(root, baseKey, subPath, valueName, value); });
}

bool RegistryReadDword(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                       uint32_t& value) {
  if (!AreAcceptable(baseKey, valueName, false)) return false;
  return AtRoots(scope, true, [&](HKEY root) { return ReadDwordAt(root, baseKey, subPath, valueName, value); });
}

bool RegistryReadBinary(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                        void* buffer, unsigned size) {
  if (!AreAcceptable(baseKey, valueName, false) || !buffer) return false;
  return AtRoots(scope, false,
                 [&](HKEY root) { return ReadBinaryAt(root, baseKey, subPath, valueName, buffer, size); });
}

bool RegistryReadOrCreateDword(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                               uint32_t& value) {
  // An empty name could never be read back, so it would be written again on
  // every call; it is refused like in every other read, though the write
  // alone would take it.
  if (!AreAcceptable(baseKey, valueName, false)) return false;
  if (RegistryReadDword(scope, baseKey, subPath, valueName, value)) return true;
  return RegistryWriteDword(scope, baseKey, subPath, valueName, value);
}

}  // namespace CBase
