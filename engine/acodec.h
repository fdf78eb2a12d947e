// The codec interface behind the internal decoder: one registered object per
// codec id (Cook, RealAudio 28.8).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

// What a codec is told about the stream; one per open decoder.
struct codec_context {
    int channels = 0;
    int sample_rate = 0;
    int bit_rate = 0;  // bits per second
    int block_align = 0;
    int bits_per_sample = 0;
    uint32_t format = 0;
    int codec_id = 0;
    std::vector<uint8_t> extra;
    std::shared_ptr<void> priv;  // the codec's own state
};

class acodec {
public:
    explicit acodec(int codec_id) : codec_id_(codec_id) {}
    virtual ~acodec() = default;
    acodec(const acodec&) = delete;
    acodec& operator=(const acodec&) = delete;

    // 1 on success.
    virtual int init(codec_context* ctx) = 0;
    virtual void close(codec_context* ctx) = 0;
    // Decodes from data into out (*out_bytes: room in, bytes produced out);
    // the bytes of input consumed, negative on error.
    virtual int decode(codec_context* ctx, uint8_t* out, int* out_bytes, const uint8_t* data, int length) = 0;
    int codec_id() const { return codec_id_; }

private:
    int codec_id_;
};

}  // namespace engine
