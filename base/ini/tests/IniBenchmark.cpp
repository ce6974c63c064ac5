// Parse and lookup speed of CIniFile, side by side with the Win32 profile
// functions on the same generated file. Prints figures; asserts nothing.
//
//   IniBenchmark [megabytes, default 16]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/WindowsApi.h"
#include "base/ini/IniFile.h"
#include "base/io/MemoryStream.h"
#include "testing/TestSupport.h"

namespace {

class CStopwatch {
public:
  CStopwatch() {
    ::QueryPerformanceFrequency(&m_frequency);
    ::QueryPerformanceCounter(&m_start);
  }
  double Seconds() const {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(m_frequency.QuadPart);
  }

private:
  LARGE_INTEGER m_frequency;
  LARGE_INTEGER m_start;
};

struct SGenerated {
  std::string text;
  std::vector<std::pair<std::string, std::string>> keys;  // section, key
};

// Sections of keysPerSection keys with comments and spacing, as a large
// settings file holds them; values of minValue to minValue + valueSpread - 1
// bytes.
SGenerated Generate(size_t bytes, int minValue, int valueSpread, int keysPerSection) {
  SGenerated out;
  out.text.reserve(bytes + 4096);
  std::string valueText;
  while (valueText.size() < static_cast<size_t>(minValue + valueSpread))
    valueText += "value text 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ ";
  std::mt19937 rng(1);
  char line[64];
  for (int section = 0; out.text.size() < bytes; ++section) {
    std::snprintf(line, sizeof(line), "; block %d\r\n[Section%06d]\r\n", section, section);
    out.text += line;
    for (int key = 0; key < keysPerSection; ++key) {
      char sectionName[32];
      char keyName[32];
      std::snprintf(sectionName, sizeof(sectionName), "Section%06d", section);
      std::snprintf(keyName, sizeof(keyName), "Key%02d_%d", key, section);
      out.text += keyName;
      out.text += " = ";
      out.text.append(valueText, 0, static_cast<size_t>(minValue) + rng() % static_cast<unsigned>(valueSpread));
      out.text += "\r\n";
      out.keys.emplace_back(sectionName, keyName);
    }
    out.text += "\r\n";
  }
  return out;
}

void Measure(const char* title, const char* target, const SGenerated& generated) {
  const double sizeMb = static_cast<double>(generated.text.size()) / (1024.0 * 1024.0);
  std::printf("%s: %.1f MB, %u keys\n", title, sizeMb, static_cast<unsigned>(generated.keys.size()));

  std::mt19937 rng(2);
  std::vector<size_t> order(200000);
  for (size_t& i : order) i = rng() % generated.keys.size();

  // CIniFile: best of three parses of the text already in memory, each into
  // a new document (freeing the previous one is not part of a parse).
  CBase::CMemoryStream stream;
  stream.Write(generated.text.data(), static_cast<uint32_t>(generated.text.size()));
  std::unique_ptr<CBase::CIniFile> document;
  double parseSeconds = 1e9;
  for (int run = 0; run < 3; ++run) {
    document.reset();
    document = std::make_unique<CBase::CIniFile>();
    stream.SetPosition(0);
    CStopwatch watch;
    document->Parse(stream);
    parseSeconds = std::min(parseSeconds, watch.Seconds());
  }
  const CBase::CIniFile& ini = *document;
  size_t found = 0;
  CStopwatch lookupWatch;
  for (size_t i : order) {
    const auto& key = generated.keys[i];
    found += ini.GetString(key.first.c_str(), key.second.c_str()).IsEmpty() ? 0 : 1;
  }
  const double lookupSeconds = lookupWatch.Seconds();
  const double iniMbPerSecond = sizeMb / parseSeconds;
  const double iniLookupsPerSecond = static_cast<double>(order.size()) / lookupSeconds;
  std::printf("  CIniFile:                 parse %7.3f s %8.1f MB/s   lookups %10.0f /s  (%u of %u found)\n",
              parseSeconds, iniMbPerSecond, iniLookupsPerSecond, static_cast<unsigned>(found),
              static_cast<unsigned>(order.size()));

  // The profile functions read the file themselves; the first call loads it
  // and keeps it until another file is asked for. Best of three loads, each
  // of its own copy, as the parse is the best of three.
  Testing::CScopedTempDir folder;
  wchar_t buffer[4096];
  const std::wstring firstSection = Testing::Widen(generated.keys[0].first);
  const std::wstring firstKey = Testing::Widen(generated.keys[0].second);
  std::wstring path;
  double profileLoadSeconds = 1e9;
  for (int run = 0; run < 3; ++run) {
    path = folder / (L"bench" + std::to_wstring(run) + L".ini");
    if (!Testing::WriteFileBytes(path, generated.text)) {
      std::printf("  cannot write the INI file\n");
      return;
    }
    CStopwatch loadWatch;
    ::GetPrivateProfileStringW(firstSection.c_str(), firstKey.c_str(), L"", buffer, 4096, path.c_str());
    profileLoadSeconds = std::min(profileLoadSeconds, loadWatch.Seconds());
  }

  // As many lookups as two seconds allow; each searches the cached file.
  size_t profileLookups = 0;
  size_t profileFound = 0;
  CStopwatch profileWatch;
  double profileSeconds = 0;
  while (profileLookups < order.size()) {
    const auto& key = generated.keys[order[profileLookups]];
    const std::wstring section = Testing::Widen(key.first);
    const std::wstring name = Testing::Widen(key.second);
    profileFound += ::GetPrivateProfileStringW(section.c_str(), name.c_str(), L"", buffer, 4096, path.c_str()) > 0;
    ++profileLookups;
    profileSeconds = profileWatch.Seconds();
    if (profileSeconds > 2.0) break;
  }
  const double profileMbPerSecond = sizeMb / profileLoadSeconds;
  const double profileLookupsPerSecond = static_cast<double>(profileLookups) / profileSeconds;
  std::printf("  GetPrivateProfileStringW: load  %7.3f s %8.1f MB/s   lookups %10.0f /s  (%u of %u found)\n",
              profileLoadSeconds, profileMbPerSecond, profileLookupsPerSecond, static_cast<unsigned>(profileFound),
              static_cast<unsigned>(profileLookups));
  std::printf("  ratio CIniFile / profile: parse %.2fx, lookups %.0fx\n", iniMbPerSecond / profileMbPerSecond,
              iniLookupsPerSecond / profileLookupsPerSecond);
  // The table row for scripts/bench: short values must beat the profile API by
  // half, long values keep the lead they had (2.17x).
  std::printf("| INI Parse, %.0f MB of %s (%uk keys) | %.1f MB/s | GetPrivateProfileStringW load %.1f MB/s | %.2fx | %s |\n",
              sizeMb, title, static_cast<unsigned>((generated.keys.size() + 500) / 1000), iniMbPerSecond,
              profileMbPerSecond, iniMbPerSecond / profileMbPerSecond, target);
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 16.0;
  const size_t bytes = static_cast<size_t>(megabytes * 1024 * 1024);
  Measure("short values, 24 keys a section", ">= 1.5x", Generate(bytes, 4, 40, 24));
  Measure("short values, 100 keys a section", ">= 1.5x", Generate(bytes, 4, 40, 100));
  Measure("long values, 24 keys a section", ">= 2.17x", Generate(bytes, 200, 1000, 24));
  return 0;
}
