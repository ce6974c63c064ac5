/*
 * Writes the facts about machine and process to the trace channel, a few lines per topic. The
 * public functions each hold a CLastErrorKeeper for their whole run, because the helpers below
 * them call Windows without restoring the error code. TraceSystemInfo and TraceModuleList share
 * one module walk, which binds the Toolhelp functions, takes a snapshot and prints a line per
 * entry. No state is kept between calls, so the functions need no set order.
 */
#include "base/diagnostics/SystemInfo.h"

#include <time.h>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/Cpu.h"
#include "base/diagnostics/CrashReport.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/FileVersion.h"
#include "base/diagnostics/TargetProcessor.h"
#include "base/diagnostics/Trace.h"
#include "base/text/CText.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"

#include <tlhelp32.h>

namespace CBase {

namespace {

#if defined(__x86_64__)
// Toolhelp fills this record by its binary layout. On x64 that is 48 bytes of header with padding,
// 512 for the name and 520 for the path: 1080.
static_assert(sizeof(MODULEENTRY32W) == 1080, "MODULEENTRY32W has its x64 layout");
#else
static_assert(sizeof(MODULEENTRY32W) == 1064, "MODULEENTRY32W has its 32-bit layout");
#endif

using CreateToolhelp32SnapshotFn = HANDLE(WINAPI*)(DWORD flags, DWORD processId);
using Module32Fn = BOOL(WINAPI*)(HANDLE snapshot, MODULEENTRY32W* entry);

template <typename Function>
Function BindKernel32(HMODULE kernel32, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

void TraceModule(const MODULEENTRY32W& entry) {
  CFileVersion version;
  version.Query(entry.szExePath);
  char versionText[256];
  // The comma belongs to the text, so the %-18s below pads behind it and the stamp column stays
  // aligned.
  FormatText(versionText, sizeof versionText, "%u.%u.%u.%u,", version.GetMajor(), version.GetMinor(),
             version.GetBuild(), version.GetRevision());

  const uint32_t stamp = GetModuleTimeStamp(entry.hModule);
  // Link stamps are unsigned 32-bit seconds; the 64-bit breakdown keeps those
  // past 2038 (and the hash-like stamps of reproducible builds) readable.
  const __time64_t shown = static_cast<__time64_t>(stamp) + 3600;
  // A failed conversion may leave fields at -1; the zeroed record prints as 1900/01/00 00:00
  // instead. Stamp 0 converts normally, to 1970/01/01 01:00.
  struct tm time = {};
  if (_gmtime64_s(&time, &shown) != 0) time = tm();

  // %S takes the wide module name in a narrow format. AsPrinted gives the address the argument
  // width that CBASE_ADDRESS expects.
  TracePrintEx(eTraceInfo, "0x" CBASE_ADDRESS " (0x%08x)  %-20S  (%-18s 0x%08x, %04u/%02u/%02u %02u:%02u)\n",
               AsPrinted(reinterpret_cast<uintptr_t>(entry.modBaseAddr)),
               static_cast<unsigned>(entry.modBaseSize), entry.szModule, versionText, static_cast<unsigned>(stamp),
               static_cast<unsigned>(time.tm_year + 1900), static_cast<unsigned>(time.tm_mon + 1),
               static_cast<unsigned>(time.tm_mday), static_cast<unsigned>(time.tm_hour),
               static_cast<unsigned>(time.tm_min));
}

void TraceModules() {
  const HMODULE kernel32 = GetModuleHandleW(L"Kernel32.dll");
  const auto createSnapshot =
      kernel32 ? BindKernel32<CreateToolhelp32SnapshotFn>(kernel32, "CreateToolhelp32Snapshot") : nullptr;
  const auto moduleFirst = kernel32 ? BindKernel32<Module32Fn>(kernel32, "Module32FirstW") : nullptr;
  const auto moduleNext = kernel32 ? BindKernel32<Module32Fn>(kernel32, "Module32NextW") : nullptr;
  // The walk needs all three functions, so one missing export ends it before a null pointer could
  // be called.
  if (!createSnapshot || !moduleFirst || !moduleNext) {
    TracePrintEx(eTraceError, "\n\nFailed to get snapshot functions!\n\n");
    return;
  }

  // Process id 0 means the calling process, so the module handles in the entries are valid here.
  const CScopedFileHandle snapshot(createSnapshot(TH32CS_SNAPMODULE, 0));
  if (!snapshot) {
    TracePrintEx(eTraceError, "\n\nFailed to get module snapshot!\n\n");
    return;
  }

  MODULEENTRY32W entry = {};
  // Module32FirstW fails unless dwSize holds the record's size beforehand.
  entry.dwSize = sizeof entry;
  if (!moduleFirst(snapshot.Get(), &entry)) return;
  TracePrintEx(eTraceInfo, "\n\n");
  // The first call has already filled entry, so it is printed before the next one is fetched.
  do {
    TraceModule(entry);
  } while (moduleNext(snapshot.Get(), &entry));
  TracePrintEx(eTraceInfo, "\n\n");
}

}  // namespace

void TraceSystemInfo() {
  const CLastErrorKeeper keeper;
  if (IsDbgHelpLoaded() && GetDbgHelpApi().ImagehlpApiVersion) {
    CFileVersion version;
    version.Query(GetModuleHandleW(L"DbgHelp.dll"));
    const API_VERSION* api = GetDbgHelpApi().ImagehlpApiVersion();
    const unsigned apiMajor = api ? api->MajorVersion : 0;
    const unsigned apiMinor = api ? api->MinorVersion : 0;
    const unsigned apiRevision = api ? api->Revision : 0;
    TracePrintEx(eTraceInfo, "\n\nDbgHelp.dll (file version %u.%u.%u.%u, API version %u.%u, revision %u) loaded.\n\n",
                 version.GetMajor(), version.GetMinor(), version.GetBuild(), version.GetRevision(), apiMajor, apiMinor,
                 apiRevision);
  } else {
    TracePrintEx(eTraceInfo, "\n\nDbgHelp.dll not loaded.\n\n");
  }

  TraceModules();

  const char* brand = GetCpuString(1);
  // The sink folds consecutive empty lines into one, so these leading line feeds add no second gap
  // after the module list.
  TracePrintEx(eTraceInfo, "\n\n\"%s\" detected.\n", brand ? brand : "<NULL>");
  TracePrintEx(eTraceInfo, "%d core(s) detected, %d support(s) HT.\n\n", GetCoreCount(), GetLogicalProcessorCount());
  TraceMemoryStatus();
}

void TraceModuleList() {
  const CLastErrorKeeper keeper;
  TraceModules();
}

void TraceLocalTime() {
  const CLastErrorKeeper keeper;
  SYSTEMTIME now;
  GetLocalTime(&now);
  TracePrintEx(eTraceInfo, "\n\nLocal time is %02u:%02u:%02u...\n\n", static_cast<unsigned>(now.wHour),
               static_cast<unsigned>(now.wMinute), static_cast<unsigned>(now.wSecond));
}

void TraceCommandLine() {
  const CLastErrorKeeper keeper;
  CUtf16String line(GetCommandLineW());
  // The sink acts on control characters: 0x07 would indent all later lines, 0x08 would undo an
  // indent and a line feed would split the text.
  for (wchar_t& character : line)
    if (character < 0x20) character = L' ';
  const CUtf8String text(line.GetText());
  // Passed as an argument, a percent sign in the command line stays plain text. The sink drops
  // bytes above 0x7F and keeps 1024 characters per line, so 1003 remain after the 21 of the
  // introduction.
  TracePrintEx(eTraceInfo, "\n\nThe command line is: %s\n\n", text.GetText());
  TracePrintEx(eTraceInfo, "This is *NOT* a retail build.\n");
}

}  // namespace CBase
