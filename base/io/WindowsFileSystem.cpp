// CWindowsFileSystem: paths, streams, whole-file loads, handles, listings and
// folders. The index operations are in FileIndex.cpp.
#include "base/io/WindowsFileSystem.h"

#include <new>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/BufferedStream.h"
#include "base/io/Exception.h"
#include "base/io/FileSearch.h"
#include "base/io/MemoryStream.h"
#include "base/io/WindowsFileStream.h"
#include "base/text/OutOfMemory.h"
#include "base/text/PathText.h"
#include "base/text/StringArray.h"

namespace CBase {

namespace {

constexpr EFileMode kDefaultMode = eFileOpenExisting | eFileRead | eFileShareRead;

// eFileModeDefault stands for kDefaultMode; any other mode needs a creation
// kind, because kind 0 would silently open an existing file.
EFileMode CheckedMode(EFileMode mode, const CUtf8String& path) {
  if (mode == eFileModeDefault) return kDefaultMode;
  if ((mode & eFileCreationMask) == 0) throw CFileException(eFileErrorGeneric, path);
  return mode;
}

template <typename T, typename... TArgs>
T* NewOrThrow(TArgs&&... args) {
  T* object = new (std::nothrow) T(static_cast<TArgs&&>(args)...);
  if (object == nullptr) ThrowOutOfMemory(sizeof(T));
  return object;
}

// "\" and "C:\" name a root of their own; taking their separator away would
// make them the current folder, or the current folder of the drive.
bool IsBareRoot(const char* text, uint32_t length) {
  if (length == 1) return IsPathSeparator(text[0]);
  return length == 3 && text[1] == ':' && IsPathSeparator(text[2]);
}

// How much of a path, given without a root, names where it starts rather
// than a folder to make: "\\server\share\", "\", "C:\" or "C:".
uint32_t AnchorLength(const char* text, uint32_t length) {
  if (length >= 2 && IsPathSeparator(text[0]) && IsPathSeparator(text[1])) {
    uint32_t at = 2;
    for (int part = 0; part < 2 && at < length; ++part) {
      while (at < length && !IsPathSeparator(text[at])) ++at;
      if (at < length) ++at;
    }
    return at;
  }
  if (length >= 1 && IsPathSeparator(text[0])) return 1;
  if (length >= 2 && text[1] == ':') return length >= 3 && IsPathSeparator(text[2]) ? 3 : 2;
  return 0;
}

}  // namespace

CWindowsFileSystem::CWindowsFileSystem() : m_verbatimRoot(false), m_useIndex(false), m_index(16) {}

CWindowsFileSystem::CWindowsFileSystem(const CUtf8String& root, bool useIndex) : CWindowsFileSystem() {
  SetRoot(root, useIndex);
}

// The index keys live in the process-wide pool; only the table goes.
CWindowsFileSystem::~CWindowsFileSystem() {}

void CWindowsFileSystem::SetRoot(const CUtf8String& root, bool useIndex) {
  const CUtf8String previous(m_root);
  const bool wasUsingIndex = m_useIndex;
  m_root = root;
  ToBackslashes(m_root);
  if (!IsBareRoot(m_root.GetText(), m_root.GetLength())) RemoveTrailingSeparator(m_root);
  m_verbatimRoot = StartsWithMapped(m_root.GetText(), "\\\\?\\", MapSlash);
  m_useIndex = useIndex;
  // An index switched on over the same root would otherwise stay empty and
  // report every file as missing.
  if (!CUtf8String::Equals(m_root, previous) || (useIndex && !wasUsingIndex)) RebuildIndex();
}

void CWindowsFileSystem::ResolvePath(CTextBuffer& out, const CUtf8String& path) const {
  const uint32_t start = out.GetLength();
  const char* text = path.GetText();
  if (!m_root.IsEmpty()) {
    const uint32_t rootLength = m_root.GetLength();
    out.Append(m_root.GetText(), rootLength);
    if (m_root.GetText()[rootLength - 1] != '\\') out.Append('\\');
    // A second separator after the root would turn "\" into the start of a
    // network name.
    while (IsPathSeparator(*text)) ++text;
  }
  out.AppendMapped(text, MapSlash);
  const uint32_t length = out.GetLength() - start;
  const char* full = out.GetText() + start;
  if (length > 0 && full[length - 1] == '\\' && !IsBareRoot(full, length)) out.SetLength(start + length - 1);
}

CUtf8String CWindowsFileSystem::ResolvePath(const CUtf8String& path) const {
  CTextBuffer full;
  ResolvePath(full, path);
  return CUtf8String(full.GetText(), full.GetLength());
}

void CWindowsFileSystem::ResolvePathWide(CWideTextBuffer& out, const CUtf8String& path) const {
  CTextBuffer full;
  ResolvePath(full, path);
  out.AppendUtf8(full.GetText(), full.GetLength());
}

CUtf8String CWindowsFileSystem::GetFullPath(const CUtf8String& path) const { return ResolvePath(path); }

bool CWindowsFileSystem::RootIsDirectory() {
  if (m_root.IsEmpty()) return false;
  CWideTextBuffer root;
  root.AppendUtf8(m_root.GetText(), m_root.GetLength());
  const CFileSearch search(root.GetText());
  return search.Found() && search.GetEntry().directory;
}

bool CWindowsFileSystem::RemoveDir(const CUtf8String& path) {
  // Every path names something below the root; the root itself is not one.
  if (path.IsEmpty() || IsRoot(path)) return false;
  SIndexChange change;
  PrepareChange(change, path);
  CWideTextBuffer full;
  ResolvePathWide(full, path);
  const bool removed = ::RemoveDirectoryW(full.GetText()) == TRUE;
  FinishChange(change, path, 0);
  return removed;
}

void CWindowsFileSystem::MakeDir(const CUtf8String& path, bool recursive) {
  if (path.IsEmpty()) return;
  if (!recursive) {
    SIndexChange change;
    PrepareChange(change, path);
    CWideTextBuffer full;
    ResolvePathWide(full, path);
    ::CreateDirectoryW(full.GetText(), nullptr);
    FinishChange(change, path, 0);
    return;
  }
  // Under a root every path starts at the root; without one, the start the
  // path names stays as written.
  const uint32_t anchor = m_root.IsEmpty() ? AnchorLength(path.GetText(), path.GetLength()) : 0;
  CUtf8String running(path.GetText(), anchor);
  CStringArray pieces;
  path.Split("\\/", &pieces, anchor);
  for (uint32_t i = 0; i < pieces.GetCount(); ++i) {
    running.Append(pieces[i]);
    running.Append("\\");
    if (IsDirectory(running, static_cast<EFileMode>(0))) continue;
    SIndexChange change;
    PrepareChange(change, running);
    CWideTextBuffer full;
    ResolvePathWide(full, running);
    ::CreateDirectoryW(full.GetText(), nullptr);
    FinishChange(change, running, 0);
  }
}

void CWindowsFileSystem::ListDirectory(CFileNameSet& out, const CUtf8String& directory, uint32_t flags) {
  if (directory.IsEmpty()) return;
  CTextBuffer pattern;
  ResolvePath(pattern, directory);
  const uint32_t length = pattern.GetLength();
  if (length > 0) {
    const char last = pattern.GetText()[length - 1];
    if (!IsPathSeparator(last) && last != ':') pattern.Append('\\');
  }
  pattern.Append('*');
  CWideTextBuffer widePattern;
  widePattern.AppendUtf8(pattern.GetText(), pattern.GetLength());

  for (CFileSearch search(widePattern.GetText()); search.Found(); search.Next()) {
    if (search.IsDotEntry()) continue;
    if ((flags & (search.GetEntry().directory ? eListNoDirectories : eListNoFiles)) != 0) continue;
    out.insert(CUtf8String(search.GetName()));
  }
}

bool CWindowsFileSystem::MakeRelative(CUtf8String& path) {
  if (m_root.IsEmpty()) return true;
  // Either separator matches the root's '\\'.
  if (!StartsWithMapped(path.GetText(), m_root.GetText(), MapLowerSlash)) return false;
  uint32_t cut = m_root.GetLength();
  if (m_root.GetText()[cut - 1] == '\\') {
    --cut;  // the root's own separator is the one kept at the front
  } else if (path.GetLength() > cut && !IsPathSeparator(path.GetText()[cut])) {
    return false;  // C:\Gamex\y is not under C:\Game
  }
  path = path.SubString(cut, path.GetLength() - cut);
  return true;
}

void CWindowsFileSystem::GetRootOfDirectory(CUtf8String& out, const CUtf8String& path, uint32_t /*unused*/) {
  out.Clear();
  if (IsDirectory(path, static_cast<EFileMode>(0))) out = m_root;
}

void CWindowsFileSystem::GetFileInfo(SFileInfo& out, const CUtf8String& path, EFileMode /*mode*/) {
  if (m_useIndex) {
    GetIndexedFileInfo(out, path);
    return;
  }
  GetDiskFileInfo(out, path);
}

void CWindowsFileSystem::GetDiskFileInfo(SFileInfo& out, const CUtf8String& path) const {
  CWideTextBuffer wide;
  ResolvePathWide(wide, path);
  // The path goes to the search as it is, so wildcards in it match the first
  // fitting entry.
  const CFileSearch search(wide.GetText());
  if (!search.Found()) {
    out = SFileInfo{0, 0, false, false};
    return;
  }
  const SFoundEntry entry = search.GetEntry();
  out = SFileInfo{entry.lastWriteTime, entry.size, true, entry.directory};
}

std::unique_ptr<IStream> CWindowsFileSystem::OpenStream(const CUtf8String& path, EFileMode mode) {
  mode = CheckedMode(mode, path);
  CTextBuffer full;
  ResolvePath(full, path);

  const EFileMode access = mode & eFileAccessMask;
  const bool writes = access == eFileWrite || access == eFileAccessMask;
  SIndexChange change;
  if (writes) PrepareChange(change, path);
  std::unique_ptr<CWindowsFileStream> file(NewOrThrow<CWindowsFileStream>());
  bool opened = false;
  try {
    opened = file->Open(full.GetText(), mode);
  } catch (...) {
    // A failed open may still have created or emptied the file.
    if (writes) FinishChange(change, path, eIndexWritten);
    throw;
  }
  // Marked even when nothing opened: the index must not trust its old record.
  if (writes) FinishChange(change, path, eIndexWritten);
  if (!opened) return nullptr;

  if ((mode & eFileCreationMask) == eFileAppend) file->Seek(0, eSeekEnd);
  if (access == eFileAccessMask) return file;
  if (access == eFileRead && (mode & eFileUnbuffered) != 0) return file;

  // The buffered stream takes the file over only once it is built.
  IStream* buffered =
      NewOrThrow<CBufferedStream>(file.get(), access == eFileRead, true, kStreamBufferSize, false);
  file.release();
  return std::unique_ptr<IStream>(buffered);
}

bool CWindowsFileSystem::OpenHandle(void*& handle, uint32_t& size, const CUtf8String& path, uint32_t offset) {
  handle = INVALID_HANDLE_VALUE;
  size = 0;
  if (path.IsEmpty()) return false;
  CWideTextBuffer wide;
  ResolvePathWide(wide, path);
  CScopedFileHandle file(::CreateFileW(wide.GetText(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const DWORD fileSize = ::GetFileSize(file.Get(), nullptr);
  if (fileSize == INVALID_FILE_SIZE || offset > fileSize) return false;
  if (offset > 0 && ::SetFilePointer(file.Get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN) ==
                        INVALID_SET_FILE_POINTER) {
    return false;
  }
  handle = file.Release();
  size = fileSize;
  return true;
}

bool CWindowsFileSystem::CloseFileHandle(void* handle) { return ::CloseHandle(handle) == TRUE; }

bool CWindowsFileSystem::LoadFile(CMemoryStream& out, const CUtf8String& path, EFileMode mode) {
  mode = CheckedMode(mode, path);
  // Emptied first so that no false result leaves old content behind.
  out.Resize(0, false);
  if (m_useIndex) {
    SFileInfo info;
    GetFileInfo(info, path, mode);
    if (!info.exists) return false;
  }
  CTextBuffer full;
  ResolvePath(full, path);
  CWindowsFileStream file;
  if (!file.Open(full.GetText(), kDefaultMode | (mode & eFileMayNotExist))) return false;
  out.ReadFrom(file, 0, true);
  file.Close();
  return true;
}

bool CWindowsFileSystem::RemoveFile(const CUtf8String& path) {
  if (path.IsEmpty()) return false;
  SIndexChange change;
  PrepareChange(change, path);
  CWideTextBuffer full;
  ResolvePathWide(full, path);
  const bool removed = ::DeleteFileW(full.GetText()) == TRUE;
  FinishChange(change, path, 0);
  return removed;
}

}  // namespace CBase
