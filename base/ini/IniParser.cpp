// The INI text parser: one forward scan over a private copy of the text, in
// which names and values are cut out in place by writing NUL bytes.
//
// The text comes from outside (the edition file), so every search is bounded
// by the text's length and no byte is visited more than a fixed number of
// times: the scan is linear in the size of the text, whatever it holds.

#include <cstdint>
#include <cstring>

#include "base/ini/IniFile.h"
#include "base/io/MemoryStream.h"

namespace CBase {

namespace {

bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Copies the stream's whole text into work, followed by one NUL byte that
// ends the last name or value as a C text; returns the text's length.
uint32_t LoadWorkingText(CMemoryStream& source, CMemoryStream& work) {
  const uint32_t size = source.GetSize();
  const uint8_t* bytes = source.GetData();
  // Taken from the content itself rather than from the position, so the text
  // is the whole content even for a stream positioned elsewhere.
  source.SetPosition(size);
  if (size == 0) return 0;

  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // UTF-16 LE: the low byte of each unit after the mark; a last odd byte
    // is the low byte of a final unit.
    const uint32_t units = (size - 1) / 2;
    work.Resize(units + 1, false);
    uint8_t* text = work.GetData();
    for (uint32_t i = 0; i < units; ++i) text[i] = bytes[2 + 2 * i];
    text[units] = 0;
    return units;
  }

  work.Resize(size + 1, false);
  uint8_t* text = work.GetData();
  std::memcpy(text, bytes, size);
  text[size] = 0;
  return size;
}

// The scan over a working text whose byte at index length is NUL.
class CIniScanner {
public:
  CIniScanner(CIniFileData& data, char* text, uint32_t length) : m_data(data), m_text(text), m_length(length) {}

  void Run() {
    uint32_t pos = 0;
    while (pos < m_length) {
      const unsigned char c = static_cast<unsigned char>(m_text[pos]);
      if (c == '[') {
        pos = SectionHeader(pos);
      } else if (c == ';') {
        pos = NextLine(pos);
      } else if (m_section != nullptr && IsNameChar(c)) {
        pos = Key(pos);
      } else {
        ++pos;
      }
    }
  }

private:
  // A position past the end of the text: the scan stops there.
  static constexpr uint32_t kEnd = 0xFFFFFFFFu;

  // The header's name runs to the next ']' wherever it is; without one the
  // scan ends. Returns where the scan goes on.
  uint32_t SectionHeader(uint32_t open) {
    const uint32_t nameStart = open + 1;
    const void* close = std::memchr(m_text + nameStart, ']', m_length - nameStart);
    if (close == nullptr) return kEnd;
    const uint32_t closeAt = static_cast<uint32_t>(static_cast<const char*>(close) - m_text);
    m_text[closeAt] = '\0';
    m_section = &m_data.GetOrAddSection(m_text + nameStart);
    return closeAt + 1;
  }

  uint32_t Key(uint32_t nameStart) {
    uint32_t nameEnd = nameStart;
    while (nameEnd < m_length && IsNameChar(static_cast<unsigned char>(m_text[nameEnd]))) ++nameEnd;
    if (nameEnd == m_length) return kEnd;

    // Whatever lies between the name and the first '=' after it is passed
    // over, line breaks included.
    const uint32_t equals = FindEquals(nameEnd);
    if (equals == m_length) {
      // No '=' anywhere after the name: the key has no value. It is left
      // out, and the scan goes on with the next line so that section headers
      // further down still count.
      return NextLine(nameEnd);
    }

    const uint32_t valueStart = equals + 1;
    uint32_t valueEnd = valueStart;
    while (valueEnd < m_length) {
      const char v = m_text[valueEnd];
      if (v == '\r' || v == '\n' || v == ';') break;
      ++valueEnd;
    }
    // Found before the cuts below overwrite the byte that ended the value; a
    // ';' there makes the rest of the line a comment.
    const uint32_t next = valueEnd < m_length ? NextLine(valueEnd) : kEnd;

    m_text[nameEnd] = '\0';
    m_text[valueEnd] = '\0';
    m_data.SetValue(*m_section, m_text + nameStart, m_text + valueStart);
    return next;
  }

  // The first '=' at or after from, or the length when there is none. The
  // last answer is kept: the scan only moves forward, so a text full of names
  // without '=' is searched once, not once per name.
  uint32_t FindEquals(uint32_t from) {
    if (!m_equalsKnown || m_equalsAt < from) {
      const void* found = std::memchr(m_text + from, '=', m_length - from);
      m_equalsAt = found != nullptr ? static_cast<uint32_t>(static_cast<const char*>(found) - m_text) : m_length;
      m_equalsKnown = true;
    }
    return m_equalsAt;
  }

  // The start of the line after the one holding from. A line ends in LF,
  // CR LF, or a CR alone: a lone CR is taken as a line break, so a text with
  // old Mac line ends loses no byte of its next line.
  uint32_t NextLine(uint32_t from) const {
    for (uint32_t i = from; i < m_length; ++i) {
      if (m_text[i] == '\n') return i + 1;
      if (m_text[i] == '\r') return (i + 1 < m_length && m_text[i + 1] == '\n') ? i + 2 : i + 1;
    }
    return kEnd;
  }

  CIniFileData& m_data;
  char* m_text;
  uint32_t m_length;
  CIniKeyMap* m_section = nullptr;
  uint32_t m_equalsAt = 0;
  bool m_equalsKnown = false;
};

}  // namespace

void CIniFile::Parse(CMemoryStream& stream) {
  m_data->Clear();
  CMemoryStream work;
  const uint32_t length = LoadWorkingText(stream, work);
  if (length == 0) return;
  CIniScanner(*m_data, reinterpret_cast<char*>(work.GetData()), length).Run();
}

}  // namespace CBase
