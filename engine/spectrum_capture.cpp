#include "engine/spectrum_capture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace engine {

spectrum_capture::spectrum_capture() = default;

int spectrum_capture::configure(int channels, int rate, int bits) {
    platform::CritScope hold(&lock_);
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
    fill_ = 0;
    clock_ = 0;
    return 1;
}

void spectrum_capture::set_clock(double seconds) {
    platform::CritScope hold(&lock_);
    fill_ = 0;
    clock_ = seconds;
}

void spectrum_capture::empty() {
    platform::CritScope hold(&lock_);
    buffer_.clear();
    buffer_.shrink_to_fit();
    fill_ = 0;
}

int spectrum_capture::feed(const uint8_t* bytes, int n) {
    platform::CritScope hold(&lock_);
    if (buffer_.empty()) return 0;
    if (n <= 0) return 1;
    const int capacity = static_cast<int>(buffer_.size());
    if (n > capacity) {
        clock_ += static_cast<double>(fill_ + n - capacity) / bytes_per_sec_;
        bytes += n - capacity;
        n = capacity;
        fill_ = 0;
    }
    const int room = capacity - fill_;
    if (room < n) {
        const int drop = n - room;
        std::memmove(buffer_.data(), buffer_.data() + drop, static_cast<size_t>(fill_ - drop));
        fill_ -= drop;
        clock_ += static_cast<double>(drop) / bytes_per_sec_;
    }
    std::memcpy(buffer_.data() + fill_, bytes, static_cast<size_t>(n));
    fill_ += n;
    return 1;
}

int spectrum_capture::frame(spectrum_frame* f, double t) {
    (void)f; (void)t;
    platform::CritScope hold(&lock_);
    return 0;
}

}  // namespace engine
