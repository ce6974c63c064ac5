// The full path of the running executable as UTF-8.
#pragma once

namespace CBase {

class CUtf8String;

// Assigns the executable's full path to out (at most 1024 UTF-16 characters of
// it); the empty text when the system cannot tell.
void GetModulePath(CUtf8String& out);

}  // namespace CBase
