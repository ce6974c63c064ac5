// Routing the C runtime's parameter checks to an invalid-parameter handler,
// and a shield that keeps our own formatting of callers' formats away from it.
//
// This program's C runtime is msvcrt.dll, reached through mingw-w64's static
// import library. That library's _set_invalid_parameter_handler is a stand-in
// that only stores the pointer, and nothing in msvcrt.dll ever reads it. From
// Vista on, msvcrt.dll exports a _set_invalid_parameter_handler of its own,
// and its checks (strcpy_s into a null target, a format that _vsnprintf_s
// rejects, ...) call the handler installed there; the checked function returns
// its error code when the handler returns. Older systems and Wine's msvcrt.dll
// have no such export: there a failed check only returns the error code.
#pragma once

#include <cstdint>

namespace CBase {

using InvalidParameterHandler = void (*)(const wchar_t* expression, const wchar_t* function, const wchar_t* file,
                                         unsigned line, uintptr_t reserved);

// Makes handler (null: none) the target of the checks of msvcrt.dll, when it
// has its own setter, and of the static stand-in. Returns whether msvcrt.dll
// took it; false means its checks only return error codes.
bool RouteInvalidParameterChecks(InvalidParameterHandler handler);

// The same for one loaded runtime module (a module handle: msvcr100.dll or
// ucrtbase.dll of a plug-in, say). False when the module has no setter.
bool RouteInvalidParameterChecksOf(void* runtimeModule, InvalidParameterHandler handler);

// While one lives, a routed check that fails on the thread that made it
// returns to the checked function (which returns its error code) instead of
// reaching the handler; other threads are not affected. It allocates nothing
// and uses no thread-local storage, so it holds on the last-resort paths. Up
// to 64 threads can hold one at a time; past that a thread is not shielded.
class CInvalidParameterShield {
public:
  CInvalidParameterShield();
  ~CInvalidParameterShield();
  CInvalidParameterShield(const CInvalidParameterShield&) = delete;
  CInvalidParameterShield& operator=(const CInvalidParameterShield&) = delete;

private:
  int m_slot;
};

}  // namespace CBase
