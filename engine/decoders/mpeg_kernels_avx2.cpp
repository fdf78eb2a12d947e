// The AVX2 kernels, with fused multiply-add; chosen only on processors that
// report both. Nothing but intrinsics is used here, so that no shared inline
// function is compiled for AVX2 and picked by the linker for other callers.
#if defined(__x86_64__)
#include <immintrin.h>

#include "engine/decoders/mpeg_kernels.h"

namespace engine::mpeg {

namespace {

// The whole matrix multiplied out: 128 fused multiply-adds keep the vector
// units busier than the butterflies' shuffles would.
__attribute__((target("avx2,fma"))) void dct32_avx2(const float* in, float* out, const float*, const float* matrix) {
    // Four registers of eight lanes hold all 32 outputs at once, so nothing is written to out
    // until every input has been read.
    __m256 o0 = _mm256_setzero_ps(), o1 = _mm256_setzero_ps();
    __m256 o2 = _mm256_setzero_ps(), o3 = _mm256_setzero_ps();
    for (int n = 0; n < 32; ++n) {
        // Row n of the matrix holds input n's share of every output, which lets one broadcast
        // sample scale a whole row without shuffles.
        const __m256 x = _mm256_broadcast_ss(in + n);
        const float* row = matrix + 32 * n;
        // A fused multiply-add rounds once where the plain code rounds twice, so the last bits may
        // differ from the portable set's.
        o0 = _mm256_fmadd_ps(_mm256_loadu_ps(row), x, o0);
        o1 = _mm256_fmadd_ps(_mm256_loadu_ps(row + 8), x, o1);
        o2 = _mm256_fmadd_ps(_mm256_loadu_ps(row + 16), x, o2);
        o3 = _mm256_fmadd_ps(_mm256_loadu_ps(row + 24), x, o3);
    }
    _mm256_storeu_ps(out, o0);
    _mm256_storeu_ps(out + 8, o1);
    _mm256_storeu_ps(out + 16, o2);
    _mm256_storeu_ps(out + 24, o3);
}

__attribute__((target("avx2,fma"))) void synth_window_avx2(const float (*v)[64], int newest, const float* d,
                                                           float* out, int stride) {
    __m256 acc0 = _mm256_setzero_ps(), acc1 = _mm256_setzero_ps();
    __m256 acc2 = _mm256_setzero_ps(), acc3 = _mm256_setzero_ps();
    for (int p = 0; p < 8; ++p) {
        // Even steps back from the newest vector use its lower half and odd steps the upper half,
        // as in the plain version; the mask keeps the index within the 16 vectors.
        const float* va = v[(newest + 2 * p) & 15];
        const float* vb = v[(newest + 2 * p + 1) & 15] + 32;
        const float* da = d + 64 * p;
        const float* db = da + 32;
        // Unaligned loads put no alignment demand on the window or the ring in this version.
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(da), _mm256_loadu_ps(va), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(da + 8), _mm256_loadu_ps(va + 8), acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(da + 16), _mm256_loadu_ps(va + 16), acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(da + 24), _mm256_loadu_ps(va + 24), acc3);
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(db), _mm256_loadu_ps(vb), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(db + 8), _mm256_loadu_ps(vb + 8), acc1);
        acc2 = _mm256_fmadd_ps(_mm256_loadu_ps(db + 16), _mm256_loadu_ps(vb + 16), acc2);
        acc3 = _mm256_fmadd_ps(_mm256_loadu_ps(db + 24), _mm256_loadu_ps(vb + 24), acc3);
    }
    // Packed output can be stored straight from the registers. With any other stride the samples
    // must land apart, as for interleaved channels, and the gaps between them must stay untouched.
    if (stride == 1) {
        _mm256_storeu_ps(out, acc0);
        _mm256_storeu_ps(out + 8, acc1);
        _mm256_storeu_ps(out + 16, acc2);
        _mm256_storeu_ps(out + 24, acc3);
        return;
    }
    // Aligned stores need this 32-byte alignment.
    alignas(32) float tmp[32];
    _mm256_store_ps(tmp, acc0);
    _mm256_store_ps(tmp + 8, acc1);
    _mm256_store_ps(tmp + 16, acc2);
    _mm256_store_ps(tmp + 24, acc3);
    for (int j = 0; j < 32; ++j) out[j * stride] = tmp[j];
}

__attribute__((target("avx2,fma"))) void imdct_long_avx2(const float* in, const float* windowed, float* prev,
                                                         float* res) {
    // Five registers cover the 40 floats of a padded row. The last four lanes of z4 only gather
    // the padding, which the tables fill with zeros.
    __m256 z0 = _mm256_setzero_ps(), z1 = _mm256_setzero_ps(), z2 = _mm256_setzero_ps();
    __m256 z3 = _mm256_setzero_ps(), z4 = _mm256_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m256 x = _mm256_broadcast_ss(in + k);
        const float* row = windowed + k * kImdctRow;
        z0 = _mm256_fmadd_ps(_mm256_loadu_ps(row), x, z0);
        z1 = _mm256_fmadd_ps(_mm256_loadu_ps(row + 8), x, z1);
        z2 = _mm256_fmadd_ps(_mm256_loadu_ps(row + 16), x, z2);
        z3 = _mm256_fmadd_ps(_mm256_loadu_ps(row + 24), x, z3);
        z4 = _mm256_fmadd_ps(_mm256_loadu_ps(row + 32), x, z4);
    }
    // Sized 40, not 36, because the fifth store writes a full eight floats.
    alignas(32) float y[40];
    _mm256_store_ps(y, z0);
    _mm256_store_ps(y + 8, z1);
    _mm256_store_ps(y + 16, z2);
    _mm256_store_ps(y + 24, z3);
    _mm256_store_ps(y + 32, z4);
    // Both vector additions stay within the first 16 floats of prev and res. A third would touch
    // floats 16 to 23, past the 18 that belong to this subband, so the last two are added singly.
    _mm256_storeu_ps(res, _mm256_add_ps(z0, _mm256_loadu_ps(prev)));
    _mm256_storeu_ps(res + 8, _mm256_add_ps(z1, _mm256_loadu_ps(prev + 8)));
    res[16] = y[16] + prev[16];
    res[17] = y[17] + prev[17];
    // This must come last, since the sums above still need the old overlap. Outputs 18 to 35
    // replace it.
    for (int i = 0; i < 18; ++i) prev[i] = y[18 + i];
}

}  // namespace

const kernels kAvx2Kernels = {"avx2", dct32_avx2, synth_window_avx2, imdct_long_avx2};

}  // namespace engine::mpeg
#endif
