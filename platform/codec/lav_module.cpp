// Set-up of the codec module as it loads, before any decoder is made.
#include <cstddef>

#include "platform/codec/codec_module.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace platform::codec {
namespace {

// A damaged header can make the libraries size a table by a count it states
// (gigabytes for a 100-byte file); with the cap such an allocation fails and
// the file is refused instead.
struct CapAllocations {
    CapAllocations() { av_max_alloc(kCodecAllocationLimit); }
} const cap_allocations;

}  // namespace
}  // namespace platform::codec
