/*
 * Turns a requested sample format number into a device layout and a byte rate. Callers normalize
 * first, since device_format refuses unknown numbers instead of replacing them.
 */
#include "engine/outputs/output_format.h"

namespace engine::detail {

int normalize_sample_format(int format) {
    switch (format) {
        case 1:
        case 9:
        case 17:
        case 256: return format;
        default: return 9;
    }
}

// Format 1 gives 8 bits, 9 gives 8 + 8 = 16, and 17 gives 16 + 8 = 24.
int sample_format_bits(int format) { return (format & 0x38) + 8; }

bool device_format(int rate, int channels, int format, platform::PcmFormat* out) {
    if (rate <= 0 || channels <= 0 || channels > 8) return false;
    out->rate = static_cast<uint32_t>(rate);
    out->channels = static_cast<uint32_t>(channels);
    switch (format) {
        case 1: out->sample = platform::SampleFormat::U8; return true;
        case 9: out->sample = platform::SampleFormat::S16LE; return true;
        case 17: out->sample = platform::SampleFormat::S24LE3; return true;
        default: return false;
    }
}

void fill_output_format(output_format* f, int rate, int channels, int format) {
    f->sample_rate = rate;
    f->channels = channels;
    f->sample_format = format;
    // From the real sample width, so that 24-bit sound reports its delay right.
    f->bytes_per_sec = rate * channels * sample_format_bits(format) / 8;
    // Zeroed here; an output with its own buffer size must set it after this call.
    f->burst_size = 0;
    f->buffer_size = 0;
}

}  // namespace engine::detail
