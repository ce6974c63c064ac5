// x87 precision control: all floating-point exceptions masked, round to
// nearest, and 24- or 53-bit precision.
//
// Setting a precision also switches the C runtime's SSE2 code paths off, so
// its math functions run on the x87 unit and honour the precision set here.
// The control word belongs to the calling thread.
#pragma once

namespace CBase {

void SetFpuPrecision24();
void SetFpuPrecision53();
bool IsFpuPrecision24();
bool IsFpuPrecision53();

}  // namespace CBase
