#include "base/diagnostics/CrashReport.h"

#include <gtest/gtest.h>

#include <string>

#include "base/WindowsApi.h"
#include "base/diagnostics/Trace.h"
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
  context.Eip = 0x10;  // unreadable: the code dump shows "?? "
  context.Eax = 0x11223344;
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

TEST(CrashReport, AccessLineNamesWritesOnlyForAWriteAccess) {
  struct {
    const char* label;
    DWORD parameters;
    ULONG_PTR kind;  // ExceptionInformation[0]
    const char* line;  // the access line, or null for none
  } rows[] = {
      {"read", 2, 0, "  Read from location 0x00000abc caused an access violation.\n"},
      {"write", 2, 1, "  Write to location 0x00000abc caused an access violation.\n"},
      // An instruction fetch (a jump into data or nowhere) is no write.
      {"execute", 2, 8, "  Read from location 0x00000abc caused an access violation.\n"},
      {"one parameter", 1, 1, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CONTEXT context = {};
    context.Eip = 0x10;
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xC0000005;
    record.NumberParameters = row.parameters;
    record.ExceptionInformation[0] = row.kind;
    record.ExceptionInformation[1] = 0xABC;
    EXCEPTION_POINTERS pointers = {&record, &context};
    const std::string text = DetailsOf(&pointers);
    const size_t module = text.find(".\n", text.find("caused an access violation exception in\n  module "));
    const size_t access = text.find("caused an access violation.\n");
    if (row.line == nullptr) {
      EXPECT_EQ(access, std::string::npos) << text;
    } else {
      // Right after the module line and its empty line.
      EXPECT_EQ(text.find(std::string("\n") + row.line), module + 2) << text;
    }
  }
}

TEST(CrashReport, InstructionPointerThatTheMemoryQueryRejectsNamesModuleUnknown) {
  CONTEXT context = {};
  context.SegCs = 0x23;
  context.Eip = 0xFFFF0000;  // above every user address
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = 0x12345678;
  EXCEPTION_POINTERS pointers = {&record, &context};
  const std::string text = DetailsOf(&pointers);
  EXPECT_NE(text.find(" caused an unknown exception in\n  module Unknown (time stamp 0x00000000, base address "
                      "0x00000000) at 0023:ffff0000.\n"),
            std::string::npos)
      << text;
}

}  // namespace
