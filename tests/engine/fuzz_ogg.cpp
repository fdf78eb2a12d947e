// Fuzzes the parser and decoder named below with whole files: open, read
// every packet, decode, seek and read again. Each whole page of the input
// gets its right checksum first, or nearly every mutation would only test
// the refusal of a damaged page.
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/decoders/decoder_ogg.h"
#include "engine/parsers/demux_ogg.h"
#include "tests/engine/fuzz_whole_file.h"

namespace {

constexpr size_t kPageHeaderSize = 27;  // up to and with the segment count

// The length of the whole page at `at`, or 0 when none starts there.
size_t PageLength(const std::vector<uint8_t>& file, size_t at) {
    if (file.size() - at < kPageHeaderSize || std::memcmp(&file[at], "OggS", 4) != 0) return 0;
    const size_t segments = file[at + kPageHeaderSize - 1];
    size_t length = kPageHeaderSize + segments;
    if (file.size() - at < length) return 0;
    for (size_t i = 0; i < segments; ++i) length += file[at + kPageHeaderSize + i];
    return file.size() - at < length ? 0 : length;
}

void SetPageChecksums(std::vector<uint8_t>& file) {
    for (size_t at = 0; at < file.size();) {
        const size_t length = PageLength(file, at);
        if (length == 0) {
            ++at;
            continue;
        }
        const size_t header = kPageHeaderSize + file[at + kPageHeaderSize - 1];
        ogg_page page{&file[at], static_cast<long>(header), &file[at + header], static_cast<long>(length - header)};
        ogg_page_checksum_set(&page);
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    SetPageChecksums(file);
    engine::decoder_ogg decoder;
    engine_test::FuzzWholeFile(file.data(), file.size(), ".ogg", std::make_unique<engine::demux_ogg>(), decoder);
    return 0;
}
