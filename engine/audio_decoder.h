// The abstract decoder: turns the packets of an audio stream header's queue
// into 16-bit PCM in the play loop's decode buffer.
#pragma once

#include <cstdint>

#include "engine/cancel_token.h"

namespace engine {

struct audio_header;

class audio_decoder {
public:
    explicit audio_decoder(int id) : id_(id) {}
    virtual ~audio_decoder() = default;
    audio_decoder(const audio_decoder&) = delete;
    audio_decoder& operator=(const audio_decoder&) = delete;

    // Accepts the header (1) and sets its buffer sizes, or declines (0).
    // An accepting decoder keeps the header.
    virtual int preinit(audio_header* sh) = 0;
    // Allocates what decoding needs: 1, or 0 on failure.
    virtual int init(const cancel_token& token) = 0;
    virtual void uninit() = 0;
    // Decodes into buf at least `min` bytes when it can and never more than
    // `max`; the count produced, 0 or less when nothing came.
    virtual int decode(uint8_t* buf, int min, int max) = 0;
    virtual int control(int cmd, void* arg) { (void)cmd; (void)arg; return 0; }
    int id() const { return id_; }

protected:
    audio_header* sh_ = nullptr;

private:
    int id_;
};

}  // namespace engine
