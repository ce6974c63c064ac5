#include "base/diagnostics/MiniDump.h"

#include <cwchar>

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/FaultGuard.h"
#include "base/diagnostics/FixedText.h"
#include "base/diagnostics/ModulePath.h"
#include "base/diagnostics/StaticLock.h"
#include "base/diagnostics/Trace.h"
#include "base/text/PathText.h"
#include "base/text/Utf8String.h"

namespace CBase {
namespace {

#if defined(__x86_64__)
// Packed to 4 bytes: the 8-byte pointer follows the thread id directly.
static_assert(sizeof(MINIDUMP_EXCEPTION_INFORMATION) == 16, "x64 MINIDUMP_EXCEPTION_INFORMATION");
#else
static_assert(sizeof(MINIDUMP_EXCEPTION_INFORMATION) == 12, "32-bit MINIDUMP_EXCEPTION_INFORMATION");
#endif

// The address space held back; see SetMiniDumpReserveMegabytes.
SIZE_T MiniDumpReserveBytes = static_cast<SIZE_T>(DefaultMiniDumpReserveMegabytes) << 20;
constexpr int DumpPathUnits = 2 * ModulePathUnits + 128;

CUtf8String MiniDumpFolder;
CUtf8String MiniDumpPrefix;

// One dump at a time: DbgHelp is not thread-safe. Waited for a bounded time:
// a writer that stopped in a crashed process may hold it for good.
CStaticLock DumpLock;
constexpr DWORD DumpLockWaitMs = 10000;
// Dumps of one second and place are told apart by a counter; a name taken by
// any process is skipped, up to this many.
constexpr int MaxDumpsOfOneName = 1000;

void* volatile MiniDumpReserve = nullptr;

// The folder of the dump files with its trailing separator.
void BuildDumpFolder(wchar_t* path, int size) {
  if (!MiniDumpFolder.IsEmpty()) {
    Utf8ToUtf16Fixed(MiniDumpFolder.GetText(), path, size);
    return;
  }
  wchar_t module[ModulePathUnits + 1];
  ReadModulePath(nullptr, module);
  const wchar_t* name = nullptr;
  SplitPath(module, &name, nullptr);
  if (name != nullptr) module[name - module] = L'\0';
  const size_t length = std::wcslen(module);
  if (length > 0 && module[length - 1] != L'\\' && module[length - 1] != L'/' && module[length - 1] != L':' &&
      length + 1 < ModulePathUnits) {
    module[length] = L'\\';
    module[length + 1] = L'\0';
  }
  std::wcsncpy(path, module, size - 1);
  path[size - 1] = L'\0';
}

// Folder, prefix and time, without the counter and ".dmp"; empty when the
// name would not fit with room for both.
void BuildDumpBaseName(wchar_t* path, int size) {
  BuildDumpFolder(path, size);
  size_t length = std::wcslen(path);
  if (!MiniDumpPrefix.IsEmpty())
    Utf8ToUtf16Fixed(MiniDumpPrefix.GetText(), path + length, static_cast<int>(size - length));
  else
    std::wcsncpy(path + length, L"MiniDump", size - length - 1);
  path[size - 1] = L'\0';
  length = std::wcslen(path);

  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // wsprintfW writes at most 1024 units; the tail is far shorter.
  wchar_t tail[64];
  ::wsprintfW(tail, L"_%d-%02d-%02d_%02d-%02d-%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
  // Room for the counter and ".dmp"; a cut name would land somewhere else.
  if (length + std::wcslen(tail) + 16 >= static_cast<size_t>(size)) {
    path[0] = L'\0';
    return;
  }
  std::wcscpy(path + length, tail);
}

// Creates the dump file under the first name no process has taken yet (the
// base name, then "_2", "_3", ...): a dump never overwrites another, even one
// that another process writes in the same second.
HANDLE CreateNewDumpFile(wchar_t* path) {
  const size_t baseLength = std::wcslen(path);
  for (int number = 1; number <= MaxDumpsOfOneName; ++number) {
    size_t length = baseLength;
    if (number > 1) length += ::wsprintfW(path + length, L"_%d", number);
    std::wcscpy(path + length, L".dmp");
    const HANDLE file =
        ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void SetMiniDumpLocation(const CUtf8String& folder, const CUtf8String& prefix) {
  CStaticLockHold hold(DumpLock);
  MiniDumpFolder = folder;
  AddTrailingSeparator(MiniDumpFolder);
  MiniDumpPrefix = prefix;
}

void ReleaseMiniDumpLocation() {
  CStaticLockHold hold(DumpLock);
  MiniDumpFolder.Release();
  MiniDumpPrefix.Release();
}

void ReserveMiniDumpMemory() {
  if (MiniDumpReserve != nullptr || MiniDumpReserveBytes == 0) return;
  void* reserve = ::VirtualAlloc(nullptr, MiniDumpReserveBytes, MEM_RESERVE, PAGE_NOACCESS);
  if (reserve != nullptr && ::InterlockedCompareExchangePointer(&MiniDumpReserve, reserve, nullptr) != nullptr)
    ::VirtualFree(reserve, 0, MEM_RELEASE);
}

void SetMiniDumpReserveMegabytes(unsigned megabytes) {
  const SIZE_T bytes = static_cast<SIZE_T>(megabytes) << 20;
  if (bytes == MiniDumpReserveBytes) return;
  const bool held = MiniDumpReserve != nullptr;
  ReleaseMiniDumpMemory();
  MiniDumpReserveBytes = bytes;
  if (held) ReserveMiniDumpMemory();
}

void ReleaseMiniDumpMemory() {
  void* reserve = ::InterlockedExchangePointer(&MiniDumpReserve, nullptr);
  if (reserve != nullptr) ::VirtualFree(reserve, 0, MEM_RELEASE);
}

EMiniDumpOutcome WriteMiniDumpFile(_EXCEPTION_POINTERS* exception, unsigned long threadId) {
  if (!IsDbgHelpLoaded()) return eMiniDumpNoDbgHelp;
  const SDbgHelpApi& api = GetDbgHelpApi();
  if (api.MiniDumpWriteDump == nullptr) return eMiniDumpNoWriter;

  CStaticLockTimedHold hold(DumpLock, DumpLockWaitMs);
  if (!hold.Held()) return eMiniDumpFailed;
  wchar_t path[DumpPathUnits];
  BuildDumpBaseName(path, DumpPathUnits);
  if (path[0] == L'\0') return eMiniDumpFailed;
  CScopedFileHandle file(CreateNewDumpFile(path));
  if (!file) return eMiniDumpFailed;

  MINIDUMP_EXCEPTION_INFORMATION information = {};
  information.ThreadId = threadId;
  information.ExceptionPointers = exception;
  information.ClientPointers = FALSE;
  // Only the writer sits inside the guard: a fault in it skips no destructor
  // of ours, so the lock and the file are released all the same. A lock that
  // DbgHelp itself took inside is out of our reach.
  BOOL written = FALSE;
  RunFaultGuarded([&] {
    written = api.MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(), MiniDumpNormal,
                                    exception != nullptr ? &information : nullptr, nullptr, nullptr);
  });
  file.Reset();
  if (written) return eMiniDumpWritten;
  // A reader would take a cut or empty file for a dump.
  ::DeleteFileW(path);
  return eMiniDumpFailed;
}

void TraceMiniDumpOutcome(EMiniDumpOutcome outcome) {
  // In the order of EMiniDumpOutcome.
  static const char* const Texts[] = {
      "\n\nMinidump successfully written.\n\n",
      "\n\nError while writing minidump!\n\n",
      "\n\nCan't write minidump (dbghelp.dll not loaded)!\n\n",
      "\n\nCan't write minidump (MiniDumpWriteDumpEx() not available)!\n\n",
  };
  static_assert(sizeof Texts / sizeof Texts[0] == eMiniDumpNoWriter + 1, "one text per outcome");
  if (outcome >= eMiniDumpWritten && outcome <= eMiniDumpNoWriter) TraceTextEx(3, Texts[outcome]);
}

void WriteMiniDump(_EXCEPTION_POINTERS* exception) {
  TraceMiniDumpOutcome(WriteMiniDumpFile(exception, ::GetCurrentThreadId()));
}

}  // namespace CBase
