// CWindowsFileSystem: paths, streams, whole-file loads, handles, listings and
// folders. The index operations are in FileIndex.cpp.
#include "base/io/WindowsFileSystem.h"

#include <cstring>
#include <new>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/BufferedStream.h"
#include "base/io/Exception.h"
#include "base/io/MemoryStream.h"
#include "base/io/WindowsFileStream.h"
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
  if (object == nullptr) throw CException("Out of memory!");
  return object;
}

bool IsSeparator(char character) { return character == '\\' || character == '/'; }

void ToWide(CWideTextBuffer& out, CTextBuffer& narrow) { out.AppendUtf8(narrow.GetText(), narrow.GetLength()); }

uint64_t TimeOf(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

CWindowsFileSystem::CWindowsFileSystem() : m_useIndex(false), m_index(16) {}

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
  RemoveTrailingSeparator(m_root);
  m_useIndex = useIndex;
  // An index switched on over the same root would otherwise stay empty and
  // report every file as missing.
  if (!CUtf8String::Equals(m_root, previous) || (useIndex && !wasUsingIndex)) RebuildIndex();
}

void CWindowsFileSystem::ResolvePath(CTextBuffer& out, const CUtf8String& path) const {
  const uint32_t start = out.GetLength();
  if (!m_root.IsEmpty()) {
    out.Append(m_root.GetText(), m_root.GetLength());
    out.Append('\\');
  }
  out.AppendMapped(path.GetText(), MapSlash);
  const uint32_t length = out.GetLength();
  if (length > start && out.GetText()[length - 1] == '\\') out.SetLength(length - 1);
}

CUtf8String CWindowsFileSystem::ResolvePath(const CUtf8String& path) const {
  CTextBuffer full;
  ResolvePath(full, path);
  return CUtf8String(full.GetText(), full.GetLength());
}

CUtf8String CWindowsFileSystem::GetFullPath(const CUtf8String& path) const {
  CUtf8String full(m_root);
  if (!full.IsEmpty()) AddTrailingSeparator(full);
  full.Append(path);
  ToBackslashes(full);
  RemoveTrailingSeparator(full);
  return full;
}

void CWindowsFileSystem::JoinRootWide(CWideTextBuffer& out, const CUtf8String& path) const {
  CTextBuffer joined;
  if (!m_root.IsEmpty()) {
    joined.Append(m_root.GetText(), m_root.GetLength());
    const char last = m_root.GetText()[m_root.GetLength() - 1];
    // As AddTrailingSeparator, and a root ending in ':' still gets its '\'
    // unless the path brings one: "C:" and "x" must not become "C:x".
    if (last != '\\' && (last != ':' || !IsSeparator(path.GetText()[0]))) joined.Append('\\');
  }
  joined.AppendMapped(path.GetText(), MapSlash);
  ToWide(out, joined);
}

bool CWindowsFileSystem::RootIsDirectory() {
  CWideTextBuffer root;
  root.AppendUtf8(m_root.GetText(), m_root.GetLength());
  WIN32_FIND_DATAW data;
  const CScopedFindHandle find(::FindFirstFileW(root.GetText(), &data));
  return find.IsValid() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CWindowsFileSystem::RemoveDir(const CUtf8String& path) {
  if (path.IsEmpty()) return false;
  CWideTextBuffer full;
  JoinRootWide(full, path);
  return ::RemoveDirectoryW(full.GetText()) == TRUE;
}

void CWindowsFileSystem::MakeDir(const CUtf8String& path, bool recursive) {
  if (path.IsEmpty()) return;
  if (!recursive) {
    CWideTextBuffer full;
    JoinRootWide(full, path);
    ::CreateDirectoryW(full.GetText(), nullptr);
    return;
  }
  CStringArray pieces;
  path.Split("\\/", &pieces);
  CUtf8String running;
  for (uint32_t i = 0; i < pieces.GetCount(); ++i) {
    running.Append(pieces[i]);
    running.Append("\\");
    if (IsDirectory(running, static_cast<EFileMode>(0))) continue;
    CWideTextBuffer full;
    JoinRootWide(full, running);
    ::CreateDirectoryW(full.GetText(), nullptr);
  }
}

void CWindowsFileSystem::ListDirectory(CFileNameSet& out, const CUtf8String& directory, uint32_t flags) {
  if (directory.IsEmpty()) return;
  CTextBuffer pattern;
  ResolvePath(pattern, directory);
  const uint32_t length = pattern.GetLength();
  if (length > 0) {
    const char last = pattern.GetText()[length - 1];
    if (!IsSeparator(last) && last != ':') pattern.Append('\\');
  }
  pattern.Append('*');
  CWideTextBuffer widePattern;
  ToWide(widePattern, pattern);

  WIN32_FIND_DATAW data;
  std::memset(&data, 0, sizeof data);
  const CScopedFindHandle find(::FindFirstFileW(widePattern.GetText(), &data));
  if (!find) return;
  do {
    if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
    const bool isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((flags & (isDirectory ? eListNoDirectories : eListNoFiles)) != 0) continue;
    out.insert(CUtf8String(data.cFileName));
  } while (::FindNextFileW(find.Get(), &data));
}

bool CWindowsFileSystem::MakeRelative(CUtf8String& path) {
  if (m_root.IsEmpty()) return true;
  if (!path.StartsWithNoCase(m_root)) return false;
  const uint32_t rootLength = m_root.GetLength();
  // The root has to end at a folder boundary: C:\Gamex\y is not under C:\Game.
  if (path.GetLength() > rootLength && !IsSeparator(path.GetText()[rootLength])) return false;
  path = path.SubString(rootLength, path.GetLength() - rootLength);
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
  CTextBuffer full;
  ResolvePath(full, path);
  CWideTextBuffer wide;
  ToWide(wide, full);
  // The path goes to the search as it is, so wildcards in it match the first
  // fitting entry.
  WIN32_FIND_DATAW data;
  const CScopedFindHandle find(::FindFirstFileW(wide.GetText(), &data));
  if (!find) {
    out = SFileInfo{0, 0, false, false};
    return;
  }
  out = SFileInfo{TimeOf(data.ftLastWriteTime), data.nFileSizeLow, true,
                  (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

std::unique_ptr<IStream> CWindowsFileSystem::OpenStream(const CUtf8String& path, EFileMode mode) {
  mode = CheckedMode(mode, path);
  CTextBuffer full;
  ResolvePath(full, path);

  std::unique_ptr<CWindowsFileStream> file(NewOrThrow<CWindowsFileStream>());
  const bool opened = file->Open(full.GetText(), mode);
  const EFileMode access = mode & eFileAccessMask;
  // Marked even when nothing opened: the index must not trust its old record.
  if (access == eFileWrite || access == eFileAccessMask) MarkModified(path);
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
  CTextBuffer full;
  ResolvePath(full, path);
  CWideTextBuffer wide;
  ToWide(wide, full);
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
  CWideTextBuffer full;
  JoinRootWide(full, path);
  return ::DeleteFileW(full.GetText()) == TRUE;
}

}  // namespace CBase
