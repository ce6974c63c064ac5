#include "base/diagnostics/FloatPrecision.h"

#include <float.h>

// In msvcrt.dll, but not declared by mingw's headers.
extern "C" int __cdecl _set_SSE2_enable(int flag);

namespace CBase {

namespace {

const unsigned WholeControlWord = 0xFFFFF;
// Every exception masked (_MCW_EM), round to nearest, 53-bit precision.
const unsigned DefaultControlWord = 0x9001F;
const unsigned Precision24 = 0x20000;  // _PC_24
const unsigned Precision53 = 0x10000;  // _PC_53

void SetPrecision(unsigned precision) {
  _controlfp(DefaultControlWord, WholeControlWord);
  _controlfp(precision, _MCW_PC);
  _set_SSE2_enable(0);
}

unsigned CurrentPrecision() { return _controlfp(0, 0) & _MCW_PC; }

}  // namespace

void SetFpuPrecision24() { SetPrecision(Precision24); }

void SetFpuPrecision53() { SetPrecision(Precision53); }

bool IsFpuPrecision24() { return CurrentPrecision() == Precision24; }

bool IsFpuPrecision53() { return CurrentPrecision() == Precision53; }

}  // namespace CBase
