// orvo-probe: prints what the engine reads from each file: format code,
// channels, sample rate, bits, length in seconds, VBR flag and tags.
//
//   orvo-probe FILE...
//
// Exit code 0 when every file opened, 1 when one did not, 2 without files.
#include <cstdio>

#include "tools/engine_file.h"

namespace {

// The player's format codes: 0 MPEG layers 1-2, 1 layer 3, 2 and 3 WMA.
int FormatCode(int tag) {
    switch (tag) {
    case 0x50: return 0;
    case 0x55: return 1;
    case 0x160: return 2;
    case 0x161: return 3;
    default: return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvo-probe FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        tools::engine_file file(argv[i]);
        std::printf("%s\n", argv[i]);
        if (!file.error().empty()) {
            std::printf("  error: %s\n", file.error().c_str());
            status = 1;
            continue;
        }
        const engine::audio_header* sh = file.header();
        std::printf("  format: %d\n", FormatCode(sh->wf.format_tag));
        std::printf("  channels: %d\n", sh->wf.channels);
        std::printf("  sample rate: %u\n", sh->wf.samples_per_sec);
        std::printf("  bits: %d\n", sh->wf.bits_per_sample);
        std::printf("  length: %d\n", static_cast<int>(file.parser()->get_length()));
        std::printf("  vbr: %d\n", sh->vbr ? 1 : 0);
        for (const auto& tag : file.context()->tags)
            std::printf("  tag %s: %s\n", tag.first.c_str(), tag.second.c_str());
    }
    return status;
}
