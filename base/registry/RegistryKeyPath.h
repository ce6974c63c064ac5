// The key path of one registry call: a base key, joined with an optional
// sub-path by exactly one backslash.
//
// GetPath() points either at the caller's base key (no sub-path) or into the
// object's own buffer, so it is valid while both the object and the caller's
// base text live. Not copyable for the same reason.
#pragma once

#include "base/text/Utf8String.h"

namespace CBase {

class CRegistryKeyPath {
public:
  // A null or empty sub-path gives the base key itself (the empty text for a
  // null base); otherwise base + '\' + sub-path, without doubling a '\' that
  // ends the base, and without a leading '\' when the base is empty.
  CRegistryKeyPath(const char* baseKey, const char* subPath);

  CRegistryKeyPath(const CRegistryKeyPath&) = delete;
  CRegistryKeyPath& operator=(const CRegistryKeyPath&) = delete;

  const char* GetPath() const { return m_path; }

private:
  const char* m_path;
  CUtf8String m_buffer;
};

}  // namespace CBase
