// Parse and lookup speed of CIniFile on a generated file, beside the Win32
// profile functions (parse), and beside a std::map of std::maps filled from
// the parsed document and SimpleIni loaded from the same text (HasValue and
// GetString, present and absent keys), with what each costs in memory.
// Prints figures; asserts nothing.
//
//   IniBenchmark [megabytes, default 16]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/WindowsApi.h"
// After <windows.h>: SimpleIni includes it too, and ours sets it up.
// Debian keeps the library's bodies behind SI_IMPLEMENTATION: this program
// is their one translation unit.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <psapi.h>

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

// The process's committed memory in MB: what a structure built between two
// readings costs, heap overhead included. (PagefileUsage, the commit charge:
// Wine leaves PrivateUsage at 0.)
double CommittedMegabytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}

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

// What a careful engineer writes with the standard library: names compared
// as std::string_view, so that a lookup builds no string.
using CMapKeys = std::map<std::string, std::string, std::less<>>;
using CMapDocument = std::map<std::string, CMapKeys, std::less<>>;

bool MapHasValue(const CMapDocument& doc, const char* section, const char* key) {
  const auto s = doc.find(std::string_view(section));
  return s != doc.end() && s->second.find(std::string_view(key)) != s->second.end();
}

// Trimmed of spaces as GetString trims, so every side does the same work.
std::string TrimmedCopy(const char* value, size_t length) {
  size_t begin = 0;
  while (begin < length && value[begin] == ' ') ++begin;
  while (length > begin && value[length - 1] == ' ') --length;
  return std::string(value + begin, length - begin);
}

std::string MapGetString(const CMapDocument& doc, const char* section, const char* key) {
  const auto s = doc.find(std::string_view(section));
  if (s == doc.end()) return std::string();
  const auto k = s->second.find(std::string_view(key));
  return k == s->second.end() ? std::string() : TrimmedCopy(k->second.data(), k->second.size());
}

// Case-sensitive names, as CIniFile's.
using CSimpleDocument = CSimpleIniCaseA;

std::string SimpleGetString(const CSimpleDocument& doc, const char* section, const char* key) {
  const char* value = doc.GetValue(section, key, nullptr);
  return value == nullptr ? std::string() : TrimmedCopy(value, std::strlen(value));
}

struct SQuery {
  std::string section;
  std::string key;
};

// Half present keys, a quarter absent keys of present sections, a quarter
// keys of absent sections, in random order.
std::vector<SQuery> MakeQueries(const SGenerated& generated, size_t count) {
  std::mt19937 rng(3);
  std::vector<SQuery> queries;
  queries.reserve(count);
  char name[48];
  for (size_t i = 0; i < count; ++i) {
    const auto& present = generated.keys[rng() % generated.keys.size()];
    switch (rng() % 4) {
      case 0:
        std::snprintf(name, sizeof(name), "Absent%02u_%u", static_cast<unsigned>(rng() % 100),
                      static_cast<unsigned>(rng() % 100000));
        queries.push_back({present.first, name});
        break;
      case 1:
        std::snprintf(name, sizeof(name), "Absent%06u", static_cast<unsigned>(rng() % 1000000));
        queries.push_back({name, present.second});
        break;
      default:
        queries.push_back({present.first, present.second});
    }
  }
  return queries;
}

using CLookup = std::function<size_t(const char*, const char*)>;

struct SLookupResult {
  double perSecond = 0;  // the best run's
  size_t checksum = 0;   // keys found, or value bytes, for comparing the sides
};

// Runs every lookup over all queries, the sides taking turns, five rounds;
// the best round of each counts. Taking turns spreads the changing load of a
// shared machine over all sides alike.
std::vector<SLookupResult> TimeLookups(const std::vector<SQuery>& queries, const std::vector<CLookup>& lookups) {
  std::vector<SLookupResult> results(lookups.size());
  for (int round = 0; round < 5; ++round) {
    for (size_t side = 0; side < lookups.size(); ++side) {
      size_t sum = 0;
      CStopwatch watch;
      for (const SQuery& q : queries) sum += lookups[side](q.section.c_str(), q.key.c_str());
      const double perSecond = static_cast<double>(queries.size()) / watch.Seconds();
      results[side].perSecond = std::max(results[side].perSecond, perSecond);
      results[side].checksum = sum;
    }
  }
  return results;
}

