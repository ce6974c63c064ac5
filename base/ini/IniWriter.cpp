// The INI text writer: the canonical layout, written straight into the
// memory stream's buffer.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/ini/IniFile.h"
#include "base/io/MemoryStream.h"

namespace CBase {

namespace {

// Lays the text out into a buffer, or only counts its bytes when there is none.
class CIniTextOut {
public:
  explicit CIniTextOut(char* buffer) : m_buffer(buffer) {}

  void Put(const char* bytes, uint32_t count) {
    if (m_buffer != nullptr) std::memcpy(m_buffer + m_count, bytes, count);
    m_count += count;
  }
  void Put(const CUtf8String& text) { Put(text.GetText(), text.GetLength()); }

  uint32_t GetCount() const { return m_count; }

private:
  char* m_buffer;
  uint32_t m_count = 0;
};

void LayOut(const CIniSectionMap& sections, CIniTextOut& out) {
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
}

}  // namespace

void CIniFile::Write(CMemoryStream& stream) const {
  const CIniSectionMap& sections = m_data->GetSections();

  // The text length already covers the text; counting the text as well costs
  // one walk over the maps and means the buffer is never too small for it.
  CIniTextOut counter(nullptr);
  LayOut(sections, counter);
  const uint32_t size = counter.GetCount();
  const uint32_t textLength = static_cast<uint32_t>(std::max<int32_t>(m_data->GetTextLength(), 0));
  stream.SetCapacity(std::max(textLength, size));

  if (size > 0) {
    CIniTextOut out(static_cast<char*>(static_cast<void*>(stream.GetData())));
    LayOut(sections, out);
  }
  stream.Resize(size, false);
}

}  // namespace CBase
