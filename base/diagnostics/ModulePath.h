// The full path of a loaded module (the executable by default), read into a
// fixed buffer or as UTF-8.
#pragma once

struct HINSTANCE__;

namespace CBase {

class CUtf8String;

// The most UTF-16 units of a module path that the diagnostics read.
constexpr unsigned ModulePathUnits = 1024;

// Reads the path of module (null: the executable) into path, at most
// ModulePathUnits - 1 units and always terminated; allocates nothing.
// Returns the length, or 0 when the system cannot tell. *cut (when given) is
// set when the path was longer than the buffer: the text then names some
// other file, or none.
unsigned ReadModulePath(HINSTANCE__* module, wchar_t (&path)[ModulePathUnits + 1], bool* cut = nullptr);

// Assigns the executable's full path to out (what ReadModulePath reads); the
// empty text when the system cannot tell.
void GetModulePath(CUtf8String& out);

}  // namespace CBase
