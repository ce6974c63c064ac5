/*
 * Formats the executable's file version as text, cached on first use, and hashes the same four
 * numbers into a checksum computed anew on each call. A failed query leaves zeros, which both use
 * unchecked.
 */
#include "base/diagnostics/ProgramVersion.h"

#include "base/diagnostics/Crc32.h"
#include "base/diagnostics/FileVersion.h"
#include "base/text/CText.h"

namespace CBase {

namespace {

const unsigned VersionTextSize = 16;

// The cache of the first GetVersionText; the static's guard is its flag.
struct SVersionText {
  char text[VersionTextSize];
  SVersionText() {
    CFileVersion version;
    version.Query(static_cast<HINSTANCE__*>(nullptr));
    FormatVersionText(version.GetMajor(), version.GetMinor(), version.GetBuild(), version.GetRevision(), text,
                      sizeof text);
  }
};

}  // namespace

void FormatVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision, char* buffer, unsigned size) {
  char suffix[2] = {};
  // Revision 2 gives 'a' + 2 - 1 = 'b'; 0 leaves the suffix empty, so the text ends after build.
  if (revision >= 1 && revision <= 26) suffix[0] = static_cast<char>('a' + revision - 1);
  if (revision > 26) suffix[0] = '?';
  FormatText(buffer, size, "%u.%u.%u%s", major, minor, build, suffix);
}

void GetVersionText(char* buffer, int size) {
  static const SVersionText cache;
  if (!buffer || size <= 0) return;
  CopyText(buffer, static_cast<unsigned>(size), cache.text);
}

uint32_t GetVersionChecksum() {
  CFileVersion version;
  version.Query(static_cast<HINSTANCE__*>(nullptr));
  CCrc32Msb crc;
  // A CRC depends on the order of its input: feeding major before build would change the checksum
  // of an unchanged version.
  crc.UpdateDword(version.GetBuild());
  crc.UpdateDword(version.GetMajor());
  crc.UpdateDword(version.GetMinor());
  crc.UpdateDword(version.GetRevision());
  return crc.UpdateDword(2);
}

}  // namespace CBase
