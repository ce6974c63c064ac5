// The parts of the report lines that differ between the x86 and the x64
// build, as the diagnostics tests match them: how wide an address is printed,
// the code segment selector, the register lines and the code dump's heading,
// and how a test sets the instruction pointer of a hand-made context.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/WindowsApi.h"

namespace Testing {

#if defined(__x86_64__)

// A printed address (16 hex digits on x64), for regular expressions.
const std::string HexAddress = "[0-9a-f]{16}";
// A parameter word of a stack frame line, printed in capitals.
const std::string HexWord = "[0-9A-F]{16}";
const std::string CodeSegment = "0033";
const std::string CodeDumpHeading = "  CS:RIP memory dump:";
// The base an x64 executable is linked at.
const std::string ExecutableBase = "0000000140000000";

// The register lines of a report; the segment registers that a 64-bit
// thread does not use show whatever the system left in them (Wine: 0).
inline std::vector<std::string> RegisterLinePatterns() {
  const std::string h = HexAddress;
  const std::string s = "[0-9a-f]{4}";
  return {"    RAX=" + h + " CS=0033 RIP=" + h + " EFLGS=[0-9a-f]{8}",
          "    RBX=" + h + " SS=002b RSP=" + h + " RBP=" + h,
          "    RCX=" + h + " DS=" + s + " RSI=" + h + " FS=" + s,
          "    RDX=" + h + " ES=" + s + " RDI=" + h + " GS=" + s,
          "    R8 =" + h + " R9 =" + h + " R10=" + h + " R11=" + h,
          "    R12=" + h + " R13=" + h + " R14=" + h + " R15=" + h};
}

inline void SetInstructionPointer(CONTEXT& context, uintptr_t address) { context.Rip = address; }

#else

const std::string HexAddress = "[0-9a-f]{8}";
const std::string HexWord = "[0-9A-F]{8}";
const std::string CodeSegment = "0023";
const std::string CodeDumpHeading = "  CS:EIP memory dump:";
const std::string ExecutableBase = "00400000";

inline std::vector<std::string> RegisterLinePatterns() {
  const std::string h = HexAddress;
  return {"    EAX=" + h + " CS=0023 EIP=" + h + " EFLGS=" + h, "    EBX=" + h + " SS=002b ESP=" + h + " EBP=" + h,
          "    ECX=" + h + " DS=002b ESI=" + h + " FS=[0-9a-f]{4}", "    EDX=" + h + " ES=002b EDI=" + h + " GS=[0-9a-f]{4}"};
}

inline void SetInstructionPointer(CONTEXT& context, uintptr_t address) { context.Eip = static_cast<DWORD>(address); }

#endif

// An address printed as the report prints it.
inline std::string PrintedAddress(uintptr_t address) {
  char text[24];
  std::snprintf(text, sizeof text, sizeof(void*) == 8 ? "%016llx" : "%08llx", static_cast<unsigned long long>(address));
  return text;
}

}  // namespace Testing
