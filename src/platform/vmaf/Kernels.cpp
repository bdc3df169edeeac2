// The hot loops are written once (the .inc files) and compiled once per instruction set: the
// baseline, and on x86-64 also AVX2 with FMA and AVX-512. The vector helpers live inside each
// copy so that they too are compiled for its set before being inlined.
#include "platform/vmaf/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace shrinkwell::vmaf::kernels {

namespace generic {
#define SHRINKWELL_VMAF_LANES 8
#include "platform/vmaf/Simd.inc"
#include "platform/vmaf/Vif.inc"
#include "platform/vmaf/Adm.inc"
#include "platform/vmaf/Motion.inc"
#undef SHRINKWELL_VMAF_LANES
const Table table = {vifSums, vifDecimate, admSums, vifSumsLuma, vifDecimateLuma, admSumsLuma, motionSad, loadLuma};
} // namespace generic

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SHRINKWELL_VMAF_WIDE 1
#pragma GCC push_options
#pragma GCC target("arch=x86-64-v3")
namespace avx2 {
#define SHRINKWELL_VMAF_LANES 8
#include "platform/vmaf/Simd.inc"
#include "platform/vmaf/Vif.inc"
#include "platform/vmaf/Adm.inc"
#include "platform/vmaf/Motion.inc"
#undef SHRINKWELL_VMAF_LANES
const Table table = {vifSums, vifDecimate, admSums, vifSumsLuma, vifDecimateLuma, admSumsLuma, motionSad, loadLuma};
} // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("arch=x86-64-v4")
namespace avx512 {
#define SHRINKWELL_VMAF_LANES 16
#include "platform/vmaf/Simd.inc"
#include "platform/vmaf/Vif.inc"
#include "platform/vmaf/Adm.inc"
#include "platform/vmaf/Motion.inc"
#undef SHRINKWELL_VMAF_LANES
const Table table = {vifSums, vifDecimate, admSums, vifSumsLuma, vifDecimateLuma, admSumsLuma, motionSad, loadLuma};
} // namespace avx512
#pragma GCC pop_options
#endif

std::vector<const Table*> availableTables() {
    std::vector<const Table*> tables;
#ifdef SHRINKWELL_VMAF_WIDE
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512cd"))
        tables.push_back(&avx512::table);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) tables.push_back(&avx2::table);
#endif
    tables.push_back(&generic::table);
    return tables;
}

const Table& table() {
    static const Table& chosen = *availableTables().front();
    return chosen;
}

} // namespace shrinkwell::vmaf::kernels
