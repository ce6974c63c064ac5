// EFileMode: the open-mode word handed from callers through the file system
// down to the Win32 file stream.
//
// Bits 0-3 are the creation kind (one value, not flags); every other named
// value is a flag to be combined with '|'. Kinds 0 and 7-15 open an existing
// file. eFileModeDefault (all bits set) is never decoded by a stream: the file
// system replaces it by eFileOpenExisting | eFileRead | eFileShareRead.
#pragma once

#include <cstdint>

namespace CBase {

enum EFileMode : uint32_t {
  // Creation kinds (mode & eFileCreationMask).
  eFileCreateAlways = 0x1,
  eFileCreateNew = 0x2,
  eFileOpenExisting = 0x3,
  eFileOpenAlways = 0x4,
  eFileTruncateExisting = 0x5,
  eFileAppend = 0x6,  // opens like eFileOpenAlways; the file system moves to the end
  eFileCreationMask = 0xF,

  // Access.
  eFileRead = 0x10,
  eFileWrite = 0x20,
  eFileAccessMask = 0x30,
  eFileUnbuffered = 0x40,  // read-only streams come without a buffer

  // Sharing with other openers.
  eFileShareRead = 0x100,
  eFileShareWrite = 0x200,

  // Caching hints for the system.
  eFileWriteThrough = 0x1000,
  eFileRandomAccess = 0x2000,
  eFileSequentialScan = 0x4000,

  // A missing file opened with OPEN_EXISTING is a failed open, not an error.
  eFileMayNotExist = 0x10000,

  eFileModeDefault = 0xFFFFFFFFu,
};

constexpr EFileMode operator|(EFileMode a, EFileMode b) {
  return static_cast<EFileMode>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr EFileMode operator&(EFileMode a, EFileMode b) {
  return static_cast<EFileMode>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr EFileMode operator~(EFileMode a) { return static_cast<EFileMode>(~static_cast<uint32_t>(a)); }
inline EFileMode& operator|=(EFileMode& a, EFileMode b) { return a = a | b; }
inline EFileMode& operator&=(EFileMode& a, EFileMode b) { return a = a & b; }

}  // namespace CBase
