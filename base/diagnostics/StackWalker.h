// Walks the frames of a thread from a copy of its register context, one
// frame per call, through DbgHelp's StackWalk (StackWalk64 on x64, where the
// walk follows the unwind tables and needs no frame pointers).
//
// One walker per walk, on the stack. The process and thread handles are
// borrowed, not owned. A walk needs the symbol handler (InitSymbolHandler);
// without it the first NextFrame already ends the walk. On x86 a step on which
// DbgHelp stays in the same frame is taken along the frame-pointer chain
// instead, and the walk ends where that chain stops leading up the stack; on
// x64 such a step ends the walk. It also ends wherever a frame's stack
// address does not lie above the one before it (every return pops at least
// its return address, so a real caller's does). An ended walk stays ended.
#pragma once

#include <cstdint>

#include "base/WindowsApi.h"

#include <dbghelp.h>

namespace CBase {

class CStackWalker {
public:
  CStackWalker(HANDLE process, HANDLE thread, const CONTEXT& context);
  CStackWalker(const CStackWalker&) = delete;
  CStackWalker& operator=(const CStackWalker&) = delete;

  // The text of the next frame: "cs:pc  0xP1 0xP2 0xP3 0xP4  description",
  // the program counter and the four parameter words in 8 hex digits on x86
  // and 16 on x64.
  // Null when the walk ends. The text lives in the walker until the next call.
  const char* NextFrame();

private:
  bool Step();
  bool StepFrame();
  // The step after StackWalk failed at pc (x64: code without unwind data).
  bool StepWhereStackWalkFailed(uintptr_t pc);
  // The step after StackWalk answered with the frame it started from (x86:
  // one link up the frame-pointer chain).
  bool StepPastARepeatedFrame(uintptr_t frame);
  bool CallStackWalk();
  void StartFrameFromContext();

  HANDLE m_process;
  HANDLE m_thread;
  CONTEXT m_context;
  STACKFRAME m_frame;
  bool m_started = false;
  bool m_ended = false;
  char m_text[1024];
};

}  // namespace CBase
