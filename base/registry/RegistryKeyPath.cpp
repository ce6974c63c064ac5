#include "base/registry/RegistryKeyPath.h"

namespace CBase {

namespace {
// Room for the usual key paths, so joining does not reallocate.
const unsigned kReservedBytes = 512;
}  // namespace

CRegistryKeyPath::CRegistryKeyPath(const char* baseKey, const char* subPath) : m_path(""), m_buffer(kReservedBytes) {
  if (!subPath || !*subPath) {
    m_path = baseKey ? baseKey : "";
    return;
  }
  m_buffer.Append(baseKey);
  const unsigned length = m_buffer.GetLength();
  if (length != 0 && m_buffer.GetText()[length - 1] != '\\') m_buffer.Append("\\");
  m_buffer.Append(subPath);
  m_path = m_buffer.GetText();
}

}  // namespace CBase
