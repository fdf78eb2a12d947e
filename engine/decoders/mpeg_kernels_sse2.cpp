// The SSE2 kernels: every x86-64 processor runs them.
#if defined(__x86_64__)
#include <emmintrin.h>

#include "engine/decoders/mpeg_kernels.h"

namespace engine::mpeg {

namespace {

void synth_window_sse2(const float (*v)[64], int newest, const float* d, float* out, int stride) {
    // Eight vectors of four lanes hold the 32 sums.
    __m128 acc[8];
    for (auto& a : acc) a = _mm_setzero_ps();
    for (int p = 0; p < 8; ++p) {
        const float* va = v[(newest + 2 * p) & 15];
        const float* vb = v[(newest + 2 * p + 1) & 15] + 32;
        const float* da = d + 64 * p;
        const float* db = da + 32;
        for (int q = 0; q < 8; ++q) {
            // The aligned loads require v to start on a 16-byte boundary. Every row is 256 bytes
            // and the upper half begins 128 bytes in, so both halves then stay aligned. The window
            // is loaded unaligned and has no such rule.
            const __m128 a = _mm_mul_ps(_mm_loadu_ps(da + 4 * q), _mm_load_ps(va + 4 * q));
            const __m128 b = _mm_mul_ps(_mm_loadu_ps(db + 4 * q), _mm_load_ps(vb + 4 * q));
            acc[q] = _mm_add_ps(acc[q], _mm_add_ps(a, b));
        }
    }
    if (stride == 1) {
        for (int q = 0; q < 8; ++q) _mm_storeu_ps(out + 4 * q, acc[q]);
        return;
    }
    alignas(16) float tmp[32];
    for (int q = 0; q < 8; ++q) _mm_store_ps(tmp + 4 * q, acc[q]);
    for (int j = 0; j < 32; ++j) out[j * stride] = tmp[j];
}

void imdct_long_sse2(const float* in, const float* windowed, float* prev, float* res) {
    // Nine vectors of four are exactly the 36 used outputs, so the row's padding is never read.
    __m128 z[9];
    for (auto& a : z) a = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        const __m128 x = _mm_set1_ps(in[k]);
        const float* row = windowed + k * kImdctRow;
        for (int q = 0; q < 9; ++q) z[q] = _mm_add_ps(z[q], _mm_mul_ps(_mm_loadu_ps(row + 4 * q), x));
    }
    alignas(16) float y[36];
    for (int q = 0; q < 9; ++q) _mm_store_ps(y + 4 * q, z[q]);
    // Four vectors cover samples 0 to 15; the remaining two are added singly to stay within 18
    // floats.
    for (int q = 0; q < 4; ++q) _mm_storeu_ps(res + 4 * q, _mm_add_ps(_mm_load_ps(y + 4 * q), _mm_loadu_ps(prev + 4 * q)));
    res[16] = y[16] + prev[16];
    res[17] = y[17] + prev[17];
    for (int i = 0; i < 18; ++i) prev[i] = y[18 + i];
}

}  // namespace

// The DCT is the shared butterfly version, so this set reads the factors and ignores the matrix.
const kernels kSse2Kernels = {"sse2", dct32_butterflies, synth_window_sse2, imdct_long_sse2};

}  // namespace engine::mpeg
#endif
