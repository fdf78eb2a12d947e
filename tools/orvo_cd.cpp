// orvo-cd: asks the CD reader what the engine would see: the drives and the
// first drive's table of contents. ORVO_CD_DEVICE names a device or a .cue
// image to use instead of the system's drives.
//
//   orvo-cd toc
//
// Prints "drives N", "tracks FIRST LAST" and per track
// "track N START END SECONDS audio|data" (START and END in sectors, END the
// next track's start or the lead-out). Exit codes: 0 done, 1 "no drive" or
// "no disc", 2 bad arguments.
#include <cstdio>
#include <cstring>

#include "platform/cd/disc_reader.h"

namespace cd = platform::cd;

namespace {

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

int PrintToc(const cd::DiscInterface* reader) {
    uint8_t drives[cd::drive_list_bytes] = {};
    reader->enumerate(drives);
    if (drives[1] < 1) {
        std::printf("no drive\n");
        return 1;
    }
    std::printf("drives %d\n", drives[1]);
    const uint8_t descriptor[cd::descriptor_bytes] = {12, 1, drives[2], drives[3], drives[4], 0};
    const cd::DriveHandle drive = reader->open(descriptor);
    uint8_t toc[cd::toc_bytes] = {};
    if (!drive || reader->read_toc(drive, toc) != 1) {
        if (drive) reader->close(drive);
        std::printf("no disc\n");
        return 1;
    }
    const int first = toc[2];
    const int last = toc[3];
    std::printf("tracks %d %d\n", first, last);
    for (int n = 1; n <= last - first + 1; ++n) {
        const uint8_t* d = toc + 4 + cd::toc_descriptor_bytes * (n - 1);
        const uint32_t start = Be32(d + 4);
        const uint32_t end = Be32(d + 4 + cd::toc_descriptor_bytes);
        const long long seconds = end > start ? static_cast<long long>(end - start) * cd::sector_bytes / 176400 : 0;
        std::printf("track %d %u %u %lld %s\n", d[2], start, end, seconds,
                    (d[1] & cd::toc_control_data) ? "data" : "audio");
    }
    reader->close(drive);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "toc") != 0) {
        std::fprintf(stderr, "usage: orvo-cd toc\n");
        return 2;
    }
    return PrintToc(cd::GetInterface());
}
