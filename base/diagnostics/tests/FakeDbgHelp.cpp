// Stand-ins for DbgHelp.dll, for the crash-handler tests of a DbgHelp that
// falls short: built once with only the first two entry points (the binding
// fails), once with every required one but no MiniDumpWriteDump (binding
// works, the symbol handler cannot start and no minidump can be written), and
// once whose symbol handler starts and whose MiniDumpWriteDump faults, as a
// writer in a damaged process may. Exported undecorated, as the real
// library's names are, and on x64 under the 64-bit names that the library
// binds there.

#include <cstdint>

using Word = unsigned long;
using Pointer = void*;
// An address-sized argument or result of the address-taking entry points.
using Address = uintptr_t;

#if defined(__x86_64__)
#define ADDRESS_FORM(name) name##64
#else
#define ADDRESS_FORM(name) name
#endif

#ifdef FAKE_DBGHELP_FAULTING_WRITER
// Read through a variable, so the compiler cannot see the null write.
Pointer volatile FaultAddress = nullptr;
#endif

extern "C" {

__declspec(dllexport) Pointer __stdcall ImagehlpApiVersion() { return nullptr; }
__declspec(dllexport) int __stdcall ADDRESS_FORM(StackWalk)(Word, Pointer, Pointer, Pointer, Pointer, Pointer, Pointer,
                                                            Pointer, Pointer) {
  return 0;
}

#ifdef FAKE_DBGHELP_ALL_REQUIRED
__declspec(dllexport) Pointer __stdcall ADDRESS_FORM(SymFunctionTableAccess)(Pointer, Address) { return nullptr; }
__declspec(dllexport) int __stdcall ADDRESS_FORM(SymGetLineFromAddr)(Pointer, Address, Pointer, Pointer) {
  return 0;
}
__declspec(dllexport) Address __stdcall ADDRESS_FORM(SymGetModuleBase)(Pointer, Address) { return 0; }
__declspec(dllexport) int __stdcall ADDRESS_FORM(SymGetModuleInfo)(Pointer, Address, Pointer) { return 0; }
__declspec(dllexport) Word __stdcall SymGetOptions() { return 0; }
__declspec(dllexport) int __stdcall ADDRESS_FORM(SymGetSymFromAddr)(Pointer, Address, Pointer, Pointer) {
  return 0;
}
#ifdef FAKE_DBGHELP_FAULTING_WRITER
__declspec(dllexport) int __stdcall SymInitialize(Pointer, const char*, int) { return 1; }
__declspec(dllexport) int __stdcall MiniDumpWriteDump(Pointer, Word, Pointer, int, Pointer, Pointer, Pointer) {
  *static_cast<volatile int*>(FaultAddress) = 1;
  return 1;
}
#else
__declspec(dllexport) int __stdcall SymInitialize(Pointer, const char*, int) { return 0; }
#endif
__declspec(dllexport) Word __stdcall SymSetOptions(Word options) { return options; }
__declspec(dllexport) Address __stdcall ADDRESS_FORM(SymLoadModule)(Pointer, Pointer, const char*, const char*, Address,
                                                                 Word) {
  return 0;
}
#endif

}  // extern "C"
