// Fuzzes the HTTP text parsers of the base library: request and response
// first lines (and writing them back), request targets, header attribute
// lists, dates and numbers. Each input is read by all of them, line by line.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "base/http_common.h"

using namespace netbase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(text.substr(start, end - start));
        start = end + 1;

        HttpResponseData response;
        if (response.ParseLeader(line.data(), line.size()) == HE_NONE) {
            char buffer[256];
            response.FormatLeader(buffer, sizeof buffer);
        }
        // A target from any text never carries a blank, a control or a
        // byte above 0x7E onto the request line.
        for (const char c : EncodeRequestTarget(line))
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) __builtin_trap();
        HttpRequestData request;
        if (request.ParseLeader(line.data(), line.size()) == HE_NONE) {
            char buffer[64];
            request.FormatLeader(buffer, sizeof buffer);
        }
        HttpAttributeList attributes;
        ParseHeaderAttributes(line.data(), line.size(), &attributes);
        std::string name, value;
        for (size_t i = 0; HeaderAttributeAt(attributes, i, &name, &value); ++i) QuoteHeaderValue(value);
        time_t seconds = 0;
        ParseHttpDate(line, &seconds);
        uint32_t number = 0;
        ParseHttpUnsigned(line, &number);
        HttpHeader header;
        FromString(header, line);
        HttpVerb verb;
        FromString(verb, line);
        HttpVersion version;
        FromString(version, line);
    }
    return 0;
}
