#include "base/diagnostics/CrashReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"
#include "testing/TestSupport.h"

namespace {

TEST(CrashReport, ExceptionNamesFollowTheTable) {
  struct {
    uint32_t code;
    const char* name;
  } rows[] = {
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
      {0x00000000, "an unknown"},  // not in the table
      {0xC0000004, "an unknown"},  // a neighbour of a known code
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_STREQ(CBase::GetExceptionName(row.code), row.name);
  }
}

// The link time stamp as the file on disk has it.
uint32_t TimeStampOnDisk(const std::wstring& path) {
  const std::string image = Testing::ReadFileBytes(path);
  if (image.size() < 0x40) return 0;
  const uint32_t header = *reinterpret_cast<const uint32_t*>(image.data() + 0x3C);
  return *reinterpret_cast<const uint32_t*>(image.data() + header + 8);
}

TEST(CrashReport, ModuleTimeStampIsThePeHeaderValueOrZero) {
  wchar_t path[1024];
  HMODULE own = GetModuleHandleW(nullptr);
  GetModuleFileNameW(own, path, 1024);
  EXPECT_EQ(CBase::GetModuleTimeStamp(own), TimeStampOnDisk(path));
  EXPECT_NE(CBase::GetModuleTimeStamp(own), 0u);

  EXPECT_EQ(CBase::GetModuleTimeStamp(nullptr), 0u);
  // Memory that is no image.
  static char notAnImage[64] = "not MZ";
  EXPECT_EQ(CBase::GetModuleTimeStamp(reinterpret_cast<HMODULE>(notAnImage)), 0u);
  // "MZ" with a header offset into nowhere: the read faults and gives 0.
  alignas(4) static unsigned char badOffset[64] = {'M', 'Z'};
  *reinterpret_cast<uint32_t*>(badOffset + 0x3C) = 0x7FFF0000u;
  EXPECT_EQ(CBase::GetModuleTimeStamp(reinterpret_cast<HMODULE>(badOffset)), 0u);
  // Reserved, never committed memory cannot even be read at its start.
  void* reserved = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(CBase::GetModuleTimeStamp(static_cast<HMODULE>(reserved)), 0u);
  VirtualFree(reserved, 0, MEM_RELEASE);
}

std::vector<std::string> Lines;

int CollectLine(const char* line) {
  std::string text(line);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  Lines.push_back(text);
  return 0;
}

std::string Joined() {
  std::string text;
  for (const std::string& line : Lines) text += line + "\n";
  return text;
}

TEST(CrashReport, DetailsOfAHandMadeRecordKeepTheirOrderAndSkipWhatDoesNotApply) {
  CONTEXT context = {};
  context.SegCs = 0x23;
  context.Eip = 0x10;  // unreadable: the code dump shows "?? "
  context.Eax = 0x11223344;
  context.EFlags = 0x246;
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = 0xC0000005;
  record.NumberParameters = 1;  // too few for the access line
  record.ExceptionInformation[0] = 1;
  EXCEPTION_POINTERS pointers = {&record, &context};

  Lines.clear();
  CBase::TraceSetLineCallback(CollectLine);
  CBase::WriteExceptionDetails(&pointers);
  CBase::WriteExceptionDetails(nullptr);  // nothing at all
  CBase::TraceSetLineCallback(nullptr);

  const std::string text = Joined();
  EXPECT_EQ(text.find("caused an access violation.\n"), std::string::npos) << text;
  const size_t module = text.find("caused an access violation exception in\n  module ");
  const size_t registers = text.find(
      "\n  Registers:\n\n    EAX=11223344 CS=0023 EIP=00000010 EFLGS=00000246\n    EBX=00000000 SS=0000 "
      "ESP=00000000 EBP=00000000\n",
      module);
  const size_t code = text.find("\n  CS:EIP memory dump:\n\n    00000010  ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? \n",
                                registers);
  const size_t stack = text.find("\n  Stack dump:\n", code);
  const size_t memory = text.find("\nMemory load ", stack);
  const size_t ring = text.find("\n  Static Diagnostics Memory dump:\n", memory);
  EXPECT_NE(module, std::string::npos) << text;
  EXPECT_NE(registers, std::string::npos) << text;
  EXPECT_NE(code, std::string::npos) << text;
  EXPECT_NE(stack, std::string::npos) << text;
  EXPECT_NE(memory, std::string::npos) << text;
  EXPECT_NE(ring, std::string::npos) << text;
}

TEST(CrashReport, InstructionPointerThatTheMemoryQueryRejectsNamesModuleUnknown) {
  CONTEXT context = {};
  context.SegCs = 0x23;
  context.Eip = 0xFFFF0000;  // above every user address
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = 0x12345678;
  EXCEPTION_POINTERS pointers = {&record, &context};
  Lines.clear();
  CBase::TraceSetLineCallback(CollectLine);
  CBase::WriteExceptionDetails(&pointers);
  CBase::TraceSetLineCallback(nullptr);
  const std::string text = Joined();
  EXPECT_NE(text.find(" caused an unknown exception in\n  module Unknown (time stamp 0x00000000, base address "
                      "0x00000000) at 0023:ffff0000.\n"),
            std::string::npos)
      << text;
}

}  // namespace
