// x87 precision control: all floating-point exceptions masked, round to
// nearest, and 24- or 53-bit precision.
//
// On x86, setting a precision also switches the C runtime's SSE2 code paths
// off, so its math functions run on the x87 unit and honour the precision set
// here. On x64 only the x87 unit's own work (long double) follows the
// precision: double and float arithmetic runs in SSE registers, which have no
// precision control, and the runtime has no x87 paths to switch to. The control
// word belongs to the calling thread.
#pragma once

namespace CBase {

void SetFpuPrecision24();
void SetFpuPrecision53();
bool IsFpuPrecision24();
bool IsFpuPrecision53();

}  // namespace CBase
