/*
 * Opens Monkey's Audio files through the codec module's entry point and owns the decoder it
 * returns; the ID3v1 lookup reads the file directly, without the module.
 */
#include "platform/codec/ape_decompress.h"

#include <cstring>
#include <fstream>

#include "platform/codec/codec_module.h"

namespace platform::codec {

std::unique_ptr<ApeDecompress> ApeDecompress::Create(const std::string& path, int* error) {
    *error = 1;
    const CodecModule* module = GetCodecModule();
    if (!module) return nullptr;
    return std::unique_ptr<ApeDecompress>(module->open_ape(path.c_str(), error));
}

int GetID3Tag(const std::string& path, uint8_t record[128]) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at the end, so tellg gives the file size.
    if (!in || in.tellg() < 128) return 1;
    in.seekg(-128, std::ios::end);
    if (!in.read(reinterpret_cast<char*>(record), 128)) return 1;
    return std::memcmp(record, "TAG", 3) == 0 ? 0 : 1;
}

}  // namespace platform::codec
