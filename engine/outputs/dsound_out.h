// The output "direct_sound": plays through the PulseAudio server with a
// one-second buffer and a volume in hundredths of a decibel.
#pragma once

#include "engine/audio_out.h"
#include "platform/audio/pulse_stream.h"

namespace engine {

class dsound_out : public audio_out {
public:
    dsound_out();
    ~dsound_out() override;

    int control(int cmd, void* arg) override;
    int init(int rate, int channels, int format, int flags, const cancel_token& token) override;
    void uninit(bool immediate) override;
    void reset() override;
    int get_space() override;
    int play(const void* data, int len, int flags) override;
    float get_delay() override;
    void pause() override;
    void resume() override;
    bool lost() override;

    // Attenuation in hundredths of a decibel (0 loudest, -10000 silent) for
    // a volume of 0 to 100, and back.
    static long volume_to_attenuation(float volume);
    static float attenuation_to_volume(long attenuation);

private:
    platform::PulseStream stream_;
    long attenuation_ = 0;
    int block_align_ = 0;
};

}  // namespace engine
