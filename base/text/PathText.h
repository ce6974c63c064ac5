// Path text operations on CUtf8String, on C text in fixed buffers and on UTF-16
// C text: trailing separators, slashes to backslashes, and splitting a path
// into folder, file name, base name and extension.
//
// Rules a caller must know:
// - '\' and '/' are separators; ':' also ends a folder part (a drive prefix
//   such as "C:" needs no separator after it), so it is never removed and
//   never gets a '\' appended.
// - The file name is the text after the last '\', '/' or ':'. The extension is
//   its text from its last '.' on, dot included; a dot in a folder name never
//   starts an extension.
// - The destination forms write at most size - 1 bytes and always a
//   terminator when size is not 0; a null or zero-sized destination is left
//   alone. A null path reads as the empty text.
#pragma once

#include <cstdint>

namespace CBase {

class CUtf8String;

// '\' or '/'.
inline bool IsPathSeparator(char character) { return character == '\\' || character == '/'; }

// Appends '\' unless the string is empty or already ends in '/', '\' or ':'.
CUtf8String& AddTrailingSeparator(CUtf8String& path);
// Drops one trailing '/' or '\' (never ':').
CUtf8String& RemoveTrailingSeparator(CUtf8String& path);
CUtf8String& ToBackslashes(CUtf8String& path);
// folder is assigned the text of path before its file name: the folder with
// its trailing separator, or the empty text. path may be folder itself.
CUtf8String& GetPathFolder(CUtf8String& folder, const char* path);
CUtf8String& GetPathFolder(CUtf8String& folder, const CUtf8String& path);
// baseName is assigned the file name of path without its extension. path may
// be baseName itself.
CUtf8String& GetPathBaseName(CUtf8String& baseName, const char* path);
CUtf8String& GetPathBaseName(CUtf8String& baseName, const CUtf8String& path);

// The same rule on the terminated text in a buffer of bufferSize bytes; the
// '\' is added only when the text length plus 2 is at most bufferSize. A null
// buffer, size 0 or an empty text change nothing. Returns the buffer.
char* AddTrailingSeparator(char* buffer, uint32_t bufferSize);
// Every '/' becomes '\' up to the terminator; returns the text (null stays null).
char* ToBackslashes(char* text);

// Points name at the file name and extension at the extension inside path (at
// the terminator when there is none). Either output may be null; a null path
// sets the given outputs to null.
void SplitPath(const char* path, const char** name, const char** extension);
void SplitPath(const wchar_t* path, const wchar_t** name, const wchar_t** extension);

// Copies a part of path into destination (size in bytes) and returns
// destination: the folder with its separator, the file name, the extension
// with its dot, or the file name without its extension.
char* GetPathFolder(char* destination, uint32_t size, const char* path);
char* GetPathFileName(char* destination, uint32_t size, const char* path);
char* GetPathExtension(char* destination, uint32_t size, const char* path);
char* GetPathBaseName(char* destination, uint32_t size, const char* path);

}  // namespace CBase
