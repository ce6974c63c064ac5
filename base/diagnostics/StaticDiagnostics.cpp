/*
 * Keeps recent bytes in one static ring and replays them through the trace channel. TraceStatic
 * and the dump share the write position: it is where the next byte goes and where the replay
 * starts.
 */
#include "base/diagnostics/StaticDiagnostics.h"

#include <cstring>

#include "base/diagnostics/Trace.h"

namespace CBase {

SStaticDiagnostics StaticDiagnostics;

void TraceStatic(const char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    StaticDiagnostics.bytes[StaticDiagnostics.position] = *text;
    // Wraps after index 10239, so the position is a valid index again before the next byte.
    if (++StaticDiagnostics.position >= SStaticDiagnostics::Size) StaticDiagnostics.position = 0;
  }
}

void ClearStaticDiagnostics() {
  std::memset(StaticDiagnostics.bytes, 0, sizeof StaticDiagnostics.bytes);
  StaticDiagnostics.position = 0;
}

void TraceStaticDiagnostics() {
  TraceText("\n\n  Static Diagnostics Memory dump:\n\n");
  // The sink takes a text byte by byte, so handing it the cleaned bytes in
  // chunks prints exactly what one print per byte would.
  char chunk[257];
  unsigned used = 0;
  const unsigned start = StaticDiagnostics.position < SStaticDiagnostics::Size ? StaticDiagnostics.position : 0;
  // With position 3 the places are read from 3 to 10239, then from 0 to 2.
  for (unsigned i = 0; i < SStaticDiagnostics::Size; ++i) {
    const unsigned char byte =
        static_cast<unsigned char>(StaticDiagnostics.bytes[(start + i) % SStaticDiagnostics::Size]);
    if (byte == 0) continue;
    chunk[used++] = ((byte >= 0x20 && byte <= 0x7E) || byte == '\n') ? static_cast<char>(byte) : '.';
    // Flushes at 256 characters, which leaves the last place for the terminator.
    if (used == sizeof chunk - 1) {
      chunk[used] = '\0';
      TraceTextEx(1, chunk);
      used = 0;
    }
  }
  chunk[used] = '\0';
  TraceTextEx(1, chunk);
  TraceText("\n\n");
}

}  // namespace CBase
