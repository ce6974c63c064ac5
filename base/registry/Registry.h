// Registry value helpers: read or write one value, addressed by a scope, a
// base key, an optional sub-path and a value name (UTF-8 C texts).
//
// Each call opens or creates its key, does its one read or write and closes the
// key again. Every failure answers false and nothing else. Refused arguments
// (no root for the scope, a null or empty base key, a null or empty value name;
// RegistryWriteDword accepts an empty name as the key's default value) return
// false before any registry access and leave out values untouched.
#pragma once

#include <cstdint>

struct HKEY__;

namespace CBase {

class CUtf8String;

// Which root keys a call uses:
//   0  HKEY_LOCAL_MACHINE
//   1  HKEY_CURRENT_USER
//   2  HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE for the functions that retry
//   3  HKEY_CURRENT_USER only, and only for the functions that retry
//   any other value: no root, every call fails
// The functions that retry are RegistryWriteString, RegistryReadString and
// RegistryReadDword; the rest use the first root alone.
using RegistryScope = int;

// The first root of a scope (HKEY_LOCAL_MACHINE for 0, HKEY_CURRENT_USER for 1
// and 2), null for every other scope.
HKEY__* GetRegistryRoot(RegistryScope scope);

// Creates every missing key on the path. Stores REG_SZ with its terminator.
bool RegistryWriteString(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                         const CUtf8String& value);
// An empty value name writes the key's default value.
bool RegistryWriteDword(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                        uint32_t value);
// A null data pointer is refused unless size is 0.
bool RegistryWriteBinary(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                         const void* data, unsigned size);

// REG_SZ of at most 1023 bytes (510 characters and the terminator). The value
// is cleared when the key cannot be opened or the value not read.
bool RegistryReadString(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                        CUtf8String& value);
// REG_DWORD only; value is written only on success.
bool RegistryReadDword(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                       uint32_t& value);
// REG_BINARY of at most size bytes; buffer is written only on success, and the
// number of bytes read is not reported. A null buffer is refused.
bool RegistryReadBinary(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                        void* buffer, unsigned size);

// Reads the DWORD (value then holds it); when that fails, writes the caller's
// value at the scope's first root and returns the result of that write.
bool RegistryReadOrCreateDword(RegistryScope scope, const char* baseKey, const char* subPath, const char* valueName,
                               uint32_t& value);

// The buffer of QueryRegistryString, in UTF-16 units.
constexpr unsigned kRegistryStringUnits = 1024;

// The bounded string read of every reader of a REG_SZ: at most 1023 bytes of
// the value from an open key into buffer (kRegistryStringUnits units), the
// text ended where the data ends (stored strings need not carry their
// terminator). false for a missing value, another type or longer data; buffer
// then holds the empty text.
bool QueryRegistryString(HKEY__* key, const wchar_t* valueName, wchar_t* buffer);

}  // namespace CBase
