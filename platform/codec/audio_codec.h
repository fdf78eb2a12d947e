// A block decoder for compressed audio in place of the system's media
// objects: whole blocks go in (ProcessInput), interleaved 16-bit PCM comes out
// (ProcessOutput), and output that does not fit waits for the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::codec {

enum class AudioCodecKind { WmaV1, WmaV2, Cook, Atrac3, Sipr, Ra288 };

// What the container says about the stream.
struct AudioCodecFormat {
    int channels = 0;
    int sample_rate = 0;
    int bit_rate = 0;  // bits per second
    int block_align = 0;
    int bits_per_sample = 0;
    std::vector<uint8_t> extra;  // codec-specific setup bytes
};

// ProcessInput results, as the media objects answer them.
constexpr long S_OK = 0;
constexpr long E_FAIL = static_cast<long>(0x80004005u);
constexpr long DMO_E_NOTACCEPTING = static_cast<long>(0x80040204u);

class AudioCodec {
public:
    // The decoder ready for the format, or null when the format is refused
    // (unknown parameters, missing setup bytes, no such decoder, the codec
    // module missing).
    static std::unique_ptr<AudioCodec> Open(AudioCodecKind kind, const AudioCodecFormat& format);
    virtual ~AudioCodec() = default;

    // Decodes the whole blocks in data (the tail shorter than a block is left
    // alone); *consumed tells how many bytes were taken. A block the decoder
    // rejects is skipped. DMO_E_NOTACCEPTING while decoded output is waiting.
    virtual long ProcessInput(const uint8_t* data, size_t length, size_t* consumed) = 0;
    // Copies up to max bytes of waiting PCM (whole sample frames) into out;
    // the count copied.
    virtual size_t ProcessOutput(uint8_t* out, size_t max) = 0;
    // Bytes of decoded PCM waiting.
    virtual size_t Pending() const = 0;
    // No more input follows: the decoder gives out what it still holds (a
    // block delayed by its overlap), to be taken with ProcessOutput. Input
    // after it starts a new run, as after Flush.
    virtual void Discontinuity() = 0;
    // Forgets the decoder's history and the waiting output (after a seek).
    virtual void Flush() = 0;
    // Output format, known after Open.
    virtual int channels() const = 0;
    virtual int sample_rate() const = 0;
    virtual int block_align() const = 0;
};

}  // namespace platform::codec
