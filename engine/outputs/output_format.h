// What both outputs make of the sample format the player asks for.
#pragma once

#include "engine/audio_out.h"
#include "platform/audio/pcm_format.h"

namespace engine::detail {

// Formats 1, 9, 17 and 256 (AC-3 pass-through) are known; any other is 9,
// signed 16-bit little-endian.
int normalize_sample_format(int format);
// Bits per sample of a sample format: (format & 0x38) + 8.
int sample_format_bits(int format);
// The device layout for a normalized format; false for AC-3 pass-through,
// which no Linux device here takes.
bool device_format(int rate, int channels, int format, platform::PcmFormat* out);
// Fills the output format record (rate, channels, format, bytes per second).
void fill_output_format(output_format* f, int rate, int channels, int format);

}  // namespace engine::detail