void MeasureLookups(const char* title, const SGenerated& generated, const CBase::CIniFile& ini, double iniMegabytes) {
  const double sizeMb = static_cast<double>(generated.text.size()) / (1024.0 * 1024.0);

  double before = CommittedMegabytes();
  CMapDocument map;
  for (const auto& section : ini.GetData().GetSections()) {
    CMapKeys& keys = map[std::string(section.first.GetText(), section.first.GetLength())];
    for (const auto& key : section.second)
      keys.emplace(std::string(key.first.GetText(), key.first.GetLength()),
                   std::string(key.second.GetText(), key.second.GetLength()));
  }
  const double mapMegabytes = CommittedMegabytes() - before;

  before = CommittedMegabytes();
  CSimpleDocument simple;
  if (simple.LoadData(generated.text.data(), generated.text.size()) < 0) {
    std::printf("  SimpleIni cannot load the text\n");
    return;
  }
  const double simpleMegabytes = CommittedMegabytes() - before;
  std::printf("  memory for the document: CIniFile %.1f MB, std::map %.1f MB, SimpleIni %.1f MB\n", iniMegabytes,
              mapMegabytes, simpleMegabytes);

  // Function objects all, so that every side pays the same call.
  const std::vector<SQuery> queries = MakeQueries(generated, 200000);
  struct SOperation {
    const char* name;
    CLookup ours, map, simple;
  } const operations[] = {
      {"HasValue", [&](const char* s, const char* k) -> size_t { return ini.HasValue(s, k) ? 1 : 0; },
       [&](const char* s, const char* k) -> size_t { return MapHasValue(map, s, k) ? 1 : 0; },
       [&](const char* s, const char* k) -> size_t { return simple.GetValue(s, k, nullptr) != nullptr ? 1 : 0; }},
      {"GetString", [&](const char* s, const char* k) -> size_t { return ini.GetString(s, k).GetLength(); },
       [&](const char* s, const char* k) -> size_t { return MapGetString(map, s, k).size(); },
       [&](const char* s, const char* k) -> size_t { return SimpleGetString(simple, s, k).size(); }},
  };
  for (const SOperation& op : operations) {
    const std::vector<SLookupResult> r = TimeLookups(queries, {op.ours, op.map, op.simple});
    std::printf("  %-9s CIniFile %6.2f M/s, std::map %6.2f M/s, SimpleIni %6.2f M/s (checksums %u, %u, %u)\n",
                op.name, r[0].perSecond / 1e6, r[1].perSecond / 1e6, r[2].perSecond / 1e6,
                static_cast<unsigned>(r[0].checksum), static_cast<unsigned>(r[1].checksum),
                static_cast<unsigned>(r[2].checksum));
    if (r[0].checksum != r[1].checksum || r[0].checksum != r[2].checksum)
      std::printf("  %s: the sides found different answers\n", op.name);
    const struct {
      const char* anchor;
      double perSecond;
    } anchors[] = {{"std::map of std::map", r[1].perSecond}, {"SimpleIni", r[2].perSecond}};
    for (const auto& anchor : anchors) {
      std::printf("| INI %s, %.0f MB of %s, present and absent keys | %.2f M lookups/s | %s %.2f M/s | %.2fx | >= 1.5x |\n",
                  op.name, sizeMb, title, r[0].perSecond / 1e6, anchor.anchor, anchor.perSecond / 1e6,
                  r[0].perSecond / anchor.perSecond);
    }
  }
}

void Measure(const char* title, const char* target, const SGenerated& generated, bool lookups) {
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
  double iniMegabytes = 0;
  for (int run = 0; run < 3; ++run) {
    document.reset();
    // The first document is measured: later ones reuse what it gave back.
    const double before = CommittedMegabytes();
    document = std::make_unique<CBase::CIniFile>();
    stream.SetPosition(0);
    CStopwatch watch;
    document->Parse(stream);
    parseSeconds = std::min(parseSeconds, watch.Seconds());
    if (run == 0) iniMegabytes = CommittedMegabytes() - before;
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
  if (lookups) MeasureLookups(title, generated, ini, iniMegabytes);
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 16.0;
  const size_t bytes = static_cast<size_t>(megabytes * 1024 * 1024);
  Measure("short values, 24 keys a section", ">= 1.5x", Generate(bytes, 4, 40, 24), true);
  Measure("short values, 100 keys a section", ">= 1.5x", Generate(bytes, 4, 40, 100), true);
  // Long values take the same lookups as short ones; only their parse differs.
  Measure("long values, 24 keys a section", ">= 2.17x", Generate(bytes, 200, 1000, 24), false);
  return 0;
}
