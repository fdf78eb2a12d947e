// The codec identifiers a parser gives its audio stream (audio_header::codec_id)
// and a decoder or codec answers to, and the four-character format words they
// carry. Parsers and decoders meet here, so neither includes the other.
#pragma once

#include <cstdint>

namespace engine {

inline constexpr int codec_ra_144 = 0x13000;     // RealAudio 14.4 ("lpcJ")
inline constexpr int codec_ra_288 = 0x13001;     // RealAudio 28.8
inline constexpr int codec_layer12 = 0x15000;    // MPEG audio layers 1 and 2
inline constexpr int codec_layer3 = 0x15001;     // MPEG audio layer 3
inline constexpr int codec_aac = 0x15002;
inline constexpr int codec_wma1 = 0x15008;       // format tag 0x160
inline constexpr int codec_wma2 = 0x15009;       // format tag 0x161
inline constexpr int codec_cook = 0x15017;       // Cook, ATRAC3 and Sipro in RealMedia
inline constexpr int codec_ape = 0x1501B;        // Monkey's Audio
inline constexpr int codec_vorbis = 0x16000;

// A four-character code as the engine's format words hold it (first
// character in the low byte).
constexpr uint32_t fourcc(const char (&c)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24;
}

}  // namespace engine
