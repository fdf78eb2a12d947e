// Fuzzes the readers of the music service's list answers (XML): the index of
// recommended lists and a single list. Whatever the answer, it is read or
// refused with an exception, and one nested too deeply is always refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/nesting_depth.h"
#include "online/web_bot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const bool within = netbase::XmlNestsWithin(body);
    try {
        web::ReadListAnswer(body, "h/x.xml");
        if (!within) std::abort();
    } catch (const std::exception&) {
    }
    try {
        web::ReadAllListsAnswer(body);
    } catch (const std::exception&) {
    }
    return 0;
}
