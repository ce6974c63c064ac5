// Walks the frames of a thread from a copy of its x86 register context, one
// frame per call, through DbgHelp's StackWalk.
//
// One walker per walk, on the stack. The process and thread handles are
// borrowed, not owned. A walk needs the symbol handler (InitSymbolHandler);
// without it the first NextFrame already ends the walk. A step on which
// DbgHelp stays in the same frame is taken along the frame-pointer chain
// instead; the walk ends where that chain stops leading up the stack, and
// wherever a frame's stack address does not lie above the one before it (every
// return pops at least its return address, so a real caller's does). An
// ended walk stays ended.
#pragma once

#include "base/WindowsApi.h"

#include <dbghelp.h>

namespace CBase {

class CStackWalker {
public:
  CStackWalker(HANDLE process, HANDLE thread, const CONTEXT& context);
  CStackWalker(const CStackWalker&) = delete;
  CStackWalker& operator=(const CStackWalker&) = delete;

  // The text of the next frame: "cs:pc  0xP1 0xP2 0xP3 0xP4  description".
  // Null when the walk ends. The text lives in the walker until the next call.
  const char* NextFrame();

private:
  bool Step();
  bool StepFrame();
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
