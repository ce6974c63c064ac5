#include "base/diagnostics/CrashReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"
#include "base/diagnostics/tests/ReportPatterns.h"
#include "testing/TestSupport.h"

namespace {

TEST(CrashReport, ExceptionNamesCarryTheirArticleAndUnknownCodesAnUnknown) {
  struct {
    uint32_t code;
    const char* name;
  } rows[] = {
      {0x40010005, "a control-c"},                  // first row of the table
      {0xC0000005, "an access violation"},
      {0xC000008C, "a array bounds exceeded"},      // the article as it stands
      {0xC00000FD, "a stack overflow"},
      {0xC0000142, "a DLL initialization failed"},
      {0xE06D7363, "a Microsoft C++"},              // last row of the table
      {0x00000000, "an unknown"},                   // not in the table
      {0xC0000004, "an unknown"},                   // a neighbour of a known code
      {0xE06D7364, "an unknown"},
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

std::string Printed;

int CollectLine(const char* line) {
  Printed += line;
  return 0;
}

// What WriteExceptionDetails prints for the pointers, one line feed a line.
std::string DetailsOf(EXCEPTION_POINTERS* pointers) {
  Printed.clear();
  CBase::TraceSetLineCallback(CollectLine);
  CBase::WriteExceptionDetails(pointers);
  CBase::TraceSetLineCallback(nullptr);
  return Printed;
}

TEST(CrashReport, DetailsOfAHandMadeRecordKeepTheirOrderAndSkipWhatDoesNotApply) {
  CONTEXT context = {};
  context.SegCs = 0x23;
  Testing::SetInstructionPointer(context, 0x10);  // unreadable: the code dump shows "?? "
#if defined(__x86_64__)
  context.Rax = 0x1122334455667788;
#else
  context.Eax = 0x11223344;
#endif
  context.EFlags = 0x246;
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = 0xC0000005;
  record.NumberParameters = 1;  // too few for the access line
  record.ExceptionInformation[0] = 1;
  EXCEPTION_POINTERS pointers = {&record, &context};

  EXPECT_EQ(DetailsOf(nullptr), "");
  const std::string text = DetailsOf(&pointers);
  EXPECT_EQ(text.find("caused an access violation.\n"), std::string::npos) << text;
  const size_t module = text.find("caused an access violation exception in\n  module ");
#if defined(__x86_64__)
  // All of RAX: nothing of the upper half may be lost.
  const size_t registers = text.find(
      "\n  Registers:\n\n    RAX=1122334455667788 CS=0023 RIP=0000000000000010 EFLGS=00000246\n"
      "    RBX=0000000000000000 SS=0000 RSP=0000000000000000 RBP=0000000000000000\n",
      module);
  const size_t code = text.find("\n  CS:RIP memory dump:\n\n    0000000000000010  ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? "
                                "?? ?? ?? \n",
                                registers);
#else
  const size_t registers = text.find(
      "\n  Registers:\n\n    EAX=11223344 CS=0023 EIP=00000010 EFLGS=00000246\n    EBX=00000000 SS=0000 "
      "ESP=00000000 EBP=00000000\n",
      module);
  const size_t code = text.find("\n  CS:EIP memory dump:\n\n    00000010  ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? \n",
                                registers);
#endif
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

TEST(CrashReport, AccessLineNamesWritesOnlyForAWriteAccess) {
  struct {
    const char* label;
    DWORD parameters;
    ULONG_PTR kind;  // ExceptionInformation[0]
    const char* line;  // the access line, or null for none
  } rows[] = {
      {"read", 2, 0, "  Read from location 0x%s caused an access violation.\n"},
      {"write", 2, 1, "  Write to location 0x%s caused an access violation.\n"},
      // An instruction fetch (a jump into data or nowhere) is no write.
      {"execute", 2, 8, "  Read from location 0x%s caused an access violation.\n"},
      {"one parameter", 1, 1, nullptr},
  };
  // An address above 4 GB on x64, where no digit of it may be lost.
  const uintptr_t accessed = sizeof(void*) == 8 ? static_cast<uintptr_t>(0xABC00000ABCull) : 0xABC;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CONTEXT context = {};
    Testing::SetInstructionPointer(context, 0x10);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xC0000005;
    record.NumberParameters = row.parameters;
    record.ExceptionInformation[0] = row.kind;
    record.ExceptionInformation[1] = accessed;
    EXCEPTION_POINTERS pointers = {&record, &context};
    const std::string text = DetailsOf(&pointers);
    const size_t module = text.find(".\n", text.find("caused an access violation exception in\n  module "));
    const size_t access = text.find("caused an access violation.\n");
    if (row.line == nullptr) {
      EXPECT_EQ(access, std::string::npos) << text;
    } else {
      char line[128];
      std::snprintf(line, sizeof line, row.line, Testing::PrintedAddress(accessed).c_str());
      // Right after the module line and its empty line.
      EXPECT_EQ(text.find(std::string("\n") + line), module + 2) << text;
    }
  }
}

TEST(CrashReport, InstructionPointerThatTheMemoryQueryRejectsNamesModuleUnknown) {
  CONTEXT context = {};
  context.SegCs = 0x23;
  // Above every user address.
  const uintptr_t kernel = sizeof(void*) == 8 ? static_cast<uintptr_t>(0xFFFF800000000000ull) : 0xFFFF0000;
  Testing::SetInstructionPointer(context, kernel);
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = 0x12345678;
  EXCEPTION_POINTERS pointers = {&record, &context};
  const std::string text = DetailsOf(&pointers);
  EXPECT_NE(text.find(" caused an unknown exception in\n  module Unknown (time stamp 0x00000000, base address 0x" +
                      Testing::PrintedAddress(0) + ") at 0023:" + Testing::PrintedAddress(kernel) + ".\n"),
            std::string::npos)
      << text;
}

}  // namespace
