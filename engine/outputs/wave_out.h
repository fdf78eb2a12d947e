// The output "wave_out": plays through an ALSA device ("default" unless a
// device follows the output's name, as in "wave_out:null"), at most sixteen
// blocks of 4608 bytes ahead, with a linear volume.
#pragma once

#include "engine/audio_out.h"
#include "platform/audio/alsa_pcm.h"

namespace engine {

class wave_out : public audio_out {
public:
    static constexpr int block_bytes = 4608;
    static constexpr int block_count = 16;
    static constexpr int ahead_bytes = block_bytes * block_count;  // 73728

    wave_out();
    ~wave_out() override;

    int control(int cmd, void* arg) override;
    int init(int rate, int channels, int format, int flags, const cancel_token& token) override;
    void uninit(bool immediate) override;
    void reset() override;
    int get_space() override;
    int play(const void* data, int len, int flags) override;
    float get_delay() override;
    void pause() override;
    void resume() override;

private:
    void apply_volume();

    platform::AlsaPcm pcm_;
    // The device volume words: left in the low 16 bits, right in the high.
    uint32_t volume_word_ = 0xFFFFFFFFu;
};

}  // namespace engine
