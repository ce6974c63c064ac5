#include "base/diagnostics/MiniDump.h"

#include "base/ScopedHandle.h"
#include "base/WindowsApi.h"
#include "base/diagnostics/DbgHelp.h"
#include "base/diagnostics/ModulePath.h"
#include "base/diagnostics/Trace.h"
#include "base/text/PathText.h"
#include "base/text/Utf16String.h"
#include "base/text/Utf8String.h"

namespace CBase {
namespace {

static_assert(sizeof(MINIDUMP_EXCEPTION_INFORMATION) == 12, "32-bit MINIDUMP_EXCEPTION_INFORMATION");

CUtf8String MiniDumpFolder;
CUtf8String MiniDumpPrefix;

}  // namespace

void SetMiniDumpLocation(const CUtf8String& folder, const CUtf8String& prefix) {
  MiniDumpFolder = folder;
  AddTrailingSeparator(MiniDumpFolder);
  MiniDumpPrefix = prefix;
}

void ReleaseMiniDumpLocation() {
  MiniDumpFolder.Release();
  MiniDumpPrefix.Release();
}

void WriteMiniDump(_EXCEPTION_POINTERS* exception) { WriteMiniDump(exception, ::GetCurrentThreadId()); }

void WriteMiniDump(_EXCEPTION_POINTERS* exception, unsigned long threadId) {
  if (!IsDbgHelpLoaded()) {
    TraceTextEx(3, "\n\nCan't write minidump (dbghelp.dll not loaded)!\n\n");
    return;
  }
  const SDbgHelpApi& api = GetDbgHelpApi();
  if (api.MiniDumpWriteDump == nullptr) {
    TraceTextEx(3, "\n\nCan't write minidump (MiniDumpWriteDumpEx() not available)!\n\n");
    return;
  }
  if (MiniDumpFolder.IsEmpty()) {
    CUtf8String modulePath;
    GetModulePath(modulePath);
    GetPathFolder(MiniDumpFolder, modulePath);
    AddTrailingSeparator(MiniDumpFolder);
  }
  if (MiniDumpPrefix.IsEmpty()) MiniDumpPrefix = "MiniDump";

  SYSTEMTIME now;
  ::GetLocalTime(&now);
  CUtf8String fileName(MiniDumpFolder.GetLength() + MiniDumpPrefix.GetLength() + 64);
  fileName.Append(MiniDumpFolder);
  fileName.Append(MiniDumpPrefix);
  fileName.AppendFormat("_%d-%02d-%02d_%02d-%02d-%02d.dmp", now.wYear, now.wMonth, now.wDay, now.wHour,
                        now.wMinute, now.wSecond);

  const CUtf16String widePath(fileName);
  CScopedFileHandle file(::CreateFileW(widePath.GetText(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    TraceTextEx(3, "\n\nError while writing minidump!\n\n");
    return;
  }
  // A dump of the same second reuses the file; drop the older dump's tail so
  // the file holds exactly one dump.
  ::SetEndOfFile(file.Get());

  MINIDUMP_EXCEPTION_INFORMATION information = {};
  information.ThreadId = threadId;
  information.ExceptionPointers = exception;
  information.ClientPointers = FALSE;
  const BOOL written = api.MiniDumpWriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(),
                                             MiniDumpNormal, exception != nullptr ? &information : nullptr,
                                             nullptr, nullptr);
  file.Reset();
  TraceTextEx(3, written ? "\n\nMinidump successfully written.\n\n" : "\n\nError while writing minidump!\n\n");
}

}  // namespace CBase
