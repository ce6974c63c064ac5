#include "base/diagnostics/StackWalker.h"

#include <cstdint>
#include <cstring>

#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/FaultGuard.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/diagnostics/TargetProcessor.h"
#include "base/text/CText.h"

namespace CBase {

#if defined(__x86_64__)
static_assert(sizeof(CONTEXT) == 1232, "x64 CONTEXT record");
// The headers name STACKFRAME64 under the plain name there.
static_assert(sizeof(STACKFRAME) == 264, "64-bit STACKFRAME record");
#else
static_assert(sizeof(CONTEXT) == 716, "x86 CONTEXT record");
static_assert(sizeof(STACKFRAME) == 164, "32-bit STACKFRAME record");
#endif

CStackWalker::CStackWalker(HANDLE process, HANDLE thread, const CONTEXT& context)
    : m_process(process), m_thread(thread), m_context(context) {
  StartFrameFromContext();
  std::memset(m_text, 0, sizeof m_text);
}

void CStackWalker::StartFrameFromContext() {
  std::memset(&m_frame, 0, sizeof m_frame);
  m_frame.AddrPC.Offset = InstructionPointer(m_context);
  m_frame.AddrPC.Mode = AddrModeFlat;
  m_frame.AddrStack.Offset = StackPointer(m_context);
  m_frame.AddrStack.Mode = AddrModeFlat;
  m_frame.AddrFrame.Offset = FramePointer(m_context);
  m_frame.AddrFrame.Mode = AddrModeFlat;
}

bool CStackWalker::CallStackWalk() {
  const SDbgHelpApi& api = GetDbgHelpApi();
  bool stepped = false;
  RunFaultGuarded([&] {
    stepped = api.StackWalk(DbgHelpMachineType, m_process, m_thread, &m_frame, &m_context, nullptr,
                            api.SymFunctionTableAccess, api.SymGetModuleBase, nullptr) != FALSE;
  });
  return stepped;
}

bool CStackWalker::Step() {
  if (m_ended) return false;
  const bool first = !m_started;
  const uintptr_t stack = m_frame.AddrStack.Offset;
  // A chain of frames that links back into itself or runs down the stack
  // (a loop made of a tail call, a corrupted frame) would name frames up to
  // the caller's limit.
  m_ended = !StepFrame() || (!first && m_frame.AddrStack.Offset <= stack);
  return !m_ended;
}

bool CStackWalker::StepFrame() {
  const uintptr_t pc = m_frame.AddrPC.Offset;
  const uintptr_t frame = m_frame.AddrFrame.Offset;
  if (!CallStackWalk()) return StepWhereStackWalkFailed(pc);
  if (!m_started) {
    m_started = true;
    return true;
  }
  if (m_frame.AddrPC.Offset != pc || m_frame.AddrFrame.Offset != frame) return true;
  return StepPastARepeatedFrame(frame);
}

#if defined(__x86_64__)

// Wine's StackWalk64 ends the walk at once where the program counter lies in
// no module (a call through a null or stale pointer), even for the frame it
// starts from. Code without unwind data is unwound as the x64 conventions
// unwind a leaf function: the return address is on top of the stack. The
// frame itself is the first one; its caller starts a new walk.
bool CStackWalker::StepWhereStackWalkFailed(uintptr_t pc) {
  const SDbgHelpApi& api = GetDbgHelpApi();
  bool covered = true;
  RunFaultGuarded([&] { covered = api.SymFunctionTableAccess(m_process, pc) != nullptr; });
  if (covered) return false;
  if (!m_started) {
    m_started = true;
    StartFrameFromContext();
    return true;
  }
  uintptr_t returnAddress = 0;
  SIZE_T read = 0;
  if (!ReadProcessMemory(m_process, reinterpret_cast<const void*>(m_context.Rsp), &returnAddress,
                         sizeof returnAddress, &read) ||
      read != sizeof returnAddress || returnAddress == 0)
    return false;
  m_context.Rip = returnAddress;
  m_context.Rsp += sizeof returnAddress;
  StartFrameFromContext();
  return CallStackWalk();
}

// The x64 walk follows the unwind tables, which every function has; a step
// that stays where it was has nothing left to go on.
bool CStackWalker::StepPastARepeatedFrame(uintptr_t /*frame*/) { return false; }

#else

bool CStackWalker::StepWhereStackWalkFailed(uintptr_t /*pc*/) { return false; }

// DbgHelp answered with the frame it started from. Wine's DbgHelp does so
// for every function of a clang-built program whose PDB carries frame data:
// it takes the frame-data program of a function's first byte (which starts
// with .raSearch) and keeps the registers as they were. With frame pointers
// the caller is one link up the chain; a link that does not lead up the
// stack ends the walk, so a repeated frame is never printed twice.
bool CStackWalker::StepPastARepeatedFrame(uintptr_t frame) {
  DWORD link[2] = {};  // the caller's frame pointer, the return address
  SIZE_T read = 0;
  if (!ReadProcessMemory(m_process, reinterpret_cast<const void*>(frame), link, sizeof link, &read) ||
      read != sizeof link)
    return false;
  if (link[0] <= frame || link[1] == 0) return false;
  m_context.Eip = link[1];
  m_context.Esp = frame + 2 * sizeof(DWORD);
  m_context.Ebp = link[0];
  // A new walk from the caller: its first StackWalk call only reads the frame.
  StartFrameFromContext();
  return CallStackWalk();
}

#endif

const char* CStackWalker::NextFrame() {
  char line[1024] = {};
  if (IsSymbolHandlerReady() && Step()) {
    RunFaultGuarded([&] {
      FormatText(line, sizeof line,
                 "%04x:" CBASE_ADDRESS "  0x" CBASE_ADDRESS_UPPER " 0x" CBASE_ADDRESS_UPPER " 0x" CBASE_ADDRESS_UPPER
                 " 0x" CBASE_ADDRESS_UPPER "  ",
                 static_cast<unsigned>(m_context.SegCs), AsPrinted(m_frame.AddrPC.Offset),
                 AsPrinted(m_frame.Params[0]), AsPrinted(m_frame.Params[1]), AsPrinted(m_frame.Params[2]),
                 AsPrinted(m_frame.Params[3]));
      const size_t used = std::strlen(line);
      DescribeAddress(line + used, static_cast<int>(sizeof line - used), m_frame.AddrPC.Offset);
    });
  }
  std::memcpy(m_text, line, sizeof m_text);
  return m_text[0] != '\0' ? m_text : nullptr;
}

}  // namespace CBase
