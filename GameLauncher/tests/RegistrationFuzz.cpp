// Fuzzes the installation registration with edition files of any content:
// mutated example editions and random bytes. For every file the record must
// name the key and the game path that the reference model of the INI rules
// derives from it, and the registry must hold exactly those values, or none
// where a key cannot be made. Every key it made is removed after each file.
//
//   RegistrationFuzz SEED COUNT
#include <cstdint>
#include <string>
#include <vector>

#include "GameLauncher/InstallationRegistration.h"
#include "GameLauncher/tests/Installation.h"
#include "base/WindowsApi.h"
#include "base/ini/tests/IniReferenceModel.h"
#include "testing/FuzzSupport.h"
#include "testing/TestSupport.h"

namespace {

constexpr const wchar_t* kOrvane = L"Software\\Orvane";

const std::string kAlphabet = "[]=;\r\n  GameUpdateInfoNameExecPath\\._" + std::string(1, '\0') + "\xC3\xA9\xFF";

const std::vector<std::string> kSeeds = {
    LauncherTesting::kExampleEdition,
    "[GameUpdate]\r\nGameName = Vandrel \r\nExecPath= Data\\Base\\_Dbg\\Bin\\Release\\VandrelR.exe ; comment\r\n",
    "\xFF\xFE[\0G\0a\0m\0e\0U\0p\0d\0a\0t\0e\0]\0\n\0G\0a\0m\0e\0N\0a\0m\0e\0=\0V\0\n\0",
};

std::string TrimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Lookup(const IniModel::Doc& doc, const char* key) {
  const auto section = doc.find("GameUpdate");
  if (section == doc.end()) return std::string();
  const auto value = section->second.find(key);
  return value == section->second.end() ? std::string() : TrimSpaces(value->second);
}

// The REG_SZ value, and whether there is one.
bool ReadValue(HKEY key, const wchar_t* name, std::wstring& value) {
  wchar_t buffer[4096];
  DWORD size = sizeof buffer;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  value.assign(buffer, size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return true;
}

std::string Check(const std::wstring& folder, const std::string& edition) {
  const IniModel::Doc doc = IniModel::Parse(edition);
  const std::string info = Lookup(doc, "Info");
  const std::string name = Lookup(doc, "GameName");
  const std::string exec = Lookup(doc, "ExecPath");
  std::wstring expectedPath = exec.empty() ? std::wstring() : folder + L"\\" + Testing::Widen(exec);
  std::wstring expectedKey =
      name.empty() ? std::wstring() : std::wstring(kOrvane) + L"\\" + Testing::Widen(name) + L"\\GameUpdate";
  // Texts the entry's readers cannot take make the edition file count as unreadable.
  const bool beyond = Testing::Widen(info).size() > 510 || Testing::Widen(name).size() > 255 ||
                      Testing::Widen(exec).size() > 510 || expectedPath.size() > 510;
  if (beyond) expectedKey.clear(), expectedPath.clear();

  const Launcher::InstallationRecord record = Launcher::RegisterInstallation(folder);
  if (record.editionKey != expectedKey) return "edition key differs";
  if (record.derivedExecPath != expectedPath) return "game path differs";
  if (expectedKey.empty()) return std::string();

  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, expectedKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::string();  // a name the registry refuses: nothing to read back
  struct SValue {
    const wchar_t* name;
    std::wstring expected;
  } const values[] = {
      {L"info", Testing::Widen(info)}, {L"installdir", folder}, {L"execPath", expectedPath}};
  std::string failure;
  for (const SValue& value : values) {
    std::wstring got;
    const bool present = ReadValue(key, value.name, got);
    if (present != !value.expected.empty()) failure = "value " + Testing::Narrow(value.name) + " present or missing wrongly";
    else if (present && got != value.expected) failure = "value " + Testing::Narrow(value.name) + " differs";
  }
  RegCloseKey(key);
  return failure;
}

}  // namespace

int main(int argc, char** argv) {
  Testing::CScopedTempDir folder;
  Testing::CScopedRegistryKey orvane(HKEY_LOCAL_MACHINE, kOrvane);
  const std::wstring editionFolder = folder / L"Data\\Base\\Qar";
  const bool ready = Testing::MakeFolders(editionFolder);
  return Testing::RunFuzzCampaign(argc, argv, "RegistrationFuzz", [&](Testing::CFuzzRandom& random, std::string& edition) {
    if (random.OneIn(5)) {
      edition = "[GameUpdate]\r\n" + random.Text(kAlphabet, 120);
    } else if (random.OneIn(8)) {
      // Values about as long as the entry's readers take.
      edition = "[GameUpdate]\r\nInfo=" + std::string(500 + random.Below(20), 'i') +
                "\r\nGameName=" + std::string(250 + random.Below(10), 'V') +
                "\r\nExecPath=" + std::string(490 - folder.Path().size() + random.Below(40), 'e') + "\r\n";
      random.Mutate(edition, kAlphabet, 2);
    } else {
      edition = random.Pick(kSeeds);
      random.Mutate(edition, kAlphabet, 6);
    }
    if (!ready || !Testing::WriteFileBytes(editionFolder + L"\\vdlsku.ini", edition))
      return std::string("the edition file cannot be written");
    const std::string failure = Check(folder.Path(), edition);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOrvane);
    return failure;
  });
}
