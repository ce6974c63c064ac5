#include "base/diagnostics/StackWalker.h"

#include <cstdint>
#include <cstring>

#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/FaultGuard.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/text/CText.h"

namespace CBase {

static_assert(sizeof(CONTEXT) == 716, "x86 CONTEXT record");
static_assert(sizeof(STACKFRAME) == 164, "32-bit STACKFRAME record");

CStackWalker::CStackWalker(HANDLE process, HANDLE thread, const CONTEXT& context)
    : m_process(process), m_thread(thread), m_context(context) {
  StartFrameFromContext();
  std::memset(m_text, 0, sizeof m_text);
}

void CStackWalker::StartFrameFromContext() {
  std::memset(&m_frame, 0, sizeof m_frame);
  m_frame.AddrPC.Offset = m_context.Eip;
  m_frame.AddrPC.Mode = AddrModeFlat;
  m_frame.AddrStack.Offset = m_context.Esp;
  m_frame.AddrStack.Mode = AddrModeFlat;
  m_frame.AddrFrame.Offset = m_context.Ebp;
  m_frame.AddrFrame.Mode = AddrModeFlat;
}

bool CStackWalker::CallStackWalk() {
  const SDbgHelpApi& api = GetDbgHelpApi();
  bool stepped = false;
  RunFaultGuarded([&] {
    stepped = api.StackWalk(IMAGE_FILE_MACHINE_I386, m_process, m_thread, &m_frame, &m_context, nullptr,
                            api.SymFunctionTableAccess, api.SymGetModuleBase, nullptr) != FALSE;
  });
  return stepped;
}

bool CStackWalker::Step() {
  if (m_ended) return false;
  const bool first = !m_started;
  const DWORD stack = m_frame.AddrStack.Offset;
  // A chain of frames that links back into itself or runs down the stack
  // (a loop made of a tail call, a corrupted frame) would name frames up to
  // the caller's limit.
  m_ended = !StepFrame() || (!first && m_frame.AddrStack.Offset <= stack);
  return !m_ended;
}

bool CStackWalker::StepFrame() {
  const DWORD pc = m_frame.AddrPC.Offset;
  const DWORD frame = m_frame.AddrFrame.Offset;
  if (!CallStackWalk()) return false;
  if (!m_started) {
    m_started = true;
    return true;
  }
  if (m_frame.AddrPC.Offset != pc || m_frame.AddrFrame.Offset != frame) return true;

  // DbgHelp answered with the frame it started from. Wine's DbgHelp does so
  // for every function of a clang-built program whose PDB carries frame data:
  // it takes the frame-data program of a function's first byte (which starts
  // with .raSearch) and keeps the registers as they were. With frame pointers
  // the caller is one link up the chain; a link that does not lead up the
  // stack ends the walk, so a repeated frame is never printed twice.
  DWORD link[2] = {};  // the caller's frame pointer, the return address
  SIZE_T read = 0;
  if (!ReadProcessMemory(m_process, reinterpret_cast<const void*>(static_cast<uintptr_t>(frame)), link, sizeof link,
                         &read) ||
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

const char* CStackWalker::NextFrame() {
  char line[1024] = {};
  if (IsSymbolHandlerReady() && Step()) {
    RunFaultGuarded([&] {
      FormatText(line, sizeof line, "%04x:%08x  0x%08X 0x%08X 0x%08X 0x%08X  ",
                 static_cast<unsigned>(m_context.SegCs), static_cast<unsigned>(m_frame.AddrPC.Offset),
                 static_cast<unsigned>(m_frame.Params[0]), static_cast<unsigned>(m_frame.Params[1]),
                 static_cast<unsigned>(m_frame.Params[2]), static_cast<unsigned>(m_frame.Params[3]));
      const size_t used = std::strlen(line);
      DescribeAddress(line + used, static_cast<int>(sizeof line - used), m_frame.AddrPC.Offset);
    });
  }
  std::memcpy(m_text, line, sizeof m_text);
  return m_text[0] != '\0' ? m_text : nullptr;
}

}  // namespace CBase
