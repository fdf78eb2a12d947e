// The Vorbis decoder: feeds the Ogg parser's packets to libvorbis and writes
// 16-bit samples with the file's replay gain applied.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio_decoder.h"

namespace engine {

class decoder_ogg : public audio_decoder {
public:
    static constexpr int decoder_id = 6;
    decoder_ogg();
    ~decoder_ogg() override;

    int preinit(audio_header* sh) override;
    int init(const cancel_token& token) override;
    void uninit() override;
    int decode(uint8_t* buf, int min, int max) override;

    float scale() const { return scale_; }

private:
    struct vorbis_state;
    std::unique_ptr<vorbis_state> vorbis_;
    float scale_ = 1.0f;
    // Audio packets are numbered on from the three header packets.
    static constexpr int64_t first_audio_packetno = 3;
    int64_t next_packetno_ = first_audio_packetno;
};

namespace detail {
// The replay-gain scale the comments ask for: album gain before track gain,
// limited so that scale × peak stays within 1, and at most 15.
float ogg_replay_gain_scale(const std::vector<std::string>& comments);
}  // namespace detail

}  // namespace engine
