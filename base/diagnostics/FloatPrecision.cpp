#include "base/diagnostics/FloatPrecision.h"

#include <float.h>

#if !defined(__x86_64__)
// In msvcrt.dll, but not declared by mingw's headers.
extern "C" int __cdecl _set_SSE2_enable(int flag);
#endif

namespace CBase {

namespace {

const unsigned Precision24 = 0x20000;  // _PC_24
const unsigned Precision53 = 0x10000;  // _PC_53

#if defined(__x86_64__)

// The x64 runtime's _controlfp sets the masks and the rounding (of MXCSR)
// but refuses precision control, so the x87 word is written here directly:
// every exception masked (bits 0-5), round to nearest (bits 10-11 clear) and
// the precision in bits 8-9 (00 is 24 bits, 10 is 53).
unsigned short ReadX87ControlWord() {
  unsigned short word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

void SetPrecision(unsigned precision) {
  _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC);
  const unsigned short bits = precision == Precision24 ? 0x000 : 0x200;
  const unsigned short word = static_cast<unsigned short>((ReadX87ControlWord() & ~0x0F3F) | 0x3F | bits);
  __asm__ __volatile__("fldcw %0" : : "m"(word));
}

unsigned CurrentPrecision() {
  switch ((ReadX87ControlWord() >> 8) & 3) {
    case 0: return Precision24;
    case 2: return Precision53;
    default: return 0;
  }
}

#else

const unsigned WholeControlWord = 0xFFFFF;
// Every exception masked (_MCW_EM), round to nearest, 53-bit precision.
const unsigned DefaultControlWord = 0x9001F;

void SetPrecision(unsigned precision) {
  _controlfp(DefaultControlWord, WholeControlWord);
  _controlfp(precision, _MCW_PC);
  _set_SSE2_enable(0);
}

unsigned CurrentPrecision() { return _controlfp(0, 0) & _MCW_PC; }

#endif

}  // namespace

void SetFpuPrecision24() { SetPrecision(Precision24); }

void SetFpuPrecision53() { SetPrecision(Precision53); }

bool IsFpuPrecision24() { return CurrentPrecision() == Precision24; }

bool IsFpuPrecision53() { return CurrentPrecision() == Precision53; }

}  // namespace CBase
