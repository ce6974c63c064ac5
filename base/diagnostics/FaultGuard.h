// A structured-exception guard: runs a function and turns a processor fault
// inside it (access violation, division by zero, ...) into a false result.
//
// Guards nest and work on any thread. Code inside that handles its own faults
// (IsBadReadPtr, an inner guard) keeps doing so: the guard only sees what the
// inner code lets pass. A caught fault abandons the guarded function in the
// middle: destructors of its locals do not run, so keep what it owns trivial.
// A C++ exception thrown inside passes through the guard unchanged.
#pragma once

#include <exception>
#include <type_traits>

namespace CBase {

// Runs function(context). Returns true when it returned normally, false when
// a structured exception reached the guard; the exception code is then stored
// in *exceptionCode (when given; it is set to 0 on a normal return).
bool RunGuarded(void (*function)(void* context), void* context, unsigned long* exceptionCode = nullptr);

// The same for any callable: a lambda capturing by reference, or a named
// function object (called as it is, not copied).
template <typename Function>
bool RunFaultGuarded(Function&& function, unsigned long* exceptionCode = nullptr) {
  struct SCall {
    std::remove_reference_t<Function>* function;
    std::exception_ptr thrown;
  } call{&function, nullptr};
  const bool completed = RunGuarded(
      [](void* context) {
        SCall& inner = *static_cast<SCall*>(context);
        // Caught here so that a C++ exception never unwinds past the guard's
        // frame while that frame is still linked into the thread's chain.
        try {
          (*inner.function)();
        } catch (...) {
          inner.thrown = std::current_exception();
        }
      },
      &call, exceptionCode);
  if (call.thrown) std::rethrow_exception(call.thrown);
  return completed;
}

}  // namespace CBase
