#pragma once
// Internal: eight-lane float vectors of the compiler's vector extension. They compile to one
// 256-bit register per value in the wide-vector clones of the hot functions and to pairs of
// 128-bit registers elsewhere.
#include <cstring>

namespace shrinkwell::vmaf::simd {

typedef float vf8 __attribute__((vector_size(32)));
typedef int vi8 __attribute__((vector_size(32)));

#define SHRINKWELL_ALWAYS_INLINE inline __attribute__((always_inline))

SHRINKWELL_ALWAYS_INLINE vf8 load8(const float* p) {
    vf8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
SHRINKWELL_ALWAYS_INLINE void store8(float* p, vf8 v) { std::memcpy(p, &v, sizeof v); }
SHRINKWELL_ALWAYS_INLINE vf8 splat(float f) { return vf8{} + f; }
SHRINKWELL_ALWAYS_INLINE vi8 splati(int i) { return vi8{} + i; }
SHRINKWELL_ALWAYS_INLINE float sum8(vf8 v) {
    return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}
SHRINKWELL_ALWAYS_INLINE vf8 abs8(vf8 v) { return (vf8)((vi8)v & 0x7fffffff); }
SHRINKWELL_ALWAYS_INLINE vf8 min8(vf8 a, vf8 b) { return a < b ? a : b; }
SHRINKWELL_ALWAYS_INLINE vf8 max8(vf8 a, vf8 b) { return a > b ? a : b; }
// Lanes of a block starting at column j that lie inside a row of width w.
SHRINKWELL_ALWAYS_INLINE vi8 inside(int j, int w) {
    const vi8 iota = {0, 1, 2, 3, 4, 5, 6, 7};
    return iota < splati(w - j);
}

} // namespace shrinkwell::vmaf::simd
