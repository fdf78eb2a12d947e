// Filters that decoded PCM passes through (the equalizer) and the chain that
// runs them in order.
#pragma once

#include <cstdint>

#include "platform/sync.h"

namespace engine {

struct audio_header;

// The audio data handed to filter::process.
struct audio_data {
    void* samples = nullptr;
    int len = 0;  // bytes
    int sample_rate = 0;
    int channels = 0;
    int sample_format = 0;
    int bytes_per_sample = 0;
};

// Control commands the chain sends.
constexpr int filter_ctrl_set_format = 0x10000100;
constexpr int filter_ctrl_removing = 0x20000200;
// Equalizer band controls: the argument is eq_band_arg.
constexpr int filter_ctrl_eq_set_band = 0x40001c00;
constexpr int filter_ctrl_eq_get_band = 0x40001c01;

struct eq_band_value {
    int32_t band;  // 0-9, -1 the preamplifier
    float gain;    // dB
};
struct eq_band_arg {
    int channel;
    eq_band_value* value;
};

class filter {
public:
    explicit filter(const char* name) : name_(name) {}
    virtual ~filter() = default;
    filter(const filter&) = delete;
    filter& operator=(const filter&) = delete;

    virtual int open() = 0;  // 1 on success
    virtual void close() = 0;
    // 1, 0, or -1 when the command is not handled.
    virtual int control(int cmd, void* arg) = 0;
    virtual audio_data* process(audio_data* data) = 0;
    const char* name() const { return name_; }

private:
    friend class filter_chain;
    const char* name_;
    filter* prev_ = nullptr;
    filter* next_ = nullptr;
};

// The one chain of the process: filters in order between the decoder and the
// decode buffer. process, add, remove and clear are serialised because the
// play thread decodes while the caller's thread switches the equalizer.
class filter_chain {
public:
    static filter_chain& instance();

    // Stores the formats and makes this the header's chain: 1, 0 without a header.
    int init(audio_header* sh, int rate, int channels, int format, int out_rate, int out_channels,
             int out_format, int out_burst, int out_buffer);
    // Looks the filter up by name, opens it, tells it the input format and
    // appends it; null when it cannot be opened.
    filter* add(const char* name);
    filter* find(const char* name);
    void remove(filter* f);
    void clear();
    // Runs every filter in order while data is left.
    audio_data* process(audio_data* data);

    struct format_info {
        int sample_rate = 0;
        int channels = 0;
        int sample_format = 0;
        int bytes_per_sample = 0;
    };
    format_info input() const { return in_; }

private:
    platform::CriticalSection lock_;
    filter* first_ = nullptr;
    filter* last_ = nullptr;
    format_info in_;
    format_info out_;
    int out_burst_ = 0;
    int out_buffer_ = 0;
};

}  // namespace engine
