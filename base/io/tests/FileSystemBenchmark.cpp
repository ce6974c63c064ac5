// File-system figures: GetFileInfo with and without the index beside a
// careful standard-library index (the path folded into one reused
// std::string, no allocation a lookup, looked up in a std::unordered_map), a
// plain GetFileAttributesExW loop and the FindFirstFileW loop that
// GetFileInfo costs without the index, over a tree of small files. Stream
// reads are in StreamBenchmark.
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/FileSystem.h"
#include "base/io/Stream.h"
#include "base/io/WindowsFileSystem.h"
#include "testing/TestSupport.h"

namespace {

using namespace CBase;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kLookupRounds = 5;
constexpr int kTrials = 5;

// Seconds from the performance counter; only differences between two calls mean anything. The
// frequency is fixed while the system runs, so it is read once.
double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER value;
    ::QueryPerformanceFrequency(&value);
    return value;
  }();
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Folder 3 and file 42 give "Folder03/File042.dat". The forward slash and the capitals are kept,
// so an indexed lookup has real folding to do.
std::string FileName(int folder, int file) {
  char name[64];
  std::snprintf(name, sizeof name, "Folder%02d/File%03d.dat", folder, file);
  return name;
}

// Lookups per second over every path, kLookupRounds times; the best of
// kTrials such runs, so that a moment of load on the machine does not count.
template <typename TLookup>
double LookupsPerSecond(size_t count, TLookup lookup) {
  double best = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    int found = 0;
    const double start = Now();
    for (int round = 0; round < kLookupRounds; ++round) {
      for (size_t i = 0; i < count; ++i) found += lookup(i) ? 1 : 0;
    }
    const double seconds = Now() - start;
    if (found != static_cast<int>(count) * kLookupRounds) std::printf("  (only %d lookups found their file)\n", found);
    const double rate = static_cast<double>(count) * kLookupRounds / seconds;
    if (rate > best) best = rate;
  }
  return best;
}

void BenchmarkLookups(const Testing::CScopedTempDir& temp) {
  std::vector<CUtf8String> paths;
  std::vector<std::wstring> widePaths;
  for (int folder = 0; folder < kFolders; ++folder) {
    Testing::MakeFolders(temp / (L"Tree\\Folder" + std::to_wstring(100 + folder).substr(1)));
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const std::string name = FileName(folder, file);
      std::wstring wide = temp / (L"Tree\\" + Testing::Widen(name));
      for (wchar_t& character : wide) {
        if (character == L'/') character = L'\\';
      }
      Testing::WriteFileBytes(wide, "small file");
      paths.emplace_back(name.c_str());
      widePaths.push_back(wide);
    }
  }
  const CUtf8String root(temp / L"Tree");
  CWindowsFileSystem indexed(root, true);
  CWindowsFileSystem direct(root, false);

  // The anchor: what a careful engineer writes with the standard library
  // alone. The folded key is built in one buffer kept from lookup to lookup,
  // so no lookup allocates.
  std::unordered_map<std::string, SFileInfo> standardIndex;
  standardIndex.reserve(paths.size());
  std::string standardKey;
  standardKey.reserve(512);
  auto foldInto = [&standardKey](const CUtf8String& path) -> const std::string& {
    standardKey.clear();
    for (const char* at = path.GetText(); *at != 0; ++at) {
      const char c = *at;
      standardKey.push_back(c == '/' ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return standardKey;
  };
  for (const CUtf8String& path : paths) {
    SFileInfo entry;
    direct.GetFileInfo(entry, path, static_cast<EFileMode>(0));
    standardIndex.emplace(foldInto(path), entry);
  }

  SFileInfo info;
  const double standard = LookupsPerSecond(paths.size(), [&](size_t i) {
    const auto found = standardIndex.find(foldInto(paths[i]));
    if (found == standardIndex.end()) return false;
    info = found->second;
    return info.exists;
  });
  const double withIndex = LookupsPerSecond(paths.size(), [&](size_t i) {
    indexed.GetFileInfo(info, paths[i], static_cast<EFileMode>(0));
    return info.exists;
  });
  const double withoutIndex = LookupsPerSecond(paths.size(), [&](size_t i) {
    direct.GetFileInfo(info, paths[i], static_cast<EFileMode>(0));
    return info.exists;
  });
  const double system = LookupsPerSecond(widePaths.size(), [&](size_t i) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return ::GetFileAttributesExW(widePaths[i].c_str(), GetFileExInfoStandard, &data) != 0;
  });

  // What GetFileInfo asks of the system without the index.
  const double search = LookupsPerSecond(widePaths.size(), [&](size_t i) {
    WIN32_FIND_DATAW data;
    const CScopedFindHandle find(::FindFirstFileW(widePaths[i].c_str(), &data));
    return find.IsValid();
  });

  std::printf("GetFileInfo over %zu files, %d rounds, best of %d\n", paths.size(), kLookupRounds, kTrials);
  std::printf("  with index             %12.0f lookups/s\n", withIndex);
  std::printf("  std::unordered_map     %12.0f lookups/s\n", standard);
  std::printf("  without index          %12.0f lookups/s\n", withoutIndex);
  std::printf("  GetFileAttributesExW   %12.0f lookups/s\n", system);
  std::printf("  FindFirstFileW         %12.0f lookups/s\n", search);
  std::printf("  index / without index  %12.1f x\n", withIndex / withoutIndex);
  std::printf("  index / system loop    %12.1f x\n", withIndex / system);
  std::printf("  without index / system %12.2f x\n", withoutIndex / system);
  std::printf("  without index / search %12.2f x\n", withoutIndex / search);
  std::printf("| indexed GetFileInfo beside the system, %zu files | %.2f M lookups/s | GetFileAttributesExW loop %.2f M lookups/s | %.1fx | - |\n",
              paths.size(), withIndex / 1e6, system / 1e6, withIndex / system);
  std::printf("| indexed GetFileInfo, %zu files | %.2f M lookups/s | std::unordered_map, key folded into a reused buffer %.2f M/s | %.2fx | >= 1.5x |\n",
              paths.size(), withIndex / 1e6, standard / 1e6, withIndex / standard);
}

}  // namespace

int main() {
  // Declared here so that it outlives both file systems in BenchmarkLookups; the tree is removed
  // after they are gone.
  Testing::CScopedTempDir temp;
  BenchmarkLookups(temp);
  return 0;
}
