// Bounded copy, append and format into fixed-size char buffers, small tests
// and edits on NUL-terminated text, and 8-byte memory fills.
//
// Sizes are buffer sizes in bytes. The bounded functions never write at or
// past the size and, when the size is not 0, always leave a terminator; what
// does not fit is cut. A null destination makes them do nothing; a null
// source text reads as the empty text. Case folding touches A-Z only. A
// source or format argument may be the destination's own text.
#pragma once

#include <cstdarg>

#include "base/Compiler.h"

namespace CBase {

// Copies at most min(size - 1, maximum) bytes of source. Returns destination.
char* CopyText(char* destination, unsigned size, const char* source, unsigned maximum = 0xFFFFFFFFu);
// CopyText behind the destination's current text. Returns destination.
char* AppendText(char* destination, unsigned size, const char* source, unsigned maximum = 0xFFFFFFFFu);

// Microsoft printf meaning (%S is a wide string). At most size - 2 characters
// of output: the formatter gets size - 1 bytes and the last byte is cleared.
// A null format writes the empty text.
void FormatText(char* destination, unsigned size, const char* format, ...) CBASE_PRINTF_FORMAT(3, 4);
void FormatTextV(char* destination, unsigned size, const char* format, va_list arguments);
// The C runtime's _vsnprintf_s (destination, room, _TRUNCATE, format,
// arguments) for arguments that may point into the destination: the output is
// made apart and then copied in (output above 1 KB in a heap block; without
// memory for it, in place). room must be at least 1. Returns the count
// written, or -1 when the output was cut or the format failed; the
// destination then holds the part made, terminated. Every narrow format of
// the text layer goes through here.
int FormatTruncatedV(char* destination, unsigned room, const char* format, va_list arguments);
// Formats behind the current text, at most size - n - 2 characters for a text
// of length n; nothing when the text already fills size - 1 bytes, or for a
// null format.
void AppendFormatText(char* destination, unsigned size, const char* format, ...)
    CBASE_PRINTF_FORMAT(3, 4);
void AppendFormatTextV(char* destination, unsigned size, const char* format, va_list arguments);

// A new[] copy of at most maximum bytes of text, terminated; release with
// FreeArray. Null for a null text or when the allocation gives null.
char* DuplicateText(const char* text, unsigned maximum = 0xFFFFFFFFu);
// A new[] array of size bytes whose first and last bytes are 0; release with
// FreeArray.
char* AllocateText(unsigned size);
// delete[] of an array from DuplicateText or AllocateText; null is ignored.
void FreeArray(char* array);

// False when either text is null or the text is shorter.
bool StartsWithText(const char* text, const char* prefix);
bool EndsWithText(const char* text, const char* suffix);
// Index of the first occurrence before the terminator, or -1 (also for null).
int FindCharInText(const char* text, char character);
// A-Z to a-z in place; returns text (null for null).
char* LowerText(char* text);
void ReplaceCharInText(char* text, char from, char to);
// Byte ranges, NUL bytes included; different lengths are never equal.
bool EqualBytes(const void* a, unsigned lengthA, const void* b, unsigned lengthB);
bool EqualBytesNoCase(const void* a, unsigned lengthA, const void* b, unsigned lengthB);

// ORs / clears size / 8 whole 8-byte units; bytes after the last whole unit
// are untouched. Return destination.
void* OrMemory(void* destination, const void* source, unsigned size);
void* ClearMemory(void* destination, unsigned size);

}  // namespace CBase
