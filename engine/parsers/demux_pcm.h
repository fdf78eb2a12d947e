// The CD audio parser (type 20): presents a CD track as 44100 Hz, 2-channel,
// 16-bit PCM in packets of one second. It takes any url that begins with "cd".
#pragma once

#include "engine/demuxer.h"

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
};

}  // namespace engine
