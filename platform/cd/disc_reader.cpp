/*
 * Reads audio sectors and the table of contents from CD drives or disc images through libcdio,
 * behind a table of function pointers that GetInterface hands out. Open picks a drive by its place
 * in the list that Enumerate counts and returns a handle, which Read and ReadToc need and Close
 * frees. The handle carries the lead-out address found at opening, and that bounds each later
 * read. Requests and replies are byte buffers owned by the caller, with the results written into
 * them.
 */
#include "platform/cd/disc_reader.h"

#include <sys/stat.h>

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform::cd {

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// libcdio reports what it could not open as warnings on standard error; a
// missing disc is an answer here, not a message.
void QuietLog(cdio_log_level_t level, const char* message) {
    if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "cdio: %s\n", message);
}

// The static makes this run once, however often Drives is called. Open goes through Drives too, so
// the handler is in place before cdio_open.
void QuietenLibrary() {
    static const bool once = [] {
        cdio_log_set_handler(QuietLog);
        return true;
    }();
    (void)once;
}

// The drives, in the order the drive list and the descriptor count them.
std::vector<std::string> Drives() {
    QuietenLibrary();
    std::vector<std::string> drives;
    // A named device replaces the search altogether: if its path doesn't exist, the list is empty
    // rather than falling back to the drives found.
    if (const char* named = std::getenv("ORVO_CD_DEVICE"); named && *named) {
        struct stat st{};
        if (::stat(named, &st) == 0) drives.emplace_back(named);
        return drives;
    }
    driver_id_t driver = DRIVER_DEVICE;
    char** list = cdio_get_devices_ret(&driver);
    if (!list) return drives;
    for (char** d = list; *d; ++d) drives.emplace_back(*d);
    cdio_free_device_list(list);
    return drives;
}

struct Drive {
    CdIo_t* cdio = nullptr;
    lsn_t leadout = 0;
};

Drive* FromHandle(DriveHandle handle) { return reinterpret_cast<Drive*>(handle); }

int Read(DriveHandle handle, uint8_t* request) {
    Drive* drive = FromHandle(handle);
    if (!drive || !request) return 0;
    ReadRequestHeader header = ReadRequestHeaderFrom(request);
    const int64_t first = header.first_block;
    // Signed 64-bit, so that a start beyond the lead-out gives a negative count instead of
    // wrapping. With the lead-out at 1000, a request for 27 sectors from 990 is cut to 10, and one
    // from 1000 fails.
    int64_t count = header.sector_count;
    // The image driver answers success past the lead-out with whatever the
    // file holds there (or nothing): never read beyond the disc.
    if (count > drive->leadout - first) count = drive->leadout - first;
    if (count <= 0) return 0;
    const int64_t bytes = count * sector_bytes;
    // capacity counts the bytes after the header, data_offset included. The check uses the
    // shortened count, so a request near the disc's end needs room only for what it can get.
    if (static_cast<int64_t>(header.data_offset) + bytes > header.capacity) return 0;
    uint8_t* data = request + request_header_bytes + header.data_offset;
    if (cdio_read_audio_sectors(drive->cdio, data, static_cast<lsn_t>(first), static_cast<uint32_t>(count)) !=
        DRIVER_OP_SUCCESS)
        return 0;
    // A shortened read still returns 1; only this field tells the caller how much arrived. On
    // failure the header stays untouched.
    header.bytes_returned = static_cast<uint32_t>(bytes);
    WriteRequestHeader(request, header);
    return 1;
}

int Enumerate(uint8_t* list) {
    if (!list) return 0;
    const size_t count = Drives().size();
    std::memset(list, 0, drive_list_bytes);
    list[1] = static_cast<uint8_t>(count > 255 ? 255 : count);
    // The first drive: host adapter 0, target 0 (its place in the list), unit 0.
    return list[1];
}

