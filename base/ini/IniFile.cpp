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

// The trimmed value as a string of its own.
CUtf8String Trimmed(const CIniText& value) { return CUtf8String(value.GetText(), value.GetLength()).Trim(); }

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
  return HasValue(section, key) ? GetString(section, key) : CUtf8String(defaultValue);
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
  sprintf_s(text, sizeof(text), "%f", static_cast<double>(value));
  SetString(section, key, text);
}

void CIniFile::SetString(const char* section, const char* key, const char* value) {
  if (section == nullptr || key == nullptr || value == nullptr) return;
  m_data->SetValue(m_data->GetOrAddSection(section), key, value);
}

}  // namespace CBase
