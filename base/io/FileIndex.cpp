// The file index of CWindowsFileSystem: the canonical key of a path, the scan
// of the root, the answers given from memory and the marks that keep them
// true.
#include "base/io/FileIndex.h"

#include <cstring>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/io/FileSearch.h"
#include "base/io/StringPool.h"
#include "base/io/WindowsFileSystem.h"
#include "base/text/AsciiCase.h"
#include "base/text/PathText.h"
#include "base/text/TextHash.h"
#include "base/text/TextLength.h"

namespace CBase {

namespace {

// A key over the scratch text, for lookups; it is interned before it is stored.
CHashKey LookupKey(CTextBuffer& keyText) {
  return CHashKey{HashFileIndexKey(keyText.GetText(), keyText.GetLength()), keyText.GetText()};
}

SFileIndexEntry RecordOf(const SFoundEntry& found, uint32_t keyLength) {
  uint32_t flags = found.directory ? static_cast<uint32_t>(eIndexDirectory) : 0u;
  if (found.link) flags |= eIndexLink;
  return SFileIndexEntry{flags, found.size, found.lastWriteTime, keyLength};
}

// Whether the length bytes at a and at b are the same, a machine word at a
// time; the last word may overlap the one before it.
bool SameBytes(const char* a, const char* b, uint32_t length) {
  using TWord = uintptr_t;
  constexpr uint32_t kWord = sizeof(TWord);
  if (length < kWord) {
    for (uint32_t i = 0; i < length; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  const auto same = [a, b](uint32_t at) {
    TWord x;
    TWord y;
    std::memcpy(&x, a + at, kWord);
    std::memcpy(&y, b + at, kWord);
    return x == y;
  };
  for (uint32_t at = 0; at + kWord < length; at += kWord) {
    if (!same(at)) return false;
  }
  return same(length - kWord);
}

// The record of the key text of length bytes (no terminator needed) under
// its hash, or null.
template <typename TIndex>
auto FindRecord(TIndex& index, const char* text, uint32_t length, uint32_t hash) -> decltype(index.GetValue(0)) {
  return index.FindWhere(hash, [text, length](const char* stored, const SFileIndexEntry& record) {
    return record.keyLength == length && SameBytes(stored, text, length);
  });
}

template <typename TIndex>
auto FindRecord(TIndex& index, const char* text, uint32_t length) -> decltype(index.GetValue(0)) {
  return FindRecord(index, text, length, HashFileIndexKey(text, length));
}

// Without a root a leading separator names the drive's root or a network
// share, not a place under the current folder that the index holds.
bool OutsideRootlessIndex(const CUtf8String& root, const CUtf8String& path) {
  return root.IsEmpty() && IsPathSeparator(path.GetText()[0]);
}

// Keys of paths shorter than this are built on the stack by lookups.
constexpr uint32_t kShortKey = 260;

struct SKey {
  uint32_t length;
  EIndexKey trust;
};

bool IsDotOrSpace(char c) { return c == '.' || c == ' '; }

// Bytes that make a pattern, a drive, a stream name or a name no folder can
// hold: only the disk can say what such a path names.
constexpr bool IsNoKeyByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20) return true;
  switch (c) {
    case '*': case '?': case ':': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with any extension: the system may
// hand over a device instead of the file.
bool IsDeviceName(const char* piece, uint32_t size) {
  uint32_t base = 0;
  while (base < size && piece[base] != '.') ++base;
  while (base > 0 && piece[base - 1] == ' ') --base;
  if (base != 3 && base != 4) return false;
  char folded[4];
  for (uint32_t i = 0; i < base; ++i) folded[i] = FoldAscii(piece[i]);
  const auto is = [&](const char* name) { return folded[0] == name[0] && folded[1] == name[1] && folded[2] == name[2]; };
  if (base == 3) return is("con") || is("prn") || is("aux") || is("nul");
  return (is("com") || is("lpt")) && folded[3] >= '1' && folded[3] <= '9';
}

// Writes the canonical key of the length bytes at in to out. out may be in
// itself: the key never grows past what has been read, since every piece but
// the first was preceded by at least one separator.
//
// The path is read as the system reads the Win32 path that ResolvePath makes
// of it: separators run together, "." is dropped and ".." takes the piece
// before it away, a directory piece loses one trailing dot, the last piece
// every trailing dot and space. What the system may read otherwise (more
// trailing separators than the one ResolvePath drops, other trailing dots and
// spaces, device names, any of these steps under a verbatim root) is
// eIndexKeyDiskOnly, and a piece with a byte above 0x7F (the system folds more
// letters than the key does) or a '~' (a short 8.3 name) makes the key
// eIndexKeyPresentOnly.
SKey BuildKey(const char* in, uint32_t length, char* out, bool verbatim) {
  const char* end = in + length;
  while (in < end && IsPathSeparator(*in)) ++in;
  if (in < end && IsPathSeparator(end[-1])) {
    --end;  // the one ResolvePath drops
    if (IsPathSeparator(end[-1])) return SKey{0, eIndexKeyDiskOnly};
  }
  char* write = out;
  bool changed = false;
  bool present = false;
  while (in < end) {
    const char* piece = in;
    while (in < end && !IsPathSeparator(*in)) {
      const char c = *in;
      if (IsNoKeyByte(c)) return SKey{0, eIndexKeyNone};
      if (static_cast<unsigned char>(c) >= 0x80 || c == '~') present = true;
      ++in;
    }
    uint32_t size = static_cast<uint32_t>(in - piece);
    const bool last = in == end;
    if (!last) ++in;
    if (size == 0 || (size == 1 && piece[0] == '.')) {
      changed = true;
      continue;
    }
    if (size == 2 && piece[0] == '.' && piece[1] == '.') {
      if (write == out) return SKey{0, eIndexKeyNone};  // above the root
      while (write > out && write[-1] != '\\') --write;
      if (write > out) --write;
      changed = true;
      continue;
    }
    if (last) {
      while (size > 0 && IsDotOrSpace(piece[size - 1])) {
        --size;
        changed = true;
      }
      if (size == 0) return SKey{0, eIndexKeyDiskOnly};
    } else if (piece[size - 1] == '.') {
      if (IsDotOrSpace(piece[size - 2])) return SKey{0, eIndexKeyDiskOnly};
      --size;
      changed = true;
    } else if (piece[size - 1] == ' ') {
      return SKey{0, eIndexKeyDiskOnly};
    }
    if (IsDeviceName(piece, size)) return SKey{0, eIndexKeyDiskOnly};
    if (write > out) *write++ = '\\';
    for (uint32_t i = 0; i < size; ++i) *write++ = FoldAscii(piece[i]);
  }
  if (verbatim && changed) return SKey{0, eIndexKeyDiskOnly};
  *write = 0;
  return SKey{static_cast<uint32_t>(write - out), present ? eIndexKeyPresentOnly : eIndexKeySure};
}

// Whether a name read from the disk is its own key piece: names that Win32
// paths cannot spell (trailing dots or spaces, devices, reserved bytes) are
// left to the disk.
bool IsKeyName(const CUtf8String& name) {
  CTextBuffer key;
  key.Append(name.GetText(), name.GetLength());
  const SKey made = BuildKey(key.GetText(), name.GetLength(), key.GetText(), true);
  return made.trust >= eIndexKeyPresentOnly && made.length == name.GetLength();
}

// Runs a system call that writes a text of unknown length into out (given
// room for it and its terminator, it returns the length written, or the room
// it needs, or 0 on failure) until the text fits.
template <typename TCall>
bool FillWide(CWideTextBuffer& out, TCall call) {
  uint32_t room = MAX_PATH;
  for (int attempt = 0; attempt < 3; ++attempt) {
    out.SetLength(room);
    const DWORD length = call(out.GetText(), room + 1);
    if (length == 0) break;
    if (length <= room) {
      out.SetLength(length);
      return true;
    }
    room = length;
  }
  out.SetLength(0);
  return false;
}

// The full Win32 path of a path as the system reads it, without trailing
// separators (but a drive's "C:\" kept).
bool FullPathOf(CWideTextBuffer& out, const wchar_t* path) {
  if (!FillWide(out, [&](wchar_t* text, DWORD room) { return ::GetFullPathNameW(path, room, text, nullptr); }))
    return false;
  uint32_t length = out.GetLength();
  while (length > 3 && out.GetText()[length - 1] == L'\\') --length;
  out.SetLength(length);
  return true;
}

// The path of the object itself, links followed, as the system names it.
bool FinalPathOf(CWideTextBuffer& out, const wchar_t* path) {
  const CScopedFileHandle file(::CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  return FillWide(out, [&](wchar_t* text, DWORD room) { return ::GetFinalPathNameByHandleW(file.Get(), text, room, 0); });
}

bool SameWide(const wchar_t* a, const wchar_t* b) { return ::CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL; }

// Byte classes of the one-pass key of a plain path.
enum EByteKind : uint8_t {
  eBytePlain,
  eByteDeviceStart,  // a letter a device name could start with (c, p, a, n, l)
  eByteSeparator,
  eByteDot,
  eByteSpace,
  eByteSlow,
  eByteKinds
};

struct SByteTable {
  uint8_t kind[256];
  char fold[256];
  // Whether a byte of the second kind after one of the first leaves the
  // plain path: a separator at the start or after anything but a name's
  // letter, a dot starting a piece, a piece that may be a device.
  uint8_t leaves[eByteKinds][eByteKinds];
};

constexpr SByteTable MakeByteTable() {
  SByteTable table{};
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    const char folded = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;  // FoldAscii, at compile time
    table.fold[i] = folded;
    const bool device = folded == 'c' || folded == 'p' || folded == 'a' || folded == 'n' || folded == 'l';
    table.kind[i] = (i < 0x20 || i >= 0x80 || c == '~' || IsNoKeyByte(c)) ? eByteSlow : device ? eByteDeviceStart : eBytePlain;
  }
  table.kind[static_cast<unsigned char>('\\')] = eByteSeparator;
  table.kind[static_cast<unsigned char>('/')] = eByteSeparator;
  table.fold[static_cast<unsigned char>('/')] = '\\';
  table.kind[static_cast<unsigned char>('.')] = eByteDot;
  table.kind[static_cast<unsigned char>(' ')] = eByteSpace;
  for (int before = 0; before < eByteKinds; ++before) {
    const bool afterLetter = before == eBytePlain || before == eByteDeviceStart;
    table.leaves[before][eByteSlow] = 1;
    table.leaves[before][eByteSeparator] = afterLetter ? 0 : 1;
  }
  table.leaves[eByteSeparator][eByteDot] = 1;
  table.leaves[eByteSeparator][eByteDeviceStart] = 1;
  return table;
}

constexpr SByteTable kBytes = MakeByteTable();

// A multiplication carries a word's bits only upwards; the shift brings the
// high ones down again, so that the next word cannot cancel them out (with a
// rotation there, numbered names of one length often shared a hash).
uint32_t MixWord(uint32_t hash, uint32_t word) {
  hash ^= word;
  hash *= 0x9E3779B1u;
  return hash ^ (hash >> 15);
}

uint32_t StartHash(uint32_t length) { return length * 0x85EBCA6Bu; }

// Linear probing takes the low bits: every bit of the last word is spread
// into them.
uint32_t FinishHash(uint32_t hash) {
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  return hash ^ (hash >> 13);
}

// The key of a plain path in one pass, with its hash: ASCII names without
// '~' that start with no dot and end with no dot or space, single separators
// between them, none at either end, no piece a device name could start. That
// is nearly every path a program asks for, and its key is the path folded
// byte for byte. False sends the path to BuildKey.
bool BuildPlainKey(const char* in, uint32_t length, char* out, uint32_t& hash) {
  if (length == 0) return false;
  // The start counts as a separator; the loop has no branch but its own.
  uint32_t previous = eByteSeparator;
  uint32_t leaves = 0;
  uint32_t mixed = StartHash(length);
  uint32_t at = 0;
  for (; at + 4 <= length; at += 4) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) {
      const unsigned char c = static_cast<unsigned char>(in[at + i]);
      const uint32_t kind = kBytes.kind[c];
      leaves |= kBytes.leaves[previous][kind];
      previous = kind;
      word |= static_cast<uint32_t>(static_cast<unsigned char>(kBytes.fold[c])) << (8 * i);
    }
    std::memcpy(out + at, &word, 4);
    mixed = MixWord(mixed, word);
  }
  if (at < length) {
    uint32_t word = 0;
    for (uint32_t i = 0; at + i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(in[at + i]);
      const uint32_t kind = kBytes.kind[c];
      leaves |= kBytes.leaves[previous][kind];
      previous = kind;
      out[at + i] = kBytes.fold[c];
      word |= static_cast<uint32_t>(static_cast<unsigned char>(kBytes.fold[c])) << (8 * i);
    }
    mixed = MixWord(mixed, word);
  }
  out[length] = 0;
  hash = FinishHash(mixed);
  return leaves == 0 && (previous == eBytePlain || previous == eByteDeviceStart);
}

}  // namespace

uint32_t HashFileIndexKey(const char* text, uint32_t length) {
  uint32_t hash = StartHash(length);
  uint32_t at = 0;
  for (; at + 4 <= length; at += 4) {
    uint32_t word;
    std::memcpy(&word, text + at, 4);
    hash = MixWord(hash, word);
  }
  if (at < length) {
    uint32_t word = 0;
    for (uint32_t shift = 0; at < length; ++at, shift += 8) word |= static_cast<uint32_t>(static_cast<unsigned char>(text[at])) << shift;
    hash = MixWord(hash, word);
  }
  return FinishHash(hash);
}

CHashKey MakeFileIndexKey(const char* keyText) {
  return CHashKey{HashFileIndexKey(keyText, TextLength(keyText)), keyText};
}

EIndexKey CWindowsFileSystem::MakeIndexKey(CTextBuffer& out, const CUtf8String& path) {
  return MakeIndexKey(out, path, false);
}

EIndexKey CWindowsFileSystem::MakeIndexKey(CTextBuffer& out, const CUtf8String& path, bool verbatimRoot) {
  const uint32_t start = out.GetLength();
  out.Append(path.GetText(), path.GetLength());
  char* const key = out.GetText() + start;
  const SKey made = BuildKey(key, path.GetLength(), key, verbatimRoot);
  const bool kept = made.trust >= eIndexKeyPresentOnly;
  out.SetLength(kept ? start + made.length : start);
  return made.trust;
}

EIndexKey CWindowsFileSystem::IndexKeyOf(CTextBuffer& out, const CUtf8String& path) const {
  if (OutsideRootlessIndex(m_root, path)) return eIndexKeyNone;
  return MakeIndexKey(out, path, m_verbatimRoot);
}

void CWindowsFileSystem::ResolveKeyWide(CWideTextBuffer& out, const char* key) const {
  CTextBuffer full;
  ResolvePath(full, CUtf8String());
  const uint32_t length = full.GetLength();
  if (key[0] != 0 && length > 0 && full.GetText()[length - 1] != '\\') full.Append('\\');
  full.Append(key);
  out.AppendUtf8(full.GetText(), full.GetLength());
}

void CWindowsFileSystem::RebuildIndex() {
  m_index.Clear();
  if (!m_useIndex) return;
  // The root has the empty key; a drive root has no "." entry to give it.
  CWideTextBuffer root;
  root.AppendUtf8(m_root.GetText(), m_root.GetLength());
  const CFileSearch search(root.GetText());
  if (!search.Found() || !search.GetEntry().directory) return;
  m_index.Insert(GetStringPool().Intern(MakeFileIndexKey("")), RecordOf(search.GetEntry(), 0));
  ScanDirectory(CUtf8String());
}

void CWindowsFileSystem::ScanDirectory(const CUtf8String& relativeDirectory) {
  // Folders still to list, as their keys, each followed by a terminator: a
  // loop over this stack instead of recursion, so no depth ends the scan.
  CTextBuffer pending;
  if (IndexKeyOf(pending, relativeDirectory) < eIndexKeyPresentOnly) return;
  pending.Append('\0');
  CTextBuffer directory;
  while (pending.GetLength() > 0) {
    uint32_t start = pending.GetLength() - 1;
    while (start > 0 && pending.GetText()[start - 1] != '\0') --start;
    directory.SetLength(0);
    directory.Append(pending.GetText() + start, pending.GetLength() - 1 - start);
    pending.SetLength(start);

    CWideTextBuffer pattern;
    ResolveKeyWide(pattern, directory.GetText());
    // Without root and directory the scan is of the current directory, where
    // the paths of such a file system resolve; "\*" would be the drive's root.
    const uint32_t length = pattern.GetLength();
    if (length > 0 && pattern.GetText()[length - 1] != L'\\') pattern.Append(L'\\');
    pattern.Append(L'*');

    for (CFileSearch search(pattern.GetText()); search.Found(); search.Next()) {
      if (search.IsDotEntry()) continue;
      const CUtf8String name(search.GetName());
      if (!IsKeyName(name)) continue;
      CTextBuffer keyText;
      keyText.Append(directory.GetText(), directory.GetLength());
      if (keyText.GetLength() > 0) keyText.Append('\\');
      keyText.AppendMapped(name.GetText(), [](char c) { return FoldAscii(c); });
      const SFoundEntry found = search.GetEntry();
      m_index.Insert(GetStringPool().Intern(LookupKey(keyText)), RecordOf(found, keyText.GetLength()));
      if (found.descend) {
        pending.Append(keyText.GetText(), keyText.GetLength());
        pending.Append('\0');
      }
    }
  }
}

bool CWindowsFileSystem::IsBelowLink(CTextBuffer& keyText) const {
  char* const text = keyText.GetText();
  for (uint32_t i = 0; i < keyText.GetLength(); ++i) {
    if (text[i] != '\\') continue;
    const SFileIndexEntry* entry = FindRecord(m_index, text, i);
    if (entry != nullptr && (entry->flags & eIndexLink) != 0) return true;
  }
  return false;
}

void CWindowsFileSystem::MarkKey(CTextBuffer& keyText, uint32_t flags) {
  // Below a link everything is the disk's to answer.
  if (IsBelowLink(keyText)) return;
  const CHashKey key = LookupKey(keyText);
  const uint32_t length = keyText.GetLength();
  SFileIndexEntry* entry = FindRecord(m_index, key.text, length, key.hash);
  if (entry == nullptr) entry = &m_index.Insert(GetStringPool().Intern(key), SFileIndexEntry{eIndexAbsent, 0, 0, length});
  entry->flags |= eIndexStale | flags;
  // The folder's own time changes with what it holds.
  uint32_t cut = length;
  if (cut == 0) return;
  while (cut > 0 && keyText.GetText()[cut - 1] != '\\') --cut;
  if (cut > 0) --cut;
  SFileIndexEntry* folder = FindRecord(m_index, keyText.GetText(), cut);
  if (folder != nullptr) folder->flags |= eIndexStale;
}

void CWindowsFileSystem::MarkEverythingStale() {
  for (uint32_t slot = 0; slot < m_index.GetCapacity(); ++slot) {
    if (m_index.IsUsed(slot)) m_index.GetValue(slot)->flags |= eIndexStale;
  }
}

bool CWindowsFileSystem::FindKeyOnDisk(CTextBuffer& out, const CUtf8String& path) const {
  CWideTextBuffer full;
  CWideTextBuffer rootFull;
  if (!FullPathsOf(full, rootFull, path)) return false;
  if (SameWide(full.GetText(), rootFull.GetText())) return true;  // the root: the empty key

  const CFileSearch search(full.GetText());
  if (!search.Found()) return false;
  uint32_t cut = full.GetLength();
  while (cut > 0 && full.GetText()[cut - 1] != L'\\') --cut;
  if (cut == 0) return false;
  full.SetLength(cut == 3 ? cut : cut - 1);  // the folder that holds it
  CWideTextBuffer folderFinal;
  CWideTextBuffer rootFinal;
  if (!FinalPathOf(folderFinal, full.GetText()) || !FinalPathOf(rootFinal, rootFull.GetText())) return false;

  const uint32_t rootLength = rootFinal.GetLength();
  CWideTextBuffer relative;
  if (!SameWide(folderFinal.GetText(), rootFinal.GetText())) {
    if (folderFinal.GetLength() <= rootLength + 1 || folderFinal.GetText()[rootLength] != L'\\') return false;
    const wchar_t saved = folderFinal.GetText()[rootLength];
    folderFinal.GetText()[rootLength] = 0;
    const bool below = SameWide(folderFinal.GetText(), rootFinal.GetText());
    folderFinal.GetText()[rootLength] = saved;
    if (!below) return false;
    relative.Append(folderFinal.GetText() + rootLength + 1);
    relative.Append(L'\\');
  }
  relative.Append(search.GetName());
  const CUtf8String text(relative.GetText());
  return MakeIndexKey(out, text, true) >= eIndexKeyPresentOnly;
}

bool CWindowsFileSystem::IsRoot(const CUtf8String& path) const {
  CTextBuffer key;
  if (IndexKeyOf(key, path) >= eIndexKeyPresentOnly) return key.GetLength() == 0;
  // A spelling the key rules leave to the disk: as the system reads it.
  CWideTextBuffer full;
  CWideTextBuffer rootFull;
  return FullPathsOf(full, rootFull, path) && SameWide(full.GetText(), rootFull.GetText());
}

bool CWindowsFileSystem::FullPathsOf(CWideTextBuffer& full, CWideTextBuffer& rootFull, const CUtf8String& path) const {
  CWideTextBuffer resolved;
  ResolvePathWide(resolved, path);
  CWideTextBuffer root;
  ResolveKeyWide(root, "");
  // An empty path is the current folder, which a rootless file system holds.
  return FullPathOf(full, resolved.GetLength() > 0 ? resolved.GetText() : L".") &&
         FullPathOf(rootFull, root.GetLength() > 0 ? root.GetText() : L".");
}

void CWindowsFileSystem::PrepareChange(SIndexChange& change, const CUtf8String& path) const {
  change.trust = eIndexKeyNone;
  change.before = false;
  if (!m_useIndex) return;
  change.trust = IndexKeyOf(change.key, path);
  if (change.trust == eIndexKeySure) return;
  change.key.SetLength(0);
  change.before = FindKeyOnDisk(change.key, path);
}

void CWindowsFileSystem::FinishChange(SIndexChange& change, const CUtf8String& path, uint32_t flags) {
  if (!m_useIndex) return;
  if (change.trust == eIndexKeySure) {
    MarkKey(change.key, flags);
    return;
  }
  if (change.before) MarkKey(change.key, flags);
  CTextBuffer after;
  if (FindKeyOnDisk(after, path)) MarkKey(after, flags);
}

void CWindowsFileSystem::MarkModified(const CUtf8String& path) {
  if (!m_useIndex) return;
  CTextBuffer keyText;
  if (IndexKeyOf(keyText, path) == eIndexKeySure) {
    MarkKey(keyText, 0);
    return;
  }
  keyText.SetLength(0);
  if (FindKeyOnDisk(keyText, path)) {
    MarkKey(keyText, 0);
    return;
  }
  // Gone, under a spelling that does not tell which name it was: every record
  // is read again before it is used.
  MarkEverythingStale();
}

void CWindowsFileSystem::RefreshEntry(SFileIndexEntry& entry, const CUtf8String& path) {
  CTextBuffer keyText;
  if (IndexKeyOf(keyText, path) < eIndexKeyPresentOnly) return;
  Refresh(entry, keyText.GetText());
}

void CWindowsFileSystem::Refresh(SFileIndexEntry& entry, const char* key) {
  CWideTextBuffer wide;
  ResolveKeyWide(wide, key);
  const CFileSearch search(wide.GetText());
  const uint32_t kept = entry.flags & eIndexWritten;
  const uint32_t keyLength = entry.keyLength;
  entry = search.Found() ? RecordOf(search.GetEntry(), keyLength) : SFileIndexEntry{eIndexAbsent, 0, 0, keyLength};
  entry.flags |= kept;
}

bool CWindowsFileSystem::MissingHere(CTextBuffer& keyText) {
  // The index holds every entry of the folders it lists, but none below a
  // link: the nearest recorded folder above the path says which.
  char* const text = keyText.GetText();
  for (uint32_t cut = keyText.GetLength(); cut > 0;) {
    --cut;
    while (cut > 0 && text[cut] != '\\') --cut;
    SFileIndexEntry* entry = FindRecord(m_index, text, cut);
    if (entry != nullptr && (entry->flags & (eIndexStale | eIndexWritten)) != 0) {
      // Refresh reads the folder's key as a C text.
      const char saved = text[cut];
      text[cut] = 0;
      Refresh(*entry, text);
      text[cut] = saved;
    }
    if (entry == nullptr || (entry->flags & eIndexAbsent) != 0) continue;
    return (entry->flags & eIndexLink) == 0;
  }
  return true;
}

void CWindowsFileSystem::GetIndexedFileInfo(SFileInfo& out, const CUtf8String& path) {
  const uint32_t length = path.GetLength();
  if (length < kShortKey) {
    // The usual path: its key built on the stack in one pass, one hash, one
    // probe.
    char key[kShortKey];
    uint32_t hash;
    if (BuildPlainKey(path.GetText(), length, key, hash)) {
      AnswerFromIndex(out, path, CHashKey{hash, key}, length, eIndexKeySure);
      return;
    }
    if (OutsideRootlessIndex(m_root, path)) {
      GetDiskFileInfo(out, path);
      return;
    }
    const SKey made = BuildKey(path.GetText(), length, key, m_verbatimRoot);
    AnswerFromIndex(out, path, CHashKey{HashFileIndexKey(key, made.length), key}, made.length, made.trust);
    return;
  }
  if (OutsideRootlessIndex(m_root, path)) {
    GetDiskFileInfo(out, path);
    return;
  }
  CTextBuffer keyBuffer;
  keyBuffer.Reserve(length + 1);
  // Taken once: GetText writes the buffer's own terminator.
  char* const key = keyBuffer.GetText();
  const SKey made = BuildKey(path.GetText(), length, key, m_verbatimRoot);
  AnswerFromIndex(out, path, CHashKey{HashFileIndexKey(key, made.length), key}, made.length, made.trust);
}

void CWindowsFileSystem::AnswerFromIndex(SFileInfo& out, const CUtf8String& path, const CHashKey& key,
                                         uint32_t length, EIndexKey trust) {
  if (trust < eIndexKeyPresentOnly) {
    GetDiskFileInfo(out, path);
    return;
  }
  SFileIndexEntry* entry = FindRecord(m_index, key.text, length, key.hash);
  if (entry != nullptr) {
    if ((entry->flags & (eIndexStale | eIndexWritten)) != 0) Refresh(*entry, key.text);
    if ((entry->flags & eIndexAbsent) == 0) {
      out = SFileInfo{entry->lastWriteTime, entry->size, true, (entry->flags & eIndexDirectory) != 0};
      return;
    }
  }
  if (trust == eIndexKeyPresentOnly) {
    GetDiskFileInfo(out, path);
    return;
  }
  CTextBuffer keyText;
  keyText.Append(key.text, length);
  if (!MissingHere(keyText)) {
    GetDiskFileInfo(out, path);
    return;
  }
  out = SFileInfo{0, 0, false, false};
}

}  // namespace CBase
