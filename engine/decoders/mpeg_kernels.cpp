/*
 * Holds the portable kernels and picks the set a decoder runs. The choice takes a forced name from
 * the environment first and otherwise asks the processor, and a set comes back whole, so its three
 * functions are used together. The vector sets are reached only through their kernels tables.
 */
#include "engine/decoders/mpeg_kernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::mpeg {

namespace {

// Unnormalised 32-point DCT-II, X[k] = sum x[n] cos(pi (2n + 1) k / 64), by
// the even/odd split at every level.
template <int N>
inline void dct(const float* x, float* out, const float* factors) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        float a[N / 2], b[N / 2], ea[N / 2], eb[N / 2];
        for (int n = 0; n < N / 2; ++n) {
            a[n] = x[n] + x[N - 1 - n];
            // The sums feed the even outputs and the scaled differences the odd ones. Each level
            // uses N / 2 factors and passes on the rest, so the array must run 16, 8, 4, 2, 1.
            b[n] = (x[n] - x[N - 1 - n]) * factors[n];
        }
        dct<N / 2>(a, ea, factors + N / 2);
        dct<N / 2>(b, eb, factors + N / 2);
        for (int k = 0; k < N / 2 - 1; ++k) {
            out[2 * k] = ea[k];
            out[2 * k + 1] = eb[k] + eb[k + 1];
        }
        out[N - 2] = ea[N / 2 - 1];
        // The last odd output has no right neighbour to add, because that term, cos(pi (2n + 1) /
        // 2), is zero.
        out[N - 1] = eb[N / 2 - 1];
    }
}

void synth_window_plain(const float (*v)[64], int newest, const float* d, float* out, int stride) {
    float acc[32] = {};
    for (int p = 0; p < 8; ++p) {
        // The mask wraps the ring: with newest 15 and p 1, va is vector 17 & 15 = 1 and vb the
        // upper half of vector 2.
        const float* va = v[(newest + 2 * p) & 15];
        const float* vb = v[(newest + 2 * p + 1) & 15] + 32;
        const float* da = d + 64 * p;
        const float* db = da + 32;
        for (int j = 0; j < 32; ++j) acc[j] += da[j] * va[j] + db[j] * vb[j];
    }
    for (int j = 0; j < 32; ++j) out[j * stride] = acc[j];
}

void imdct_long_plain(const float* in, const float* windowed, float* prev, float* res) {
    float z[36] = {};
    for (int k = 0; k < 18; ++k) {
        const float x = in[k];
        // Most high lines are zero; their rows cost nothing.
        if (x == 0.0f) continue;
        const float* row = windowed + k * kImdctRow;
        for (int n = 0; n < 36; ++n) z[n] += row[n] * x;
    }
    for (int i = 0; i < 18; ++i) {
        // The old overlap must be read before the next line replaces it.
        res[i] = z[i] + prev[i];
        prev[i] = z[18 + i];
    }
}

#if defined(__x86_64__)
bool runs_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

const kernels& fastest() {
#if defined(__x86_64__)
    return runs_avx2() ? kAvx2Kernels : kSse2Kernels;
#else
    return kPlainKernels;
#endif
}

}  // namespace

void dct32_butterflies(const float* in, float* out, const float* factors, const float*) {
    dct<32>(in, out, factors);
}

const kernels kPlainKernels = {"plain", dct32_butterflies, synth_window_plain, imdct_long_plain};

const kernels* kernels_named(const char* name) {
    if (std::strcmp(name, "plain") == 0) return &kPlainKernels;
#if defined(__x86_64__)
    if (std::strcmp(name, "sse2") == 0) return &kSse2Kernels;
    // Null here lets the caller fall back instead of running instructions the processor lacks.
    if (std::strcmp(name, "avx2") == 0) return runs_avx2() ? &kAvx2Kernels : nullptr;
#endif
    return nullptr;
}

const kernels& choose_kernels() {
    const char* forced = std::getenv("ORVO_MPEG_KERNELS");
    // An unset and an empty variable both mean no preference, so neither prints the message below.
    if (!forced || !*forced) return fastest();
    if (const kernels* k = kernels_named(forced)) return *k;
    const kernels& f = fastest();
    std::fprintf(stderr, "orvo: ORVO_MPEG_KERNELS=%s cannot run here; using %s\n", forced, f.name);
    return f;
}

}  // namespace engine::mpeg
