#include "base/ini/IniFile.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/text/OutOfMemory.h"

namespace CBase {

namespace {

CIniFileData* NewData() {
  CIniFileData* data = new (std::nothrow) CIniFileData;
  if (data == nullptr) ThrowOutOfMemory(sizeof(CIniFileData));
  return data;
}

// The value without leading and trailing spaces, as CUtf8String::Trim gives
// it, in a string of its own: one allocation, not one for the copy and one
// for its trimmed copy. Nothing left gives the string without a buffer.
CUtf8String Trimmed(const CIniText& value) {
  const char* text = value.GetText();
  uint32_t begin = 0;
  uint32_t end = value.GetLength();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  return begin == end ? CUtf8String() : CUtf8String(text + begin, end - begin);
}

}  // namespace

CIniFile::CIniFile() : m_data(NewData()) {}

CIniFile::~CIniFile() = default;

void CIniFile::Clear() { m_data->Clear(); }

bool CIniFile::HasValue(const char* section, const char* key) const {
  return m_data->FindValue(section, key) != nullptr;
}

int CIniFile::GetInt(const char* section, const char* key, int defaultValue) const {
  const CIniText* value = m_data->FindValue(section, key);
  return value != nullptr ? std::atoi(value->GetText()) : defaultValue;
}

float CIniFile::GetFloat(const char* section, const char* key, float defaultValue) const {
  const CIniText* value = m_data->FindValue(section, key);
  return value != nullptr ? static_cast<float>(std::atof(value->GetText())) : defaultValue;
}

CUtf8String CIniFile::GetString(const char* section, const char* key) const {
  const CIniText* value = m_data->FindValue(section, key);
  return value != nullptr ? Trimmed(*value) : CUtf8String();
}

CUtf8String CIniFile::GetString(const char* section, const char* key, const CUtf8String& defaultValue) const {
  // One lookup answers both whether the key is there and what it holds.
  const CIniText* value = m_data->FindValue(section, key);
  return value != nullptr ? Trimmed(*value) : CUtf8String(defaultValue);
}

void CIniFile::SetInt(const char* section, const char* key, int value) {
  if (section == nullptr || key == nullptr) return;
  // Room for the eleven characters of the smallest int and its terminator.
  char text[16] = {};
  _itoa_s(value, text, sizeof(text), 10);
  SetString(section, key, text);
}

void CIniFile::SetFloat(const char* section, const char* key, float value) {
  if (section == nullptr || key == nullptr) return;
  // The largest float has 39 digits before the point; 256 bytes hold any.
  char text[256] = {};
  // Small magnitudes are lost in the text: 0.0000001 is stored as "0.000000", and GetFloat then
  // returns 0.
  sprintf_s(text, sizeof(text), "%f", static_cast<double>(value));
  SetString(section, key, text);
}

void CIniFile::SetString(const char* section, const char* key, const char* value) {
  // Must precede GetOrAddSection, which needs a name and would otherwise leave an empty section
  // behind for a null value.
  if (section == nullptr || key == nullptr || value == nullptr) return;
  m_data->SetValue(m_data->GetOrAddSection(section), key, value);
}

}  // namespace CBase
