// The INI text parser: one forward scan over a copy of the text that the
// document keeps, in which names and values are cut out in place by writing
// NUL bytes; the document stores them where they were cut.
//
// The text comes from outside (the edition file), so every search is bounded
// by the text's length and no byte is visited more than a fixed number of
// times: the scan is linear in the size of the text, whatever it holds.

#include <cstdint>
#include <cstring>

#include "base/WindowsApi.h"
#include "base/ini/IniFile.h"
#include "base/io/MemoryStream.h"
#include "base/text/OutOfMemory.h"
#include "base/text/TextLength.h"

namespace CBase {

namespace {

bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// UTF-8 bytes of units UTF-16 units at text, written to out when it is not
// null (room for the count that a call with null gave). An unpaired
// surrogate becomes U+FFFD.
uint32_t Utf16ToUtf8(const wchar_t* text, uint32_t units, char* out, uint32_t room) {
  if (units == 0) return 0;
  const int written = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(units), out, static_cast<int>(room),
                                            nullptr, nullptr);
  // Only a result beyond 2 GiB fails here, which no 32-bit process can hold.
  if (written <= 0) ThrowOutOfMemory(3ull * units);
  return static_cast<uint32_t>(written);
}

// The text of a UTF-16 LE stream after its mark, as UTF-8 in room of the
// document, followed by a NUL. A last odd byte is the low byte of a last
// unit whose high byte is 0.
char* LoadUtf16Text(const uint8_t* bytes, uint32_t size, CIniFileData& data, uint32_t& length) {
  const uint32_t payload = size - 2;
  const uint32_t units = payload / 2;
  // After the FF FE mark, so at an even offset of a heap block.
  const wchar_t* text = reinterpret_cast<const wchar_t*>(bytes + 2);
  const uint32_t main = Utf16ToUtf8(text, units, nullptr, 0);
  const bool odd = payload % 2 != 0;
  const uint8_t last = odd ? bytes[size - 1] : 0;
  const uint32_t tail = !odd ? 0 : last < 0x80 ? 1 : 2;
  char* out = data.AllocateText(main + tail + 1);
  Utf16ToUtf8(text, units, out, main);
  // U+0000 to U+00FF: one byte below 0x80, two from there on.
  if (tail == 1) out[main] = static_cast<char>(last);
  if (tail == 2) {
    out[main] = static_cast<char>(0xC0 | (last >> 6));
    out[main + 1] = static_cast<char>(0x80 | (last & 0x3F));
  }
  length = main + tail;
  out[length] = '\0';
  return out;
}

// The stream's whole text in room of the document, followed by one NUL byte
// that ends the last name or value as a C text; sets its length. The
// document keeps the text, and the names and values cut out of it, until it
// is cleared.
char* LoadWorkingText(CMemoryStream& source, CIniFileData& data, uint32_t& length) {
  const uint32_t size = source.GetSize();
  const uint8_t* bytes = source.GetData();
  // Taken from the content itself rather than from the position, so the text
  // is the whole content even for a stream positioned elsewhere.
  source.SetPosition(size);
  length = 0;
  if (size == 0) return nullptr;
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return LoadUtf16Text(bytes, size, data, length);

  if (size == 0xFFFFFFFFu) ThrowOutOfMemory(size + 1ull);
  char* text = data.AllocateText(size + 1);
  std::memcpy(text, bytes, size);
  text[size] = '\0';
  length = size;
  return text;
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
    m_section = &m_data.GetOrAddSectionInPlace(CutText(nameStart));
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
    // A NUL byte inside the value ends its C text but not the value's line.
    uint32_t cEnd = kEnd;
    for (; valueEnd < m_length; ++valueEnd) {
      const unsigned char v = static_cast<unsigned char>(m_text[valueEnd]);
      if (v > ';') continue;
      if (v == '\r' || v == '\n' || v == ';') break;
      if (v == '\0' && cEnd == kEnd) cEnd = valueEnd;
    }
    if (cEnd == kEnd) cEnd = valueEnd;
    // Found before the cuts below overwrite the byte that ended the value; a
    // ';' there makes the rest of the line a comment.
    const uint32_t next = valueEnd < m_length ? NextLine(valueEnd) : kEnd;

    m_text[nameEnd] = '\0';
    m_text[valueEnd] = '\0';
    const uint32_t nameLength = nameEnd - nameStart;
    const uint32_t valueLength = cEnd - valueStart;
    m_data.SetValueInPlace(*m_section, CIniText(m_text + nameStart, nameLength, nameLength + 1),
                           CIniText(m_text + valueStart, valueLength, valueLength + 1));
    return next;
  }

  // The C text at start, cut off by a NUL already written behind it; a NUL
  // byte of the file ends it earlier, as it ends any C text.
  CIniText CutText(uint32_t start) const {
    const uint32_t length = TextLength(m_text + start);
    return CIniText(m_text + start, length, length + 1);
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
  uint32_t length = 0;
  char* text = LoadWorkingText(stream, *m_data, length);
  if (length == 0) return;
  m_data->DeferKeyIndex();
  CIniScanner(*m_data, text, length).Run();
  m_data->IndexKeys();
}

}  // namespace CBase
