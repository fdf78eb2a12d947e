// Fuzzes the reader of the music service's search answers (JSON): whatever
// the answer, it is read or refused with an exception, and one nested too
// deeply is always refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/nesting_depth.h"
#include "online/web_bot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        web::ReadSearchAnswer(body);
        if (!netbase::JsonNestsWithin(body)) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
