// Uses a string, an INI document and the diagnostics start of an installed
// CBase, and prints what it found, for the consumer test to read. With
// "crash" after the log file it then faults in a function of its own, whose
// name, file and line the crash report in the log must give.
#include <cstdio>
#include <cstring>

#include "base/diagnostics/DiagnosticsStart.h"
#include "base/diagnostics/Trace.h"
#include "base/ini/IniFile.h"
#include "base/io/MemoryStream.h"
#include "base/text/Utf8String.h"

namespace {

// Read through a variable, so the compiler cannot see the fault coming.
volatile int* volatile NowhereToWrite = nullptr;

__attribute__((noinline)) void ConsumerWritesToNull() {
  *NowhereToWrite = 1;
  asm volatile("");  // no tail jump: the caller's frame stays on the stack
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: CBaseConsumer <log file> [crash]\n");
    return 2;
  }
  const bool logOpen = CBase::StartDiagnostics(argv[1], 0);
  CBase::TracePrint("consumer traced\n");

  const char text[] = "[Game]\nName = Vandrel\nPlayers = 4\n";
  CBase::CMemoryStream stream;
  stream.Write(text, static_cast<uint32_t>(std::strlen(text)));
  CBase::CIniFile document;
  document.Parse(stream);

  CBase::CUtf8String name = document.GetString("Game", "Name");
  name.Append(" for ");
  std::printf("log %s; %s%d players\n", logOpen ? "open" : "closed", name.GetText(),
              document.GetInt("Game", "Players", 0));
  std::fflush(stdout);
  if (argc > 2 && std::strcmp(argv[2], "crash") == 0) ConsumerWritesToNull();
  return 0;
}
