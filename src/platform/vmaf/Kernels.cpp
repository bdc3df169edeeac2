// The hot loops are written once (the .inc files) and compiled twice: for the baseline
// instruction set and, on x86-64, for AVX2 with FMA. The helpers live inside each copy so that
// they too are compiled for its set before inlining.
#include "platform/vmaf/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace shrinkwell::vmaf::kernels {

namespace generic {
#include "platform/vmaf/Simd.inc"
#include "platform/vmaf/Vif.inc"
#include "platform/vmaf/Adm.inc"
#include "platform/vmaf/Motion.inc"
const Table table = {vifSums, vifDecimate, admSums, motionBlur, sumAbsoluteDifference};
} // namespace generic

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SHRINKWELL_VMAF_WIDE 1
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
namespace wide {
#include "platform/vmaf/Simd.inc"
#include "platform/vmaf/Vif.inc"
#include "platform/vmaf/Adm.inc"
#include "platform/vmaf/Motion.inc"
const Table table = {vifSums, vifDecimate, admSums, motionBlur, sumAbsoluteDifference};
} // namespace wide
#pragma GCC pop_options
#endif

const Table& table() {
#ifdef SHRINKWELL_VMAF_WIDE
    static const bool wideOk = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wideOk) return wide::table;
#endif
    return generic::table;
}

} // namespace shrinkwell::vmaf::kernels