int ReadToc(DriveHandle handle, uint8_t* toc) {
    Drive* drive = FromHandle(handle);
    if (!drive || !toc) return 0;
    const track_t first = cdio_get_first_track_num(drive->cdio);
    const track_t last = cdio_get_last_track_num(drive->cdio);
    if (first == CDIO_INVALID_TRACK || last == CDIO_INVALID_TRACK || first < 1 || last < first || last > 99)
        return 0;
    std::memset(toc, 0, toc_bytes);
    const int tracks = last - first + 1;
    // The length leaves out its own two bytes: it covers the two track numbers and the
    // descriptors, one more than the tracks for the lead-out. Ten tracks make 11 descriptors.
    const int length = 2 + toc_descriptor_bytes * (tracks + 1);
    toc[0] = static_cast<uint8_t>(length >> 8);
    toc[1] = static_cast<uint8_t>(length);
    toc[2] = first;
    toc[3] = last;
    uint8_t* d = toc + 4;
    for (track_t t = first; t <= last; ++t, d += toc_descriptor_bytes) {
        const lsn_t start = cdio_get_track_lsn(drive->cdio, t);
        // The buffer is part filled by now, so its contents count only when 1 is returned.
        if (start == CDIO_INVALID_LSN) return 0;
        const bool audio = cdio_get_track_format(drive->cdio, t) == TRACK_FORMAT_AUDIO;
        d[1] = static_cast<uint8_t>(0x10 | (audio ? 0 : toc_control_data));  // ADR 1: position data
        d[2] = t;
        PutBe32(d + 4, static_cast<uint32_t>(start));
    }
    // The loop has left d just past the last track, where the lead-out's descriptor goes.
    d[1] = 0x10;
    d[2] = leadout_track;
    PutBe32(d + 4, static_cast<uint32_t>(drive->leadout));
    return 1;
}

int SetOption(DriveHandle, int, int) { return 1; }

DriveHandle Open(const uint8_t* descriptor) {
    if (!descriptor) return 0;
    const std::vector<std::string> drives = Drives();
    const size_t index = descriptor[3];
    if (index >= drives.size()) return 0;
    CdIo_t* cdio = cdio_open(drives[index].c_str(), DRIVER_UNKNOWN);
    if (!cdio) return 0;
    // Read relies on this bound, so a drive that can't give it isn't opened.
    const lsn_t leadout = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (leadout == CDIO_INVALID_LSN) {
        cdio_destroy(cdio);
        return 0;
    }
    auto* drive = new Drive{cdio, leadout};
    return reinterpret_cast<DriveHandle>(drive);
}

void Close(DriveHandle handle) {
    Drive* drive = FromHandle(handle);
    if (!drive) return;
    cdio_destroy(drive->cdio);
    delete drive;
}

// Filled by position, so the order must follow the members of DiscInterface.
const DiscInterface linked_reader = {Read, Enumerate, ReadToc, SetOption, Open, Close};

}  // namespace

// Six little-endian words at offsets 0 to 20, written byte by byte, so neither the machine's byte
// order nor the buffer's alignment matters. ReadRequestHeaderFrom must keep the same offsets.
void WriteRequestHeader(uint8_t* request, const ReadRequestHeader& header) {
    PutLe32(request, header.first_block);
    PutLe32(request + 4, header.sector_count);
    PutLe32(request + 8, header.capacity);
    PutLe32(request + 12, header.bytes_returned);
    PutLe32(request + 16, header.reserved);
    PutLe32(request + 20, header.data_offset);
}

ReadRequestHeader ReadRequestHeaderFrom(const uint8_t* request) {
    ReadRequestHeader header;
    header.first_block = GetLe32(request);
    header.sector_count = GetLe32(request + 4);
    header.capacity = GetLe32(request + 8);
    header.bytes_returned = GetLe32(request + 12);
    header.reserved = GetLe32(request + 16);
    header.data_offset = GetLe32(request + 20);
    return header;
}

const DiscInterface* GetInterface() { return &linked_reader; }

}  // namespace platform::cd
