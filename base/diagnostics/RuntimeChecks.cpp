#include "base/diagnostics/RuntimeChecks.h"

#include <cstdlib>

#include "base/WindowsApi.h"

namespace CBase {
namespace {

using SetHandlerFunction = InvalidParameterHandler (*)(InvalidParameterHandler);

// The handler every routed runtime reaches, through RoutedCheck.
InvalidParameterHandler Handler = nullptr;

// Thread ids of the shielded threads; 0 marks a free slot.
constexpr int ShieldSlotCount = 64;
volatile LONG ShieldedThreads[ShieldSlotCount];

bool IsShielded(DWORD thread) {
  for (int slot = 0; slot < ShieldSlotCount; ++slot)
    if (static_cast<DWORD>(ShieldedThreads[slot]) == thread) return true;
  return false;
}

void RoutedCheck(const wchar_t* expression, const wchar_t* function, const wchar_t* file, unsigned line,
                 uintptr_t reserved) {
  if (IsShielded(::GetCurrentThreadId())) return;
  const InvalidParameterHandler handler = Handler;
  if (handler) handler(expression, function, file, line, reserved);
}

}  // namespace

bool RouteInvalidParameterChecksOf(void* runtimeModule, InvalidParameterHandler handler) {
  if (!runtimeModule) return false;
  const auto setHandler = reinterpret_cast<SetHandlerFunction>(reinterpret_cast<void*>(
      ::GetProcAddress(static_cast<HMODULE>(runtimeModule), "_set_invalid_parameter_handler")));
  if (!setHandler) return false;
  Handler = handler;
  setHandler(handler ? RoutedCheck : nullptr);
  return true;
}

bool RouteInvalidParameterChecks(InvalidParameterHandler handler) {
  Handler = handler;
  // The static stand-in: kept in step, although nothing linked here reads it.
  _set_invalid_parameter_handler(handler ? RoutedCheck : nullptr);
  // The import library names no such export (it would not load on XP), so
  // the system runtime's own setter is found by name.
  return RouteInvalidParameterChecksOf(::GetModuleHandleW(L"msvcrt.dll"), handler);
}

CInvalidParameterShield::CInvalidParameterShield() : m_slot(-1) {
  const LONG thread = static_cast<LONG>(::GetCurrentThreadId());
  for (int slot = 0; slot < ShieldSlotCount; ++slot) {
    if (::InterlockedCompareExchange(&ShieldedThreads[slot], thread, 0) == 0) {
      m_slot = slot;
      return;
    }
  }
}

CInvalidParameterShield::~CInvalidParameterShield() {
  if (m_slot >= 0) ::InterlockedExchange(&ShieldedThreads[m_slot], 0);
}

}  // namespace CBase
