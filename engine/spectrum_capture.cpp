/*
 * Keeps a sliding window of at most one second of PCM and turns the 512 samples at a requested
 * time into a waveform and magnitudes. configure has to succeed first, because feed and frame
 * refuse to work on an empty buffer_. feed appends at the back and frame discards from the front,
 * and both move clock_ along with start_ so that it stays the time of the first kept byte. lock_
 * guards all of this state across threads.
 */
#include "engine/spectrum_capture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace engine {

spectrum_capture::spectrum_capture() = default;

int spectrum_capture::configure(int channels, int rate, int bits) {
    platform::CritScope hold(&lock_);
    // Widening the first factor makes the whole product 64-bit. Stereo at 44100 Hz and 16 bits
    // gives 2 * 44100 * 16 / 8 = 176400 bytes. A zero factor returns before the previous setup is
    // touched.
    const int64_t bytes = static_cast<int64_t>(channels) * rate * bits / 8;
    if (bytes <= 0) return 0;
    try {
        buffer_.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        buffer_.clear();
        return 0;
    }
    bytes_per_sec_ = static_cast<int>(bytes);
    channels_ = channels;
    rate_ = rate;
    bits_ = bits;
    start_ = fill_ = 0;
    clock_ = 0;
    return 1;
}

void spectrum_capture::set_clock(double seconds) {
    platform::CritScope hold(&lock_);
    start_ = fill_ = 0;
    clock_ = seconds;
}

void spectrum_capture::empty() {
    platform::CritScope hold(&lock_);
    // An empty buffer_ is the mark of an unconfigured capture; the format fields keep their
    // values.
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = fill_ = 0;
}

int spectrum_capture::feed(const uint8_t* bytes, int n) {
    platform::CritScope hold(&lock_);
    if (buffer_.empty()) return 0;
    if (n <= 0) return 1;
    const int capacity = static_cast<int>(buffer_.size());
    if (n > capacity) {
        // With a capacity of 1000, fill_ 200 and n 1500, the clock passes over 700 bytes and only
        // the last 1000 of the input are kept.
        clock_ += static_cast<double>(fill_ + n - capacity) / bytes_per_sec_;
        bytes += n - capacity;
        n = capacity;
        start_ = fill_ = 0;
    }
    const int room = capacity - fill_;
    if (room < n) {
        // Since n is at most capacity here, drop cannot exceed fill_. With a capacity of 1000,
        // fill_ 900 and n 300, the oldest 200 bytes go.
        const int drop = n - room;
        start_ += drop;
        fill_ -= drop;
        clock_ += static_cast<double>(drop) / bytes_per_sec_;
    }
    // What is kept moves to the front only when the new bytes do not fit
    // behind it, not on every frame read.
    if (start_ + fill_ + n > capacity) {
        std::memmove(buffer_.data(), buffer_.data() + start_, static_cast<size_t>(fill_));
        start_ = 0;
    }
    std::memcpy(buffer_.data() + start_ + fill_, bytes, static_cast<size_t>(n));
    fill_ += n;
    return 1;
}

namespace {

// One sample as a 16-bit value, whatever the width the stream has.
int16_t sample_at(const uint8_t* p, int bits) {
    switch (bits) {
        // 8-bit PCM is unsigned around 128: 0 becomes -32768 and 255 becomes 32512. The wider
        // cases take the top two bytes of a little-endian sample.
        case 8: return static_cast<int16_t>((p[0] - 128) << 8);
        case 24: return static_cast<int16_t>(p[1] | (p[2] << 8));
        case 32: return static_cast<int16_t>(p[2] | (p[3] << 8));
        default: return static_cast<int16_t>(p[0] | (p[1] << 8));
    }
}

}  // namespace

int spectrum_capture::frame(spectrum_frame* f, double t) {
    platform::CritScope hold(&lock_);
    if (buffer_.empty() || !f) return 0;
    const int width = bits_ / 8;
    const int frame_bytes = channels_ * width;
    if (frame_bytes <= 0) return 0;
    // Worked out in floating point and bounded before it becomes an
    // integer: a time far from the clock must not overflow.
    double wanted = (t - clock_) * rate_ * channels_ * bits_ * 0.125;
    // The negated test also catches NaN. A time before clock_ uses the oldest kept bytes.
    if (!(wanted > 0.0)) wanted = 0.0;
    if (wanted > static_cast<double>(buffer_.size())) wanted = static_cast<double>(buffer_.size()) + frame_bytes;
    // Rounds down to a whole sample frame so that channels and sample bytes stay aligned. For
    // 16-bit stereo at 44100 Hz, 0.1 ms is 17.64 bytes, which becomes 17 and then 16.
    const int offset = static_cast<int>(wanted) / frame_bytes * frame_bytes;
    const int needed = spectrum_fft::points * frame_bytes;
    // Fewer than 512 samples lie at or after t. What precedes t is dropped anyway, and later feeds
    // can complete the window.
    if (fill_ - offset < needed) {
        if (offset < fill_) {
            start_ += offset;
            fill_ -= offset;
        } else {
            start_ = fill_ = 0;
        }
        clock_ = t;
        return 0;
    }
    const uint8_t* at = buffer_.data() + start_ + offset;
    if (channels_ <= 2) {
        int16_t pcm[2][spectrum_fft::points];
        for (int i = 0; i < spectrum_fft::points; ++i)
            for (int c = 0; c < channels_; ++c) pcm[c][i] = sample_at(at + i * frame_bytes + c * width, bits_);
        for (int c = 0; c < channels_; ++c) {
            fft_.magnitudes(pcm[c], f->magnitudes[c]);
            std::memcpy(f->samples[c], pcm[c], sizeof(f->samples[c]));
        }
    }
    // Only the bytes before t go; the window itself stays, so the next frame may overlap this one.
    start_ += offset;
    fill_ -= offset;
    clock_ = t;
    f->timestamp = static_cast<int64_t>(t * 10000000.0);
    return 1;
}

}  // namespace engine
