// The index beside the disk: random changes through an indexed file system,
// each through a random spelling of its path, and after every change the
// indexed file system and one without the index, over the same tree, asked
// the same canonical and other spellings. Every answer must be equal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/io/Exception.h"
#include "base/io/Stream.h"
#include "base/io/WindowsFileSystem.h"
#include "testing/FuzzSupport.h"
#include "testing/TestSupport.h"

namespace CBase {
namespace {

constexpr uint64_t kSeed = 20261219;
// A count, not a time: on a loaded machine a time limit left too few changes
// to say much, and the same seed and count make the same run everywhere.
constexpr int kChanges = 150;

// Names the system reads in several ways: case, a non-ASCII letter (é), a
// long name with a short one, a dotted name.
const std::vector<std::string> kNames = {"a", "Bc", "\xC3\xA9t\xC3\xA9", "Long Name.txt", "d.e"};

using Testing::CFuzzRandom;

std::string RandomPath(CFuzzRandom& random) {
  std::string path;
  const uint32_t depth = 1 + random.Below(3);
  for (uint32_t i = 0; i < depth; ++i) path += (i > 0 ? "/" : "") + random.Pick(kNames);
  return path;
}

// The path's last piece as its short name, when the system gives it one.
std::string WithShortName(const CUtf8String& root, const std::string& path) {
  std::wstring full = Testing::Widen(root.GetText()) + L"\\" + Testing::Widen(path);
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  wchar_t shortPath[2048] = {};
  const DWORD length = ::GetShortPathNameW(full.c_str(), shortPath, 2048);
  if (length == 0 || length >= 2048) return path;
  const std::wstring text(shortPath, length);
  const size_t cut = path.find_last_of('/');
  return (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) +
         Testing::Narrow(text.substr(text.rfind(L'\\') + 1));
}

// Another spelling of the path: separators of either kind and doubled,
// letters in other case, "." and "x/.." steps, trailing separators, dots and
// spaces, and now and then the short name.
std::string Spelling(CFuzzRandom& random, const CUtf8String& root, const std::string& path) {
  const std::string source = random.OneIn(8) ? WithShortName(root, path) : path;
  std::string out;
  if (random.OneIn(6)) out += random.OneIn(2) ? "/" : "\\";
  if (random.OneIn(8)) out += "./";
  if (random.OneIn(8)) out += "zz/../";
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '/') {
      out += random.OneIn(2) ? "/" : "\\";
      if (random.OneIn(8)) out += random.OneIn(2) ? "/" : "./";
      if (random.OneIn(12)) out += "a/../";
      continue;
    }
    // é (C3 A9) and É (C3 89).
    if (c == '\xC3' && i + 1 < source.size() && random.OneIn(2)) {
      out += c;
      out += source[i + 1] == '\xA9' ? '\x89' : '\xA9';
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z' && random.OneIn(3)) {
      out += static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z' && random.OneIn(3)) {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  switch (random.Below(10)) {
    case 0: out += "."; break;
    case 1: out += " "; break;
    case 2: out += ". ."; break;
    case 3: out += "/"; break;
    case 4: out += "//"; break;
    case 5: out += "./"; break;
    case 6:
      if (source.empty()) break;  // above the root
      out += "/../" + source.substr(source.find_last_of('/') == std::string::npos ? 0 : source.find_last_of('/') + 1); break;
    default: break;
  }
  return out;
}

std::string Describe(const SFileInfo& info) {
  return std::string(info.exists ? "exists" : "missing") + (info.directory ? " folder" : "") + " size " +
         std::to_string(info.size) + " time " + std::to_string(info.lastWriteTime);
}

void Write(CWindowsFileSystem& fileSystem, const std::string& path, uint32_t size) {
  try {
    std::unique_ptr<IStream> stream = fileSystem.OpenStream(CUtf8String(path.c_str()), eFileCreateAlways | eFileWrite);
    const std::string bytes(size, 'w');
    if (stream && size > 0) stream->Write(bytes.data(), size);
  } catch (const CFileException&) {
    // A folder on the way missing, or a folder by that name: nothing written.
  }
}

// One change through the file system; the text says what it was.
std::string Change(CFuzzRandom& random, CWindowsFileSystem& indexed, CWindowsFileSystem& disk) {
  const std::string path = RandomPath(random);
  const std::string spelling = Spelling(random, indexed.GetRoot(), path);
  const CUtf8String spelled(spelling.c_str());
  switch (random.Below(12)) {
    case 0: case 1: case 2: {
      const uint32_t size = random.Below(20);
      Write(indexed, spelling, size);
      return "write " + std::to_string(size) + " bytes to '" + spelling + "'";
    }
    case 3: case 4:
      return "remove file '" + spelling + "': " + (indexed.RemoveFile(spelled) ? "done" : "refused");
    case 5: case 6: {
      const bool recursive = random.OneIn(2);
      indexed.MakeDir(spelled, recursive);
      return std::string("make folder ") + (recursive ? "and its parents " : "") + "'" + spelling + "'";
    }
    case 7: case 8:
      return "remove folder '" + spelling + "': " + (indexed.RemoveDir(spelled) ? "done" : "refused");
    case 9: case 10: {
      // Behind the index's back, then told through another spelling.
      const CUtf8String canonical(path.c_str());
      std::string what;
      switch (random.Below(4)) {
        case 0: Write(disk, path, 1 + random.Below(9)); what = "write"; break;
        case 1: disk.RemoveFile(canonical); what = "remove file"; break;
        case 2: disk.MakeDir(canonical, false); what = "make folder"; break;
        default: disk.RemoveDir(canonical); what = "remove folder"; break;
      }
      indexed.MarkModified(spelled);
      return "behind the back: " + what + " '" + path + "', then mark '" + spelling + "'";
    }
    default:
      if (!random.OneIn(4)) return "nothing";
      indexed.RebuildIndex();
      return "rebuild";
  }
}

TEST(FileIndexDifferential, AfterRandomChangesThroughAnySpellingTheIndexAnswersAsTheDisk) {
  // A folder of its own inside the temporary one: a spelling that climbs
  // above the root meets nothing that other programs change.
  Testing::CScopedTempDir temp;
  ASSERT_TRUE(Testing::MakeFolders(temp / L"Root"));
  const CUtf8String root(temp / L"Root");
  CWindowsFileSystem indexed(root, true);
  CWindowsFileSystem disk(root, false);
  CFuzzRandom random(kSeed);
  std::vector<std::string> history;
  for (int changes = 0; changes < kChanges; ++changes) {
    history.push_back(Change(random, indexed, disk));
    for (int query = 0; query < 12; ++query) {
      const std::string path = query == 0 ? std::string() : RandomPath(random);
      const std::string asked = random.OneIn(2) ? path : Spelling(random, root, path);
      SFileInfo fromIndex;
      SFileInfo fromDisk;
      indexed.GetFileInfo(fromIndex, CUtf8String(asked.c_str()), static_cast<EFileMode>(0));
      disk.GetFileInfo(fromDisk, CUtf8String(asked.c_str()), static_cast<EFileMode>(0));
      if (Describe(fromIndex) == Describe(fromDisk)) continue;
      std::string log;
      for (const std::string& step : history) log += "  " + step + "\n";
      FAIL() << "after " << history.size() << " changes, '" << asked << "': index " << Describe(fromIndex)
             << ", disk " << Describe(fromDisk) << "\n" << log;
    }
  }
}

}  // namespace
}  // namespace CBase
