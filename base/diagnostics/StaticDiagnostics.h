// StaticDiagnostics: a process-wide ring of the last 10240 bytes that the
// program chose to remember, dumped at the end of a crash report.
//
// Bytes are kept unchanged; a 0 byte marks a place never written. No lock:
// one writer at a time.
#pragma once

namespace CBase {

struct SStaticDiagnostics {
  static constexpr unsigned Size = 10240;
  char bytes[Size];
  // Where the next byte goes; the oldest byte once the ring has wrapped.
  unsigned position;
};

extern SStaticDiagnostics StaticDiagnostics;

// Appends the bytes of a NUL-terminated text (null: nothing); the oldest bytes
// are overwritten once the ring is full.
void TraceStatic(const char* text);

// Zeroes the ring and its write position.
void ClearStaticDiagnostics();

// Prints the ring to the trace channel, oldest byte first: never-written
// places are skipped, printable ASCII and line feeds are kept, every other
// byte shows as '.'.
void TraceStaticDiagnostics();

}  // namespace CBase
