// TimedLevel: the record a visualisation effect draws from, the levels and the
// waveform of the sound heard at one moment.
#pragma once

#include <cstdint>

namespace platform {

constexpr int SA_BUFFER_SIZE = 1024;
constexpr int MAX_CHANNELS = 2;

struct TimedLevel {
    uint8_t frequency[MAX_CHANNELS][SA_BUFFER_SIZE];  // 0-255 per band
    uint8_t waveform[MAX_CHANNELS][SA_BUFFER_SIZE];   // 0-255, silence in the middle
    int32_t state;
    int64_t timeStamp;  // 100-ns units
};

}  // namespace platform
