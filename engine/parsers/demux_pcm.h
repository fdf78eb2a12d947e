// The PCM parser (type 20): presents a CD track (any url that begins with
// "cd") as 44100 Hz, 2-channel, 16-bit PCM, and a RIFF/WAVE file of PCM
// samples (8, 16 or 24 bit, mono or stereo) as it is stored, in packets of
// about one second. A WAVE file of any other coding is refused.
#pragma once

#include "engine/demuxer.h"
#include "engine/parsers/riff_wave.h"

namespace engine {

class demux_pcm : public demuxer {
public:
    static constexpr int type_number = 20;
    static constexpr int sample_rate = 44100;
    static constexpr int channels = 2;
    static constexpr int bytes_per_sample = 2;
    static constexpr int frame_bytes = channels * bytes_per_sample;
    static constexpr int bytes_per_second = sample_rate * frame_bytes;  // 176400

    demux_pcm() : demuxer(type_number) {}

    int probe(demux_context* ctx, const cancel_token& token) override;
    int fill_buffer(demux_stream* ds) override;
    demux_context* open(const cancel_token& token) override;
    void close() override;
    int seek(float seconds, float delay, int flags) override;
    int control(int cmd, void* result) override;
    double get_length() override;

private:
    int in_bytes_per_second() const { return wave_.bytes_per_second(); }

    bool is_cd_ = false;
    riff_wave wave_;  // the layout of what is open (a CD track's too)
};

}  // namespace engine
