// The AAC decoder (id 5): hands ADTS/ADIF bytes from the queue, or packets
// described by setup bytes, to the platform's FAAD2 and returns 16-bit PCM of
// at most two channels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio_decoder.h"

namespace platform::codec {
class FaadDecoder;
}

namespace engine {

class decoder_aac : public audio_decoder {
public:
    static constexpr int decoder_id = 5;
    static constexpr int max_channels = 2;
    decoder_aac();
    ~decoder_aac() override;

    int preinit(audio_header* sh) override;
    int init(const cancel_token& token) override;
    void uninit() override;
    int decode(uint8_t* buf, int min, int max) override;

private:
    // Tops the input buffer up from the queue.
    void fill_input();
    // Drops n bytes from the front of the input buffer.
    void drop_input(int n);
    // Drops input up to the next ADTS sync or ADIF marker; false when none
    // is in the buffer (all but the last bytes are then dropped).
    bool skip_to_sync(int from);
    // Decodes one frame into pending_; false when nothing came.
    bool decode_frame();

    std::unique_ptr<platform::codec::FaadDecoder> faad_;
    bool packets_ = false;          // setup bytes given: one packet per frame
    std::vector<uint8_t> pending_;  // decoded bytes that did not fit yet
    size_t pending_at_ = 0;
};

}  // namespace engine
