#include "engine/parsers/riff_wave.h"

#include <cstring>

#include "engine/stream.h"

namespace engine {

namespace {

constexpr uint16_t tag_pcm = 0x0001;
constexpr uint16_t tag_extensible = 0xFFFE;
// The sub-format GUID's bytes after its first two (which hold the format tag).
constexpr uint8_t guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Junk, list and fact chunks may stand before the data; a file with more
// than this many is not worth looking through.
constexpr int max_chunks = 64;
constexpr uint32_t max_rate = 384000;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// The format record: true when it is PCM of a layout the engine plays.
bool read_format(stream* s, uint32_t size, riff_wave* out) {
    uint8_t fmt[40] = {};
    if (size < 16) return false;
    const int want = static_cast<int>(size < sizeof fmt ? size : sizeof fmt);
    if (s->read(fmt, want) != want) return false;
    uint16_t tag = le16(fmt);
    if (tag == tag_extensible) {
        // cbSize 22: valid bits, channel mask, then the sub-format GUID.
        if (want < 40 || le16(fmt + 16) < 22 || std::memcmp(fmt + 26, guid_tail, sizeof guid_tail) != 0) return false;
        tag = le16(fmt + 24);
    }
    out->channels = le16(fmt + 2);
    out->sample_rate = le32(fmt + 4);
    out->block_align = le16(fmt + 12);
    out->bits_per_sample = le16(fmt + 14);
    const uint16_t bits = out->bits_per_sample;
    return tag == tag_pcm && (bits == 8 || bits == 16 || bits == 24) && (out->channels == 1 || out->channels == 2) &&
           out->sample_rate > 0 && out->sample_rate <= max_rate && out->block_align == out->channels * bits / 8 &&
           (size <= static_cast<uint32_t>(want) || s->skip(size - want) == 1);
}

}  // namespace

riff_wave_result read_riff_wave(stream* s, riff_wave* out) {
    if (!s || !out || s->seek(s->start_position()) != 1) return riff_wave_result::not_wave;
    uint8_t riff[12];
    if (s->read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return riff_wave_result::not_wave;
    bool have_format = false;
    for (int chunk = 0; chunk < max_chunks; ++chunk) {
        uint8_t head[8];
        if (s->read(head, 8) != 8) return riff_wave_result::refused;
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (!read_format(s, size, out)) return riff_wave_result::refused;
            have_format = true;
            if (size & 1) s->skip(1);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!have_format) return riff_wave_result::refused;
            out->data_start = s->tell();
            int64_t end = out->data_start + size;
            // Writers that stream leave the size 0 or at its largest: the
            // samples then run to the end of the file.
            const int64_t file_end = s->end_position();
            if (file_end > out->data_start && (size == 0 || size == 0xFFFFFFFFu || end > file_end)) end = file_end;
            end -= (end - out->data_start) % out->block_align;
            if (end <= out->data_start) return riff_wave_result::refused;
            out->data_end = end;
            return riff_wave_result::pcm;
        } else if (s->skip(static_cast<int64_t>(size) + (size & 1)) != 1) {
            return riff_wave_result::refused;
        }
    }
    return riff_wave_result::refused;
}

}  // namespace engine
