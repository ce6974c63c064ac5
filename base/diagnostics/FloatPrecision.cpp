#include "base/diagnostics/FloatPrecision.h"

#include <float.h>

// In msvcrt.dll, but not declared by mingw's headers.
extern "C" int __cdecl _set_SSE2_enable(int flag);

namespace CBase {

namespace {

const unsigned kWholeControlWord = 0xFFFFF;
// Every exception masked (_MCW_EM), round to nearest, 53-bit precision.
const unsigned kDefaultControlWord = 0x9001F;
const unsigned kPrecision24 = 0x20000;  // _PC_24
const unsigned kPrecision53 = 0x10000;  // _PC_53

void SetPrecision(unsigned precision) {
  _controlfp(kDefaultControlWord, kWholeControlWord);
  _controlfp(precision, _MCW_PC);
  _set_SSE2_enable(0);
}

unsigned CurrentPrecision() { return _controlfp(0, 0) & _MCW_PC; }

}  // namespace

void SetFpuPrecision24() { SetPrecision(kPrecision24); }

void SetFpuPrecision53() { SetPrecision(kPrecision53); }

bool IsFpuPrecision24() { return CurrentPrecision() == kPrecision24; }

bool IsFpuPrecision53() { return CurrentPrecision() == kPrecision53; }

}  // namespace CBase
