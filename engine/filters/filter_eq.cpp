/*
 * Equalizes 16-bit PCM in place: process runs the samples through an equalizer_dsp into a work
 * buffer and copies the result back over the input. The dsp lives in a process-wide table of two
 * slots; open claims one and close gives it back, and until a slot is held process hands audio
 * through untouched. Gains are kept here in decibels, and control passes the full set on to the
 * dsp after each change. Where both mutexes are needed, lock_ is taken before slots_lock, an order
 * that new code must keep to avoid a deadlock.
 */
#include "engine/filters/filter_eq.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/demuxer.h"
#include "engine/registry.h"

namespace engine {

namespace {

// The process-wide equalizer instances; the engine uses one at a time.
struct dsp_slot {
    bool in_use = false;
    std::unique_ptr<equalizer_dsp> dsp;
};
// A function-local static is built on first call, so it does not depend on the initialization
// order of other source files.
std::mutex& slots_lock() {
    static std::mutex m;
    return m;
}
std::array<dsp_slot, filter_eq::max_instances>& slots() {
    static std::array<dsp_slot, filter_eq::max_instances> s;
    return s;
}

}  // namespace

filter_eq::filter_eq() : filter("equalizer") {}

filter_eq::~filter_eq() { close(); }

int filter_eq::open() {
    std::lock_guard<std::mutex> hold(lock_);
    // A repeated open keeps the slot and dsp it already has, but still clears the work buffer and
    // resets the gains below.
    if (instance_ < 0) {
        std::lock_guard<std::mutex> slots_hold(slots_lock());
        for (int i = 0; i < max_instances; ++i) {
            if (!slots()[static_cast<size_t>(i)].in_use) {
                instance_ = i;
                break;
            }
        }
        if (instance_ < 0) return 0;
        dsp_slot& slot = slots()[static_cast<size_t>(instance_)];
        slot.in_use = true;
        slot.dsp = std::make_unique<equalizer_dsp>();
    }
    work_.assign(work_buffer_bytes / 2, 0);
    preamp_db_ = 0.0f;
    for (auto& band : band_db_) band[0] = band[1] = 0.0f;
    apply_gains();
    return 1;
}

void filter_eq::close() {
    std::lock_guard<std::mutex> hold(lock_);
    if (instance_ >= 0) {
        std::lock_guard<std::mutex> slots_hold(slots_lock());
        dsp_slot& slot = slots()[static_cast<size_t>(instance_)];
        slot.in_use = false;
        slot.dsp.reset();
        instance_ = -1;
    }
    work_.clear();
    work_.shrink_to_fit();
}

// Expects the caller to hold lock_; taking it here would deadlock, since std::mutex is not
// recursive.
void filter_eq::apply_gains() {
    if (instance_ < 0) return;
    equalizer_dsp* dsp = slots()[static_cast<size_t>(instance_)].dsp.get();
    dsp->set_preamp(preamp_db_);
    for (int b = 0; b < equalizer_dsp::bands; ++b)
        for (int c = 0; c < equalizer_dsp::channels; ++c) dsp->set_band(b, c, band_db_[b][c]);
}

int filter_eq::control(int cmd, void* arg) {
    switch (cmd) {
    case filter_ctrl_eq_set_band: {
        auto* a = static_cast<eq_band_arg*>(arg);
        if (!a || !a->value) return 0;
        const int band = a->value->band;
        // Band -1 addresses the preamplifier and 0 to 9 the bands; the channel is checked only for
        // the latter.
        if (band < -1 || band > 9) return 0;
        // Out-of-range gains are limited rather than refused: 15 dB is stored as 12, and a later
        // read returns 12.
        const float db = std::clamp(a->value->gain, min_db, max_db);
        std::lock_guard<std::mutex> hold(lock_);
        if (band == -1) {
            preamp_db_ = db;
        } else {
            if (a->channel < 0 || a->channel >= equalizer_dsp::channels) return 0;
            band_db_[band][a->channel] = db;
        }
        apply_gains();
        return 1;
    }
    case filter_ctrl_eq_get_band: {
        auto* a = static_cast<eq_band_arg*>(arg);
        if (!a || !a->value) return 0;
        const int band = a->value->band;
        std::lock_guard<std::mutex> hold(lock_);
        if (band == -1) {
            a->value->gain = preamp_db_;
        } else if (band >= 0 && band <= 9 && a->channel >= 0 && a->channel < equalizer_dsp::channels) {
            a->value->gain = band_db_[band][a->channel];
        } else {
            return 0;
        }
        return 1;
    }
    case filter_ctrl_set_format:
        return 1;
    case 0x20000300:
        return 0;
    default:
        return -1;
    }
}

audio_data* filter_eq::process(audio_data* data) {
    if (!data || data->len <= 0 || data->bytes_per_sample != 2 || data->sample_format != sample_format_s16le ||
        data->channels <= 0)
        return data;
    std::lock_guard<std::mutex> hold(lock_);
    if (instance_ < 0 || work_.empty()) return data;
    equalizer_dsp* dsp = slots()[static_cast<size_t>(instance_)].dsp.get();
    // Through the work buffer in whole frames, so any length fits.
    const int frame = 2 * data->channels;
    // Rounded down to whole frames so that channels stay aligned between chunks: stereo has 4-byte
    // frames, giving 176400 bytes or 44100 frames.
    const int chunk = static_cast<int>(work_.size() * 2) / frame * frame;
    auto* samples = static_cast<int16_t*>(data->samples);
    // A trailing partial frame stays unfiltered: 10 bytes of stereo give a total of 8.
    const int total = data->len / frame * frame;
    for (int done = 0; done < total; done += chunk) {
        const int n = std::min(chunk, total - done);
        int16_t* at = samples + done / 2;
        if (dsp->process(at, work_.data(), n, data->sample_rate, data->channels) == n)
            std::memcpy(at, work_.data(), static_cast<size_t>(n));
    }
    return data;
}

ORVO_REGISTER_COMPONENT(filter, filter_eq);

}  // namespace engine
