#include "base/diagnostics/StackWalker.h"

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
  std::memset(&m_frame, 0, sizeof m_frame);
  m_frame.AddrPC.Offset = m_context.Eip;
  m_frame.AddrPC.Mode = AddrModeFlat;
  m_frame.AddrStack.Offset = m_context.Esp;
  m_frame.AddrStack.Mode = AddrModeFlat;
  m_frame.AddrFrame.Offset = m_context.Ebp;
  m_frame.AddrFrame.Mode = AddrModeFlat;
  std::memset(m_text, 0, sizeof m_text);
}

const char* CStackWalker::NextFrame() {
  char line[1024] = {};
  if (IsSymbolHandlerReady()) {
    const SDbgHelpApi& api = GetDbgHelpApi();
    bool stepped = false;
    RunFaultGuarded([&] {
      stepped = api.StackWalk(IMAGE_FILE_MACHINE_I386, m_process, m_thread, &m_frame, &m_context, nullptr,
                              api.SymFunctionTableAccess, api.SymGetModuleBase, nullptr) != FALSE;
    });
    if (stepped) {
      RunFaultGuarded([&] {
        FormatText(line, sizeof line, "%04x:%08x  0x%08X 0x%08X 0x%08X 0x%08X  ",
                   static_cast<unsigned>(m_context.SegCs), static_cast<unsigned>(m_frame.AddrPC.Offset),
                   static_cast<unsigned>(m_frame.Params[0]), static_cast<unsigned>(m_frame.Params[1]),
                   static_cast<unsigned>(m_frame.Params[2]), static_cast<unsigned>(m_frame.Params[3]));
        const size_t used = std::strlen(line);
        DescribeAddress(line + used, static_cast<int>(sizeof line - used), m_frame.AddrPC.Offset);
      });
    }
  }
  std::memcpy(m_text, line, sizeof m_text);
  return m_text[0] != '\0' ? m_text : nullptr;
}

}  // namespace CBase
