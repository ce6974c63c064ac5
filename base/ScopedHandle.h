// Scoped owners for Win32 handles: one owner per handle, closed in the
// destructor, so every early return releases what was opened.
//
// A traits type per handle kind says what "no handle" is and how to close one.
#pragma once

#include "base/WindowsApi.h"

namespace CBase {

template <typename Traits>
class CScopedHandle {
public:
  using Handle = typename Traits::Handle;

  CScopedHandle() = default;
  explicit CScopedHandle(Handle handle) : m_handle(handle) {}
  ~CScopedHandle() { Reset(); }

  CScopedHandle(const CScopedHandle&) = delete;
  CScopedHandle& operator=(const CScopedHandle&) = delete;
  CScopedHandle(CScopedHandle&& other) noexcept : m_handle(other.Release()) {}
  CScopedHandle& operator=(CScopedHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  bool IsValid() const { return m_handle != Traits::Invalid(); }
  explicit operator bool() const { return IsValid(); }
  Handle Get() const { return m_handle; }

  // For out-parameters of the API that opens the handle; closes any held one.
  Handle* Receive() {
    Reset();
    return &m_handle;
  }

  Handle Release() {
    Handle handle = m_handle;
    m_handle = Traits::Invalid();
    return handle;
  }

  void Reset(Handle handle = Traits::Invalid()) {
    if (IsValid()) Traits::Close(m_handle);
    m_handle = handle;
  }

private:
  Handle m_handle = Traits::Invalid();
};

// CreateFile and friends: INVALID_HANDLE_VALUE means none.
struct SFileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { ::CloseHandle(handle); }
};

// Processes, threads, events, mappings: null means none.
struct SKernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { ::CloseHandle(handle); }
};

struct SFindHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) { ::FindClose(handle); }
};

struct SRegistryKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { ::RegCloseKey(handle); }
};

struct SModuleTraits {
  using Handle = HMODULE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle handle) { ::FreeLibrary(handle); }
};

using CScopedFileHandle = CScopedHandle<SFileHandleTraits>;
using CScopedKernelHandle = CScopedHandle<SKernelHandleTraits>;
using CScopedFindHandle = CScopedHandle<SFindHandleTraits>;
using CScopedRegistryKey = CScopedHandle<SRegistryKeyTraits>;
using CScopedModule = CScopedHandle<SModuleTraits>;

}  // namespace CBase
