// DbgHelp.dll, loaded at run time and bound by name; never linked.
//
// The library is tried once per process: a failed load or bind is not retried,
// and a loaded library stays loaded until the process ends. Every entry point
// is null while unbound; callers check IsDbgHelpLoaded() (or the pointer of an
// optional entry point) before use. Single-threaded use only, like the symbol
// engine built on it.
#pragma once

#include "base/WindowsApi.h"

#include <dbghelp.h>

namespace CBase {

// The bound entry points, in binding order: the forms that take addresses of
// the target's width. On x86 those are the plain (32-bit) names; on x64 the
// headers declare the 64-bit forms under the plain names (StackWalk stands
// for StackWalk64 there), and they are bound by their 64-bit names.
struct SDbgHelpApi {
  decltype(&::ImagehlpApiVersion) ImagehlpApiVersion = nullptr;
  decltype(&::StackWalk) StackWalk = nullptr;
  decltype(&::SymFunctionTableAccess) SymFunctionTableAccess = nullptr;
  decltype(&::SymGetLineFromAddr) SymGetLineFromAddr = nullptr;
  decltype(&::SymGetModuleBase) SymGetModuleBase = nullptr;
  decltype(&::SymGetModuleInfo) SymGetModuleInfo = nullptr;
  decltype(&::SymGetOptions) SymGetOptions = nullptr;
  decltype(&::SymGetSymFromAddr) SymGetSymFromAddr = nullptr;
  decltype(&::SymInitialize) SymInitialize = nullptr;
  decltype(&::SymSetOptions) SymSetOptions = nullptr;
  decltype(&::SymLoadModule) SymLoadModule = nullptr;
  // Optional: null when this DbgHelp lacks it.
  decltype(&::MiniDumpWriteDump) MiniDumpWriteDump = nullptr;
  // Optional, and looked up only when MiniDumpWriteDump was found.
  decltype(&::SymInitializeW) SymInitializeW = nullptr;
};

// Loads and binds once; true when DbgHelp is usable. Later calls answer from
// the first outcome without trying again.
bool LoadDbgHelp();

// Binds the entry points of the loaded module; true when every required one
// is bound. False when no module is loaded.
bool BindDbgHelp();

// True once LoadDbgHelp has succeeded.
bool IsDbgHelpLoaded();

// The bound entry points; all null until LoadDbgHelp has succeeded.
const SDbgHelpApi& GetDbgHelpApi();

}  // namespace CBase
