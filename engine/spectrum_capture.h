// Keeps the last second of PCM handed to the output and computes the
// spectrum and waveform of what is heard at a given time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/player.h"
#include "engine/spectrum_fft.h"
#include "platform/sync.h"

namespace engine {

class spectrum_capture {
public:
    spectrum_capture();
    // Allocates one second of PCM for this format; fill and clock 0. 1, or 0
    // when the buffer cannot be allocated.
    int configure(int channels, int rate, int bits);
    // Drops the buffered bytes; the clock becomes `seconds`.
    void set_clock(double seconds);
    // Frees the buffer; frames are refused until the next configure.
    void empty();
    // Appends PCM, dropping the oldest bytes when full. 1 when a buffer exists.
    int feed(const uint8_t* bytes, int n);
    // The frame for time t: 1 when one was produced.
    int frame(spectrum_frame* f, double t);

private:
    platform::CriticalSection lock_;
    const spectrum_fft fft_;
    double clock_ = 0;
    std::vector<uint8_t> buffer_;
    int bytes_per_sec_ = 0;
    // The kept bytes: fill_ of them from start_ on, the first heard at clock_.
    int start_ = 0;
    int fill_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    int bits_ = 0;
};

}  // namespace engine
