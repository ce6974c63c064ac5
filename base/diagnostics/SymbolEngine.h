// The symbol handler over DbgHelp: search path, set-up once per process, and
// the description of a code address by symbol, source line or module.
//
// InitSymbolHandler is tried once; a failure is not retried. The symbol
// engine is used from one thread at a time: the crash report runs on the
// crash reporter's thread while the failing thread waits, and the stack dump
// blocks its caller while its own thread works.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CBase {

// Builds the search path and initialises the symbol handler once (needs
// LoadDbgHelp first); true when the handler is ready.
bool InitSymbolHandler();

// True once InitSymbolHandler has succeeded.
bool IsSymbolHandlerReady();

// The real handle of the own process that the symbol handler was set up
// with; null until then. Kept open until the process ends.
void* GetSymbolProcessHandle();

// Appends ";" + moduleFolder + relativeFolder + suffix + "\" to searchPath
// (size in characters, terminator included) when that folder exists; true
// when it was added. An empty relative folder, a folder that does not exist or
// one that no longer fits into searchPath is not added.
bool AddSymbolFolder(const wchar_t* suffix, const wchar_t* relativeFolder, const wchar_t* moduleFolder,
                     wchar_t* searchPath, size_t searchPathSize);

// The symbol search path for a module folder (which ends in its separator)
// and a system tag (may be empty): the module folder itself, then the symbol
// folders found relative to it. Writes at most searchPathSize - 1 characters.
void BuildSymbolSearchPath(const wchar_t* moduleFolder, const wchar_t* systemTag, wchar_t* searchPath,
                           size_t searchPathSize);

// The system tag of the symbol folders: "Win2k" for 5.0, "WinXP" for 5.1, each
// followed by "SP<n>" for a service pack n other than 0; empty for every other
// version.
void FormatSystemTag(unsigned major, unsigned minor, unsigned servicePackMajor, wchar_t* tag, size_t tagSize);

// True when the path names an existing folder; false for null or empty.
bool IsExistingDirectory(const wchar_t* path);

// Writes the description of a code address into buffer (size bytes, always
// terminated when size is not 0): "symbol+displacement", then two spaces and
// "file(line)" when the line is known; or "module+offset  image" when neither
// is known; or the empty text when the symbol handler is not ready or nothing
// is known. A fault inside DbgHelp keeps what was written before it.
void DescribeAddress(char* buffer, int size, uintptr_t address);

}  // namespace CBase
