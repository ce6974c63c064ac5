/*
 * Loads DbgHelp.dll on first request and resolves its functions by name into one shared table.
 * LoadDbgHelp drives the work: it loads the module, has BindDbgHelp fill the table, then either
 * sets the symbol options or frees the module. The state, the module handle and the table are
 * shared without a lock.
 */
#include "base/diagnostics/DbgHelp.h"

#include "base/diagnostics/TargetProcessor.h"

namespace CBase {
namespace {

// 0 = not tried, -1 = tried and failed, 1 = loaded and bound.
int DbgHelpState = 0;
HMODULE DbgHelpModule = nullptr;
SDbgHelpApi DbgHelpApi;

// The field's own type sets the cast, so a name must be paired with its matching field. A name the
// library lacks leaves null there.
template <typename Function>
bool Bind(Function& function, const char* name) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(DbgHelpModule, name)));
  return function != nullptr;
}

}  // namespace

bool BindDbgHelp() {
  DbgHelpApi.MiniDumpWriteDump = nullptr;
  if (DbgHelpModule == nullptr) return false;
  SDbgHelpApi& api = DbgHelpApi;
  // The chain stops at the first missing name, so a failure can leave the table half filled.
  const bool required = Bind(api.ImagehlpApiVersion, "ImagehlpApiVersion") &&
                        Bind(api.StackWalk, CBASE_DBGHELP_ADDRESS_NAME("StackWalk")) &&
                        Bind(api.SymFunctionTableAccess, CBASE_DBGHELP_ADDRESS_NAME("SymFunctionTableAccess")) &&
                        Bind(api.SymGetLineFromAddr, CBASE_DBGHELP_ADDRESS_NAME("SymGetLineFromAddr")) &&
                        Bind(api.SymGetModuleBase, CBASE_DBGHELP_ADDRESS_NAME("SymGetModuleBase")) &&
                        Bind(api.SymGetModuleInfo, CBASE_DBGHELP_ADDRESS_NAME("SymGetModuleInfo")) &&
                        Bind(api.SymGetOptions, "SymGetOptions") &&
                        Bind(api.SymGetSymFromAddr, CBASE_DBGHELP_ADDRESS_NAME("SymGetSymFromAddr")) &&
                        Bind(api.SymInitialize, "SymInitialize") && Bind(api.SymSetOptions, "SymSetOptions") &&
                        Bind(api.SymLoadModule, CBASE_DBGHELP_ADDRESS_NAME("SymLoadModule"));
  if (!required) {
    // The module is about to be freed; leave no pointer into it behind.
    api = SDbgHelpApi();
    return false;
  }
  // Neither result affects the return value: a library without these two still counts as bound.
  if (Bind(api.MiniDumpWriteDump, "MiniDumpWriteDump"))
    Bind(api.SymInitializeW, "SymInitializeW");
  else
    api.SymInitializeW = nullptr;
  return true;
}

bool LoadDbgHelp() {
  if (DbgHelpState != 0) return DbgHelpState == 1;
  // Marked as failed before the attempt, so an early return below already leaves the final answer.
  DbgHelpState = -1;
  DbgHelpModule = ::LoadLibraryW(L"DbgHelp.dll");
  if (DbgHelpModule == nullptr) return false;
  if (BindDbgHelp()) {
    DbgHelpState = 1;
    // Starting from the current options keeps the bits not named here.
    DWORD options = DbgHelpApi.SymGetOptions();
    // Names stay decorated; symbols load on first use, with line numbers,
    // and only when they match the image exactly.
    options &= ~static_cast<DWORD>(SYMOPT_UNDNAME);
    options |= SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_EXACT_SYMBOLS;
    DbgHelpApi.SymSetOptions(options);
  } else {
    ::FreeLibrary(DbgHelpModule);
    // With the handle null, a later direct call to BindDbgHelp returns false instead of searching
    // a freed module.
    DbgHelpModule = nullptr;
  }
  return DbgHelpState == 1;
}

bool IsDbgHelpLoaded() { return DbgHelpState == 1; }

const SDbgHelpApi& GetDbgHelpApi() { return DbgHelpApi; }

}  // namespace CBase
