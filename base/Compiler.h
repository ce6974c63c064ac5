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
