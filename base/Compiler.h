// Compiler-specific annotations, so that headers read the same on every
// toolchain the project builds with.
#pragma once

// Marks a printf-style function whose format has Microsoft's meaning of the
// conversions (%S is a wide string, %I64u a 64-bit number), so that a wrong
// format is caught at compile time. formatIndex and firstArgument count from 1
// (member functions count the object as 1). Clang has no ms_printf checker; its
// printf checker knows Microsoft's conversions on a Windows target.
#if defined(__clang__)
#define CBASE_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define CBASE_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(ms_printf, formatIndex, firstArgument)))
#else
#define CBASE_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Marks a function that does on purpose what the sanitize build traps (a
// write through null, a division by zero), so that it still raises the
// hardware fault its callers wait for instead of the trap's illegal
// instruction.
#if defined(__clang__) || defined(__GNUC__)
#define CBASE_NO_SANITIZE __attribute__((no_sanitize("undefined")))
#else
#define CBASE_NO_SANITIZE
#endif
