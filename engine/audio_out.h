// The abstract output device: takes 16-bit PCM from the play loop and plays
// it, reporting how much it can take (space) and how much is queued (delay).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/cancel_token.h"

namespace engine {

struct output_format {
    int sample_rate = 0;
    int channels = 0;
    int sample_format = 0;
    int bytes_per_sec = 0;
    int burst_size = 0;
    int buffer_size = 0;  // the reserve
};

// Control commands; both take float[2] (left, right) from 0 to 100.
constexpr int aout_ctrl_get_volume = 4;
constexpr int aout_ctrl_set_volume = 5;
constexpr int aout_ctrl_unknown = -1;  // the answer to other commands

class audio_out {
public:
    explicit audio_out(const char* name) : name_(name) {}
    virtual ~audio_out() = default;
    audio_out(const audio_out&) = delete;
    audio_out& operator=(const audio_out&) = delete;

    virtual int control(int cmd, void* arg) = 0;
    // 1 when the device is ready for this format, else 0.
    virtual int init(int rate, int channels, int format, int flags, const cancel_token& token) = 0;
    // immediate: drop what is queued instead of letting it play out.
    virtual void uninit(bool immediate) = 0;
    virtual void reset() = 0;
    // Bytes that play() would take now.
    virtual int get_space() = 0;
    // Bytes taken, fewer than offered when the device is full. A paused
    // device starts again on the next play.
    virtual int play(const void* data, int len, int flags) = 0;
    // Seconds of sound queued and not yet heard.
    virtual float get_delay() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // True once the device has gone away during play (a sound server that
    // quit): it will take nothing more, and the player gives up on it.
    virtual bool lost() { return false; }
    const char* info() const { return name_; }
    const output_format& format() const { return format_; }

    // The device of the system's sound layer that the next init opens: what
    // follows the output's name after a ':' in the player's device name
    // ("wave_out:null"); empty for the default device.
    void set_device_name(std::string device) { device_ = std::move(device); }
    const std::string& device_name() const { return device_; }

protected:
    output_format format_;

private:
    const char* name_;
    std::string device_;
};

}  // namespace engine
