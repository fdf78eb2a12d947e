// Monkey's Audio decompression, shaped like that library's plain interface
// (create by file name, ask information by id, get blocks, seek to a block),
// over libavformat's APE reader and libavcodec's APE decoder in the codec
// module, loaded on first use. Output is always interleaved 16-bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::codec {

class ApeDecompress {
public:
    // Information ids.
    static constexpr int info_sample_rate = 1003;
    static constexpr int info_channels = 1006;
    static constexpr int info_block_align = 1007;
    static constexpr int info_format_tag = 1002;
    static constexpr int info_input_byte_rate = 1018;
    static constexpr int info_length_ms = 1017;
    static constexpr int info_total_blocks = 1016;

    // Opens the Monkey's Audio file at path; null (with *error nonzero) when
    // it is not one, cannot be decoded or the codec module is missing.
    static std::unique_ptr<ApeDecompress> Create(const std::string& path, int* error);
    virtual ~ApeDecompress() = default;

    virtual int64_t GetInfo(int id) const = 0;
    // Up to `blocks` sample frames into buf; fewer only at the end. 0 on success.
    virtual int GetData(uint8_t* buf, int blocks, int* retrieved) = 0;
    // Moves to sample frame `block`: 0 on success.
    virtual int Seek(int64_t block) = 0;
};

// The file's ID3v1 record (its last 128 bytes): 0 when it has one.
int GetID3Tag(const std::string& path, uint8_t record[128]);

}  // namespace platform::codec
