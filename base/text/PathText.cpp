// Path text operations: trailing separators, backslashes, path splitting.
#include "base/text/PathText.h"

#include <cstring>

#include "base/text/CText.h"
#include "base/text/Utf8String.h"

namespace CBase {

namespace {

// One scan, SplitPathImpl, finds where the file name and the extension start, and the folder, file
// name, extension and base name functions cut their part from those pointers. The string forms
// store it through AssignPart, which copes with a source inside the target; the buffer forms use
// CopyText, which bounds and terminates it. The trailing separator functions look only at the last
// character.
inline bool EndsFolder(char character) { return IsPathSeparator(character) || character == ':'; }

template <typename TChar>
void SplitPathImpl(const TChar* path, const TChar** name, const TChar** extension) {
  if (path == nullptr) {
    if (name != nullptr) *name = nullptr;
    if (extension != nullptr) *extension = nullptr;
    return;
  }
  const TChar* nameStart = path;
  const TChar* dot = nullptr;
  const TChar* end = path;
  for (; *end != 0; ++end) {
    if (*end == '\\' || *end == '/' || *end == ':') {
      nameStart = end + 1;
      // A dot seen before this separator belonged to a folder name: "a.b/c" has no extension.
      dot = nullptr;
    } else if (*end == '.') {
      // A later dot replaces an earlier one, so "a.tar.gz" gives ".gz".
      dot = end;
    }
  }
  if (name != nullptr) *name = nameStart;
  // Pointing at the terminator when there is no dot keeps extension - name equal to the length of
  // the whole file name.
  if (extension != nullptr) *extension = dot != nullptr ? dot : end;
}

// Whether text points into the string's own bytes: such a source has to be
// copied out before the string is assigned from it.
bool PointsInto(const CUtf8String& string, const char* text) {
  const char* begin = string.GetText();
  // The end counts as inside, because an empty file name, as in "C:\", points at the terminator.
  return text >= begin && text <= begin + string.GetLength();
}

CUtf8String& AssignPart(CUtf8String& out, const char* text, uint32_t count) {
  if (PointsInto(out, text)) {
    // The part is copied while the old bytes still exist; after the swap they belong to copy and
    // go with it on return.
    CUtf8String copy(text, count);
    out.Swap(copy);
    return out;
  }
  return out.Assign(text, count);
}

}  // namespace

CUtf8String& AddTrailingSeparator(CUtf8String& path) {
  const uint32_t length = path.GetLength();
  if (length != 0 && !EndsFolder(path.GetText()[length - 1])) path.Append("\\", 1);
  return path;
}

CUtf8String& RemoveTrailingSeparator(CUtf8String& path) {
  const uint32_t length = path.GetLength();
  if (length != 0 && IsPathSeparator(path.GetText()[length - 1])) path.Assign(path.GetText(), length - 1);
  return path;
}

CUtf8String& ToBackslashes(CUtf8String& path) {
  path.ReplaceChar('/', '\\');
  return path;
}

CUtf8String& GetPathFolder(CUtf8String& folder, const char* path) {
  const char* name = nullptr;
  SplitPath(path, &name, nullptr);
  // A null path leaves name null too, so there is no length to subtract.
  if (path == nullptr) return folder.Assign("", 0);
  return AssignPart(folder, path, static_cast<uint32_t>(name - path));
}

CUtf8String& GetPathFolder(CUtf8String& folder, const CUtf8String& path) {
  return GetPathFolder(folder, path.GetText());
}

CUtf8String& GetPathBaseName(CUtf8String& baseName, const char* path) {
  const char* name = nullptr;
  const char* extension = nullptr;
  SplitPath(path, &name, &extension);
  if (path == nullptr) return baseName.Assign("", 0);
  return AssignPart(baseName, name, static_cast<uint32_t>(extension - name));
}

CUtf8String& GetPathBaseName(CUtf8String& baseName, const CUtf8String& path) {
  return GetPathBaseName(baseName, path.GetText());
}

char* AddTrailingSeparator(char* buffer, uint32_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return buffer;
  // Bounded: a buffer without a terminator inside its size is left alone.
  const size_t length = strnlen(buffer, bufferSize);
  // The 2 covers the separator and the terminator: in 4 bytes "ab" can grow to "ab\", but "abc"
  // stays as it is.
  if (length == 0 || length + 2 > bufferSize) return buffer;
  if (!EndsFolder(buffer[length - 1])) {
    buffer[length] = '\\';
    buffer[length + 1] = 0;
  }
  return buffer;
}

char* ToBackslashes(char* text) {
  if (text == nullptr) return text;
  for (char* p = text; *p != 0; ++p) {
    if (*p == '/') *p = '\\';
  }
  return text;
}

void SplitPath(const char* path, const char** name, const char** extension) {
  SplitPathImpl(path, name, extension);
}

void SplitPath(const wchar_t* path, const wchar_t** name, const wchar_t** extension) {
  SplitPathImpl(path, name, extension);
}

char* GetPathFolder(char* destination, uint32_t size, const char* path) {
  const char* name = nullptr;
  SplitPath(path, &name, nullptr);
  // For "C:\dir\a.txt" the name starts at offset 7, so the 7 bytes of "C:\dir\" are copied.
  const uint32_t count = path != nullptr ? static_cast<uint32_t>(name - path) : 0;
  return CopyText(destination, size, path, count);
}

char* GetPathFileName(char* destination, uint32_t size, const char* path) {
  const char* name = nullptr;
  SplitPath(path, &name, nullptr);
  // The maximum leaves the buffer size as the only limit, and the null name of a null path is
  // copied as the empty text.
  return CopyText(destination, size, name, UINT32_MAX);
}

char* GetPathExtension(char* destination, uint32_t size, const char* path) {
  const char* extension = nullptr;
  SplitPath(path, nullptr, &extension);
  return CopyText(destination, size, extension, UINT32_MAX);
}

char* GetPathBaseName(char* destination, uint32_t size, const char* path) {
  const char* name = nullptr;
  const char* extension = nullptr;
  SplitPath(path, &name, &extension);
  // In "a.tar.gz" the extension starts 5 bytes after the name, which leaves "a.tar".
  const uint32_t count = path != nullptr ? static_cast<uint32_t>(extension - name) : 0;
  return CopyText(destination, size, name, count);
}

}  // namespace CBase
