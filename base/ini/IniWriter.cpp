// The INI text writer: the canonical layout, written straight into the
// memory stream's buffer.

#include <cstdint>
#include <cstring>

#include "base/ini/IniFile.h"
#include "base/io/MemoryStream.h"

namespace CBase {

namespace {

// Copies the text into a buffer known to be large enough for it; counts the
// bytes it has written.
class CIniTextOut {
public:
  explicit CIniTextOut(uint8_t* buffer) : m_buffer(buffer) {}

  void Put(const char* bytes, uint32_t count) {
    std::memcpy(m_buffer + m_count, bytes, count);
    m_count += count;
  }
  void Put(const CIniText& text) { Put(text.GetText(), text.GetLength()); }

  uint32_t GetCount() const { return m_count; }

private:
  uint8_t* m_buffer;
  uint32_t m_count = 0;
};

}  // namespace

void CIniFile::Write(CMemoryStream& stream) const {
  const CIniSectionMap& sections = m_data->GetSections();

  // The text length is never below the text: it counts every written byte,
  // and sections without keys are counted but not written. No byte is
  // written without a key, so an empty buffer is never written to.
  stream.SetCapacity(static_cast<uint32_t>(m_data->GetTextLength()));
  CIniTextOut out(stream.GetData());

  // The empty line after a written section depends on the count of all
  // sections, empty ones included, as the text length does.
  const size_t sectionCount = sections.size();
  size_t written = 0;
  for (const auto& section : sections) {
    if (section.second.empty()) continue;
    out.Put("[", 1);
    out.Put(section.first);
    out.Put("]\r\n", 3);
    for (const auto& key : section.second) {
      out.Put(key.first);
      out.Put(" = ", 3);
      out.Put(key.second);
      out.Put("\r\n", 2);
    }
    ++written;
    if (written < sectionCount) out.Put("\r\n", 2);
  }
  stream.Resize(out.GetCount(), false);
}

}  // namespace CBase
