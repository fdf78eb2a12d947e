// The frame decoder's innermost loops (the polyphase synthesis's 32-point DCT
// and windowing, the long-block IMDCT with windowing and overlap-add) in a
// portable version and in SSE2 and AVX2 versions; each decoder picks one set
// when it is made.
#pragma once

namespace engine::mpeg {

// Width of one row of the windowed IMDCT matrix: 36 outputs, padded so that
// every vector width divides it.
constexpr int kImdctRow = 40;

struct kernels {
    const char* name;
    // Unnormalised 32-point DCT-II, out[k] = sum in[n] cos(pi (2n + 1) k / 64),
    // from either the butterfly factors (1 / (2 cos), by level) or the full
    // matrix ([n][k]), whichever the set's way of computing wants.
    void (*dct32)(const float* in, float* out, const float* factors, const float* matrix);
    // The 32 samples of one synthesis step, out[j * stride]: the window d
    // (512 coefficients) over the ring v of 16 vectors of 64, the newest at
    // index newest.
    void (*synth_window)(const float (*v)[64], int newest, const float* d, float* out, int stride);
    // One subband's long block: the 18 lines in, through the IMDCT whose
    // rows (kImdctRow floats, 36 used) already carry the block's window;
    // res gets the first half plus the overlap kept in prev, and prev gets
    // the second half for the next granule.
    void (*imdct_long)(const float* in, const float* windowed, float* prev, float* res);
};

// The kernel set named by the environment variable ORVO_MPEG_KERNELS
// ("plain", "sse2" or "avx2"), or without it the fastest the processor runs.
// A name the processor cannot run falls back to that fastest set.
const kernels& choose_kernels();

// The set of that name when this processor runs it, else null.
const kernels* kernels_named(const char* name);

// The DCT by even/odd butterflies, shared by the sets that do not multiply
// out the matrix.
void dct32_butterflies(const float* in, float* out, const float* factors, const float* matrix);

// The portable set, also the reference the vector sets are tested against.
extern const kernels kPlainKernels;
#if defined(__x86_64__)
extern const kernels kSse2Kernels;
extern const kernels kAvx2Kernels;
#endif

}  // namespace engine::mpeg
