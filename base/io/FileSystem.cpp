// The non-virtual part of IFileSystem.
#include "base/io/FileSystem.h"

namespace CBase {

bool IFileSystem::IsDirectory(const CUtf8String& path, EFileMode mode) {
  SFileInfo info;
  GetFileInfo(info, path, mode);
  return info.exists && info.directory;
}

}  // namespace CBase
