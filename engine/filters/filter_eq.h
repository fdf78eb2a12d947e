// The equalizer filter ("equalizer"): a 10-band graphic equalizer with a
// preamplifier over the decoded 16-bit PCM, set and read by band controls.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/filter.h"
#include "engine/filters/equalizer_dsp.h"

namespace engine {

class filter_eq : public filter {
public:
    static constexpr int max_instances = 2;
    static constexpr int work_buffer_bytes = 176400;
    static constexpr float min_db = -12.0f;
    static constexpr float max_db = 12.0f;

    filter_eq();
    ~filter_eq() override;

    // Takes a free equalizer instance; every open starts at 0 dB throughout.
    int open() override;
    void close() override;
    int control(int cmd, void* arg) override;
    audio_data* process(audio_data* data) override;

private:
    void apply_gains();

    int instance_ = -1;
    std::vector<int16_t> work_;
    // Held by process and by the band controls, which come from another thread.
    std::mutex lock_;
    float preamp_db_ = 0.0f;
    float band_db_[equalizer_dsp::bands][equalizer_dsp::channels] = {};
};

}  // namespace engine
