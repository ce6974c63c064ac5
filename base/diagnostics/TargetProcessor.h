// What the diagnostics need to know of the processor they are built for: the
// registers of a CONTEXT record by their role, how wide a report prints an
// address, DbgHelp's machine type and the names of its address-taking entry
// points, how the C++ runtime throws, and where a thread finds its process's
// loader lock. The one place where the x86 and the x64 build differ.
#pragma once

#include <cstdint>

#include "base/WindowsApi.h"

#if defined(__x86_64__)
// An address in a report line: every hex digit of a 64-bit pointer. The
// argument is a PrintedAddress (AsPrinted).
#define CBASE_ADDRESS "%016I64x"
#define CBASE_ADDRESS_UPPER "%016I64X"
// The instruction pointer's name in the report's headings.
#define CBASE_INSTRUCTION_POINTER_NAME "RIP"
// The name under which DbgHelp exports the form of an entry point that takes
// addresses of this target's width. The x64 headers declare the 64-bit forms
// (StackWalk64 with STACKFRAME64, ...) under the plain names; the exports of
// the plain names, where a 64-bit DbgHelp has them, take the 32-bit records.
#define CBASE_DBGHELP_ADDRESS_NAME(name) name "64"
#elif defined(__i386__)
#define CBASE_ADDRESS "%08x"
#define CBASE_ADDRESS_UPPER "%08X"
#define CBASE_INSTRUCTION_POINTER_NAME "EIP"
#define CBASE_DBGHELP_ADDRESS_NAME(name) name
#else
#error "The diagnostics are written for x86 and x64 only."
#endif

namespace CBase {

#if defined(__x86_64__)

using PrintedAddress = unsigned long long;
// An address or a displacement as DbgHelp's entry points take it.
using DbgHelpAddress = DWORD64;
constexpr DWORD DbgHelpMachineType = IMAGE_FILE_MACHINE_AMD64;

inline uintptr_t InstructionPointer(const CONTEXT& context) { return context.Rip; }
inline uintptr_t StackPointer(const CONTEXT& context) { return context.Rsp; }
inline uintptr_t FramePointer(const CONTEXT& context) { return context.Rbp; }

// The process environment block, which the thread information block names at
// gs:[0x60]; its LoaderLock pointer lies at offset 0x110.
inline const unsigned char* ReadProcessEnvironmentBlock() {
  const unsigned char* peb;
  __asm__ __volatile__("movq %%gs:0x60, %0" : "=r"(peb));
  return peb;
}
constexpr uintptr_t LoaderLockOffset = 0x110;

#else

using PrintedAddress = unsigned;
using DbgHelpAddress = DWORD;
constexpr DWORD DbgHelpMachineType = IMAGE_FILE_MACHINE_I386;

inline uintptr_t InstructionPointer(const CONTEXT& context) { return context.Eip; }
inline uintptr_t StackPointer(const CONTEXT& context) { return context.Esp; }
inline uintptr_t FramePointer(const CONTEXT& context) { return context.Ebp; }

// The 32-bit process environment block, named at fs:[0x30]; LoaderLock at
// offset 0xA0. Asm, because the fs-based intrinsics trip g++'s array-bounds
// checks.
inline const unsigned char* ReadProcessEnvironmentBlock() {
  const unsigned char* peb;
  __asm__ __volatile__("movl %%fs:0x30, %0" : "=r"(peb));
  return peb;
}
constexpr uintptr_t LoaderLockOffset = 0xA0;

#endif

// The argument that goes with CBASE_ADDRESS.
inline PrintedAddress AsPrinted(uintptr_t address) { return address; }

// True for the codes under which the C++ runtime moves a throw through the
// structured-exception dispatcher: on x64 libgcc's SEH unwinder raises a
// throw as 0x20474343 ("CCG" with type 0), the unwinding to a landing pad as
// 0x21474343 and a forced unwind as 0x22474343. On x86 a throw never becomes
// a structured exception.
inline bool IsCppRuntimeException(DWORD code) {
#if defined(__SEH__)
  return code == 0x20474343 || code == 0x21474343 || code == 0x22474343;
#else
  (void)code;
  return false;
#endif
}

}  // namespace CBase
