// FAAD2, the AAC decoder, loaded at run time: its calls as the engine uses
// them (open, configure, initialise from ADTS/ADIF bytes or setup bytes,
// decode a frame to 16-bit PCM). A missing library or entry point is a refusal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::codec {

struct FaadFrameInfo {
    unsigned long bytes_consumed = 0;
    unsigned long samples = 0;  // over all channels
    unsigned char channels = 0;
    unsigned char error = 0;    // 0: none
    unsigned long sample_rate = 0;
};

class FaadDecoder {
public:
    static constexpr const char* default_library = "libfaad.so.2";
    // An opened decoder; null when the library, one of its entry points or
    // the decoder itself cannot be had.
    static std::unique_ptr<FaadDecoder> Load(const std::string& library = default_library);
    ~FaadDecoder();
    FaadDecoder(const FaadDecoder&) = delete;
    FaadDecoder& operator=(const FaadDecoder&) = delete;

    // 16-bit output; with down_matrix, never more than two channels.
    bool Configure(unsigned long default_rate, bool down_matrix);
    // From the first ADTS/ADIF bytes: the bytes the header took, negative on failure.
    long Init(const uint8_t* data, unsigned long length, unsigned long* rate, unsigned char* channels);
    // From the stream's setup bytes: 0, negative on failure.
    int Init2(const uint8_t* extra, unsigned long length, unsigned long* rate, unsigned char* channels);
    // Decodes one frame: its interleaved samples (info->samples of them), or
    // null when none came; info->error tells why.
    const int16_t* Decode(const uint8_t* data, unsigned long length, FaadFrameInfo* info);
    const char* ErrorMessage(unsigned char code);

private:
    struct Impl;
    explicit FaadDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::codec
