// The header of a RIFF/WAVE file: finds its format and data chunks and says
// whether the samples are PCM the engine plays (8, 16 or 24 bit, mono or
// stereo, plain or in the extensible format record).
#pragma once

#include <cstdint>

namespace engine {

class stream;

struct riff_wave {
    uint16_t channels = 0;
    uint32_t sample_rate = 0;
    uint16_t bits_per_sample = 0;  // per sample as stored: 8, 16 or 24
    uint16_t block_align = 0;      // bytes of one sample frame
    int64_t data_start = 0;        // first sample byte
    int64_t data_end = 0;          // behind the last whole frame
    int bytes_per_second() const { return static_cast<int>(sample_rate) * block_align; }
};

enum class riff_wave_result {
    not_wave,    // no RIFF/WAVE header: another parser may take it
    refused,     // a WAVE file whose coding or layout the engine does not play
    pcm,         // PCM the engine plays; the record is filled
};

// Reads the header from the stream's start. The stream is left somewhere in
// the header; the caller seeks to the data.
riff_wave_result read_riff_wave(stream* s, riff_wave* out);

}  // namespace engine
