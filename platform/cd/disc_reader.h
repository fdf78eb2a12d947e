// The CD-reading library the CD stream talks to: a table of six calls (read
// sectors, enumerate drives, read the table of contents, set an option, open
// and close a drive) over byte layouts of a drive list, a drive descriptor, a
// read request and a format-0 table of contents. Here it is libcdio, linked
// into the program: drives the system lists, or only the device or image
// (a .cue sheet) that ORVO_CD_DEVICE names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::cd {

constexpr int sector_bytes = 2352;
constexpr int request_sectors = 26;
constexpr int request_header_bytes = 24;
constexpr int request_capacity = request_sectors * sector_bytes;  // 61152
constexpr int drive_list_bytes = 970;
constexpr int descriptor_bytes = 6;
constexpr int toc_bytes = 804;
constexpr int toc_descriptor_bytes = 8;
constexpr uint8_t toc_control_data = 0x04;  // control bit of a data track
constexpr uint8_t leadout_track = 0xAA;
constexpr int option_default = 36;          // the option the stream sets after opening

// A drive handle: 0 stands for none.
using DriveHandle = uintptr_t;

// The read request: a 24-byte header of little-endian 32-bit fields (first
// block address, sector count, capacity in bytes, bytes returned, reserved,
// offset of the data inside the data area) followed by the data area.
struct ReadRequestHeader {
    uint32_t first_block = 0;
    uint32_t sector_count = 0;
    uint32_t capacity = 0;
    uint32_t bytes_returned = 0;
    uint32_t reserved = 0;
    uint32_t data_offset = 0;
};
void WriteRequestHeader(uint8_t* request, const ReadRequestHeader& header);
ReadRequestHeader ReadRequestHeaderFrom(const uint8_t* request);

struct DiscInterface {
    // Reads the request's sectors into its data area, clipped at the lead-out:
    // 1 on success (bytes returned set), 0 when nothing could be read.
    int (*read)(DriveHandle handle, uint8_t* request);
    // Fills a 970-byte drive list: byte 1 the number of drives, bytes 2-4
    // host adapter, target and logical unit of the first drive. The count.
    int (*enumerate)(uint8_t* drives);
    // Fills an 804-byte format-0 table of contents: bytes 2 and 3 the first
    // and last track, 8-byte descriptors from byte 4 (control in the low
    // nibble of byte 1, track number in byte 2, start block big-endian in
    // bytes 4-7), the lead-out after the last track. 1 on success.
    int (*read_toc)(DriveHandle handle, uint8_t* toc);
    // Accepted and ignored: libcdio needs no drive options.
    int (*set_option)(DriveHandle handle, int option, int value);
    // Opens the drive the 6-byte descriptor (12, 1, host adapter, target,
    // logical unit, 0) names; the target is its place in the drive list.
    DriveHandle (*open)(const uint8_t* descriptor);
    void (*close)(DriveHandle handle);
};

// The table of the linked reader; never null.
const DiscInterface* GetInterface();

// Where a caller finds its reading library: null stands for a library that
// is missing.
using InterfaceFactory = const DiscInterface* (*)();

}  // namespace platform::cd
