/*
 * Turns one crash job into the lines of the trace channel and a minidump, as a fixed row of
 * numbered steps. The two public report calls pass the exception to WriteReportOfCallingThread,
 * and the thread chosen there comes back through WriteCrashReportStep once for each step. A step
 * takes what it needs from the job and from process-wide diagnostics and leaves nothing behind for
 * the next one, which is why another thread can carry on from any step number.
 * WriteExceptionDetails runs the middle steps directly on its caller, without that hand-over.
 */
#include "base/diagnostics/CrashReport.h"

#include "base/WindowsApi.h"
#include "base/diagnostics/CrashReporter.h"
#include "base/diagnostics/FaultGuard.h"
#include "base/diagnostics/MiniDump.h"
#include "base/diagnostics/ModulePath.h"
#include "base/diagnostics/StackWalker.h"
#include "base/diagnostics/StaticDiagnostics.h"
#include "base/diagnostics/SymbolEngine.h"
#include "base/diagnostics/TargetProcessor.h"
#include "base/diagnostics/Trace.h"
#include "base/text/PathText.h"

namespace CBase {
namespace {

constexpr int MaxReportedFrames = 16;
// Keep this a multiple of 16: WriteCodeDump ends a row only after its 16th byte, so 64 gives four
// full rows.
constexpr int CodeDumpBytes = 64;

struct SExceptionName {
  uint32_t code;
  const char* text;
};

// Each text has its own article and leaves out the word "exception", because the module line
// prints it between "caused" and "exception in". The search goes by equality, so the order of
// entries does not matter.
const SExceptionName ExceptionNames[] = {
    {0x40010005, "a control-c"},
    {0x40010008, "a control-break"},
    {0x80000002, "a datatype misalignment"},
    {0x80000003, "a breakpoint"},
    {0xC0000005, "an access violation"},
    {0xC0000006, "an in page error"},
    {0xC0000017, "a no memory"},
    {0xC000001D, "an illegal instruction"},
    {0xC0000025, "a noncontinuable"},
    {0xC0000026, "an invalid disposition"},
    {0xC000008C, "a array bounds exceeded"},
    {0xC000008D, "a float denormal operand"},
    {0xC000008E, "a float divide by zero"},
    {0xC000008F, "a float inexact result"},
    {0xC0000090, "a float invalid operation"},
    {0xC0000091, "a float overflow"},
    {0xC0000092, "a float stack check"},
    {0xC0000093, "a float underflow"},
    {0xC0000094, "an integer divide by zero"},
    {0xC0000095, "an integer overflow"},
    {0xC0000096, "a privileged instruction"},
    {0xC00000FD, "a stack overflow"},
    {0xC0000142, "a DLL initialization failed"},
    {0xE06D7363, "a Microsoft C++"},
};

// A module's display name: the file name of its path, or "Unknown".
struct SModuleName {
  // After a successful look-up, name can point into this buffer, so a copied struct would still
  // refer to the original's path.
  wchar_t path[ModulePathUnits + 1];
  const wchar_t* name;
};

// Sets a printable name in either case: on false it is "Unknown", and the caller can print it
// without a check.
bool LookUpModuleName(HMODULE module, SModuleName& out) {
  out.name = L"Unknown";
  if (ReadModulePath(module, out.path) == 0) return false;
  const wchar_t* name = nullptr;
  SplitPath(out.path, &name, nullptr);
  out.name = name != nullptr ? name : out.path;
  return true;
}

void WriteModuleLines(const EXCEPTION_RECORD& record, const CONTEXT& context) {
  SModuleName mainModule;
  SModuleName faultingModule;
  uint32_t mainTimeStamp = 0;
  // The look-up takes null for the executable, but GetModuleTimeStamp answers 0 for null, so the
  // real handle is fetched for it.
  if (LookUpModuleName(nullptr, mainModule)) mainTimeStamp = GetModuleTimeStamp(::GetModuleHandleW(nullptr));

  uint32_t faultingTimeStamp = 0;
  uintptr_t faultingBase = 0;
  // Set before the query, because a failing VirtualQuery skips the look-up and the name is printed
  // regardless.
  faultingModule.name = L"Unknown";
  MEMORY_BASIC_INFORMATION memory = {};
  if (::VirtualQuery(reinterpret_cast<const void*>(InstructionPointer(context)), &memory, sizeof memory) != 0) {
    // For an address inside a loaded image the allocation base is also the module handle. After a
    // call through a null pointer the base is null instead, and both the time stamp and the base
    // address are printed as 0.
    HMODULE base = static_cast<HMODULE>(memory.AllocationBase);
    // Free memory has base 0, for which the lookup names the executable.
    if (LookUpModuleName(base, faultingModule)) {
      faultingTimeStamp = GetModuleTimeStamp(base);
      faultingBase = reinterpret_cast<uintptr_t>(base);
    }
  }

  TracePrintEx(3,
               "\n\n  %S (time stamp 0x%08x) caused %s exception in\n  module %S (time stamp 0x%08x, base address "
               "0x" CBASE_ADDRESS ") at %04x:" CBASE_ADDRESS ".\n\n",
               mainModule.name, static_cast<unsigned>(mainTimeStamp), GetExceptionName(record.ExceptionCode),
               faultingModule.name, static_cast<unsigned>(faultingTimeStamp), AsPrinted(faultingBase),
               static_cast<unsigned>(context.SegCs), AsPrinted(InstructionPointer(context)));

  // The first parameter is 0 for a read, 1 for a write and 8 for an
  // instruction fetch (a call into nowhere); only 1 is a write.
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
    TracePrintEx(3, "\n\n  %s location 0x" CBASE_ADDRESS " caused an access violation.\n\n",
                 record.ExceptionInformation[0] == 1 ? "Write to" : "Read from",
                 AsPrinted(record.ExceptionInformation[1]));
}

void WriteSymbolLine(const CONTEXT& context) {
  if (!IsSymbolHandlerReady()) return;
  char description[1024];
  DescribeAddress(description, sizeof description, InstructionPointer(context));
  // An empty description drops the whole line, so no bare address is printed without a symbol.
  if (description[0] != '\0')
    TracePrintEx(3, "\n\n  %04x:" CBASE_ADDRESS "  %s\n\n", static_cast<unsigned>(context.SegCs),
                 AsPrinted(InstructionPointer(context)), description);
}

#if defined(__x86_64__)
// The x64 registers in the layout of the x86 lines: those four lines with
// the 64-bit names and all 16 hex digits of each register, then R8 to R15,
// four a line, their names padded to the width of the others.
void WriteRegisters(const CONTEXT& context) {
  TracePrintEx(3, "\n\n  Registers:\n\n");
  TracePrintEx(3, "    RAX=%016I64x CS=%04x RIP=%016I64x EFLGS=%08x\n", context.Rax,
               static_cast<unsigned>(context.SegCs), context.Rip, static_cast<unsigned>(context.EFlags));
  TracePrintEx(3, "    RBX=%016I64x SS=%04x RSP=%016I64x RBP=%016I64x\n", context.Rbx,
               static_cast<unsigned>(context.SegSs), context.Rsp, context.Rbp);
  TracePrintEx(3, "    RCX=%016I64x DS=%04x RSI=%016I64x FS=%04x\n", context.Rcx,
               static_cast<unsigned>(context.SegDs), context.Rsi, static_cast<unsigned>(context.SegFs));
  TracePrintEx(3, "    RDX=%016I64x ES=%04x RDI=%016I64x GS=%04x\n", context.Rdx,
               static_cast<unsigned>(context.SegEs), context.Rdi, static_cast<unsigned>(context.SegGs));
  TracePrintEx(3, "    R8 =%016I64x R9 =%016I64x R10=%016I64x R11=%016I64x\n", context.R8, context.R9,
               context.R10, context.R11);
  TracePrintEx(3, "    R12=%016I64x R13=%016I64x R14=%016I64x R15=%016I64x\n", context.R12, context.R13,
               context.R14, context.R15);
  TracePrintEx(3, "\n");
}
#else
// The casts match the 32-bit CONTEXT fields, which are unsigned long, to the unsigned int that %x
// expects.
void WriteRegisters(const CONTEXT& context) {
  TracePrintEx(3, "\n\n  Registers:\n\n");
  TracePrintEx(3, "    EAX=%08x CS=%04x EIP=%08x EFLGS=%08x\n", static_cast<unsigned>(context.Eax),
               static_cast<unsigned>(context.SegCs), static_cast<unsigned>(context.Eip),
               static_cast<unsigned>(context.EFlags));
  TracePrintEx(3, "    EBX=%08x SS=%04x ESP=%08x EBP=%08x\n", static_cast<unsigned>(context.Ebx),
               static_cast<unsigned>(context.SegSs), static_cast<unsigned>(context.Esp),
               static_cast<unsigned>(context.Ebp));
  TracePrintEx(3, "    ECX=%08x DS=%04x ESI=%08x FS=%04x\n", static_cast<unsigned>(context.Ecx),
               static_cast<unsigned>(context.SegDs), static_cast<unsigned>(context.Esi),
               static_cast<unsigned>(context.SegFs));
  TracePrintEx(3, "    EDX=%08x ES=%04x EDI=%08x GS=%04x\n", static_cast<unsigned>(context.Edx),
               static_cast<unsigned>(context.SegEs), static_cast<unsigned>(context.Edi),
               static_cast<unsigned>(context.SegGs));
  TracePrintEx(3, "\n");
}
#endif

void WriteCodeDump(const CONTEXT& context) {
  TracePrintEx(3, "\n\n  CS:" CBASE_INSTRUCTION_POINTER_NAME " memory dump:\n\n");
  for (int i = 0; i < CodeDumpBytes; ++i) {
    // The dump begins at the instruction pointer itself and shows nothing before it. Row addresses
    // are printed at offsets 0, 16, 32 and 48.
    const uintptr_t address = InstructionPointer(context) + i;
    if (i % 16 == 0) TracePrintEx(3, "    " CBASE_ADDRESS "  ", AsPrinted(address));
    unsigned char byte = 0;
    if (RunFaultGuarded([&] { byte = *reinterpret_cast<const volatile unsigned char*>(address); }))
      TracePrintEx(3, "%02x ", byte);
    else
      TracePrintEx(3, "?? ");
    if (i % 16 == 15) TracePrintEx(3, "\n");
  }
  TracePrintEx(3, "\n\n");
}

void WriteStack(const CONTEXT& context, HANDLE thread) {
  TraceText("\n\n  Stack dump:\n\n");
  if (!IsSymbolHandlerReady()) {
    TracePrintEx(3, "    <Symbol handler not initialized>\n");
    return;
  }
  // The handle must be the failing thread's real one, since this usually runs on another thread,
  // where GetCurrentThread() would mean the writer.
  CStackWalker walker(GetSymbolProcessHandle(), thread, context);
  int count = 0;
  for (const char* frame = walker.NextFrame(); frame != nullptr; frame = walker.NextFrame(), ++count) {
    // Tested after the frame was fetched, so "<...>" appears only when a 17th frame exists; a
    // stack of exactly 16 frames ends without it.
    if (count == MaxReportedFrames) {
      TracePrintEx(3, "    <...>\n");
      break;
    }
    TracePrintEx(3, "    %s\n", frame);
    // Restarts the waiting thread's stall limit, so a slow walk is given up only when a single
    // frame takes too long, not when the whole stack does.
    NoteCrashReportProgress();
  }
}

}  // namespace

const char* GetExceptionName(uint32_t code) {
  for (const SExceptionName& entry : ExceptionNames)
    if (entry.code == code) return entry.text;
  return "an unknown";
}

uint32_t GetModuleTimeStamp(HMODULE module) {
  if (module == nullptr) return 0;
  uint32_t timeStamp = 0;
  // The stamp is assigned by the last statement, so a fault in any of the reads leaves it 0. The
  // return leaves only the lambda.
  RunFaultGuarded([&] {
    const unsigned char* image = reinterpret_cast<const unsigned char*>(module);
    if (*reinterpret_cast<const uint16_t*>(image) != 0x5A4D) return;
    // The header offset is relative to the image base, and the stamp lies 8 bytes into that
    // header: an offset of 0x80 puts it at image + 0x88.
    const uint32_t headerOffset = *reinterpret_cast<const uint32_t*>(image + 0x3C);
    timeStamp = *reinterpret_cast<const uint32_t*>(image + headerOffset + 8);
  });
  return timeStamp;
}

namespace {

// The order here is the order of the report and the meaning of SCrashJob::nextStep. A new detail
// section belongs between eStepModules and eStepMiniDump, the range WriteExceptionDetails runs,
// and needs a case in WriteDetailStep, whose default writes nothing.
enum ECrashReportStep : LONG {
  eStepHeader,
  eStepModules,
  eStepSymbol,
  eStepRegisters,
  eStepCodeDump,
  eStepStack,
  eStepMemoryStatus,
  eStepStaticDiagnostics,
  eStepMiniDump,
  eStepCount
};

bool HasDetails(const EXCEPTION_POINTERS* exception) {
  return exception != nullptr && exception->ExceptionRecord != nullptr && exception->ContextRecord != nullptr;
}

void WriteHeader(const EXCEPTION_POINTERS* exception) {
  TracePrintEx(3, "\n\n%s ERROR: Exception", FormatTimestamp().text);
  // Needs only the record, unlike the details, so the code and address are still printed when the
  // context is missing.
  if (exception != nullptr && exception->ExceptionRecord != nullptr)
    TracePrintEx(3, " 0x%08x at 0x" CBASE_ADDRESS "!\n\n",
                 static_cast<unsigned>(exception->ExceptionRecord->ExceptionCode),
                 AsPrinted(reinterpret_cast<uintptr_t>(exception->ExceptionRecord->ExceptionAddress)));
  else
    TracePrintEx(3, "!\n\n");
}

// One section of the details; nothing without a record and a context.
void WriteDetailStep(const SCrashJob& job, LONG step) {
  if (!HasDetails(job.exception)) return;
  const EXCEPTION_RECORD& record = *job.exception->ExceptionRecord;
  const CONTEXT& context = *job.exception->ContextRecord;
  switch (step) {
    case eStepModules: WriteModuleLines(record, context); break;
    case eStepSymbol: WriteSymbolLine(context); break;
    case eStepRegisters: WriteRegisters(context); break;
    case eStepCodeDump: WriteCodeDump(context); break;
    case eStepStack: WriteStack(context, job.thread); break;
    case eStepMemoryStatus: TraceMemoryStatus(); break;
    case eStepStaticDiagnostics: TraceStaticDiagnostics(); break;
    default: break;
  }
}

}  // namespace

// Const objects at namespace scope are local to their source file by default; the extern
// declarations in CrashReporter.h are what let the reporter link to these.
const LONG CrashReportStepCount = eStepCount;
const LONG CrashReportMiniDumpStep = eStepMiniDump;

// Does not advance job.nextStep; ContinueJob does that after the return. A guarded section that
// faults returns normally too, so it counts as done and is not tried again.
void WriteCrashReportStep(const SCrashJob& job, LONG step) {
  if (step == eStepHeader) {
    RunFaultGuarded([&] { WriteHeader(job.exception); });
  } else if (step == eStepMiniDump) {
    // The writer runs under a guard of its own inside, with nothing that
    // owns a lock between that guard and a fault in it.
    TraceMiniDumpOutcome(WriteMiniDumpFile(job.exception, job.threadId));
  } else {
    RunFaultGuarded([&] { WriteDetailStep(job, step); });
  }
}

void WriteExceptionDetails(EXCEPTION_POINTERS* exception) {
  // The pseudo-handle is enough here, because the steps run on the very thread it stands for. The
  // loop sets the steps itself, so nextStep stays 0.
  const SCrashJob job = {exception, ::GetCurrentThreadId(), ::GetCurrentThread(), 0};
  for (LONG step = eStepModules; step < eStepMiniDump; ++step) WriteCrashReportStep(job, step);
}

void WriteCrashReport(EXCEPTION_POINTERS* exception) { WriteReportOfCallingThread(exception, false); }

void WriteFinalCrashReport(EXCEPTION_POINTERS* exception) { WriteReportOfCallingThread(exception, true); }

}  // namespace CBase
