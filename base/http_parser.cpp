/*
 * Splits HTTP/1.x input into callbacks for the start line, headers and body. Parse loops over the
 * caller's buffer: line states go through ParseLine, which advances state_, while body bytes go
 * straight to OnBody. The framing headers and chunk-size lines set chunked_ and data_size_, which
 * decide where the body ends. When Parse returns false it has not marked the message complete;
 * that happens in Finish, and Reset is needed before another message can be parsed.
 */
#include "base/http_parser.h"

#include <strings.h>

#include <cstring>

namespace netbase {

namespace {

// Counting the carriage return as blank lets Parse strip CRLF and bare LF line ends alike.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The name is not terminated, so the length is compared first; this also keeps a mere prefix of
// the wanted name from matching.
bool NameIs(const char* name, size_t length, const char* wanted) {
    return length == std::strlen(wanted) && strncasecmp(name, wanted, length) == 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseContentLength(const char* text, size_t length, uint32_t* size) {
    // A sign, a value beyond 32 bits or anything after the digits is
    // malformed, never a size to trust; all ones would read as "until the
    // close" and turn a cut body into a complete one.
    uint32_t value = 0;
    if (!ParseHttpUnsigned(std::string(text, length), &value) || value == kHttpSizeUnknown) return false;
    *size = value;
    return true;
}

bool ParseChunkSize(const char* text, size_t length, uint32_t* size) {
    // Chunk extensions (";name=value") carry nothing we use: the size ends
    // where they begin, blanks before them included.
    if (const void* semicolon = std::memchr(text, ';', length)) {
        length = static_cast<size_t>(static_cast<const char*>(semicolon) - text);
        while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    }
    size_t pos = 0;
    while (pos < length && IsBlank(text[pos])) ++pos;
    // The prefix is skipped only when a hex digit follows it. In "0x1A" parsing starts at "1"; in
    // a bare "0x" the "x" stays and is refused as a digit.
    if (pos < length && text[pos] == '+') ++pos;
    if (pos + 1 < length && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
        pos + 2 < length && HexDigit(text[pos + 2]) >= 0)
        pos += 2;
    if (pos >= length) return false;
    // All ones means "open-ended", which a chunk can never be.
    uint64_t value = 0;
    // For "1A;x=1" the length is already cut to 2, giving 1 * 16 + 10 = 26. Checking the limit
    // after each digit keeps the 64-bit value from wrapping, however many digits arrive.
    for (; pos < length; ++pos) {
        const int digit = HexDigit(text[pos]);
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value >= kHttpSizeUnknown) return false;
    }
    *size = static_cast<uint32_t>(value);
    return true;
}

void HttpParser::Reset() {
    state_ = PS_START_LINE;
    chunked_ = false;
    data_size_ = kHttpSizeUnknown;
    block_bytes_ = 0;
    block_lines_ = 0;
}

// The limits are inclusive: exactly 65536 bytes and 100 header lines still pass. The start line
// and the closing empty line add bytes but no header line.
bool HttpParser::CountHeaderLine(size_t raw_length, bool header) {
    block_bytes_ += raw_length;
    if (header) ++block_lines_;
    return block_bytes_ <= kMaxHeaderBlockBytes && block_lines_ <= kMaxHeaderLines;
}

bool HttpParser::Parse(const char* buffer, size_t length, size_t* consumed, HttpError* error) {
    *consumed = 0;
    *error = HE_NONE;
    if (state_ == PS_COMPLETE) return false;
    for (;;) {
        // This comparison depends on the enum order: the states numbered below PS_BODY read lines.
        if (state_ < PS_BODY) {
            const char* start = buffer + *consumed;
            const void* line_feed = std::memchr(start, '\n', length - *consumed);
            // A partial line is left unconsumed, so the caller must present it again together with
            // the bytes that follow.
            if (!line_feed) return true;
            size_t line_length = static_cast<size_t>(static_cast<const char*>(line_feed) - start);
            const size_t raw_length = line_length + 1;
            *consumed += raw_length;
            while (line_length > 0 && IsBlank(start[line_length - 1])) --line_length;
            const bool in_block = state_ == PS_START_LINE || state_ == PS_HEADERS || state_ == PS_TRAILERS;
            if (in_block && !CountHeaderLine(raw_length, state_ != PS_START_LINE && line_length > 0)) {
                *error = HE_OVERFLOW;
                return false;
            }
            if (!ParseLine(start, line_length, error)) return false;
            continue;
        }
        // Tested before asking for more input, so a message with Content-Length 0 ends at once
        // instead of waiting for bytes that never come.
        if (data_size_ == 0) {
            if (!chunked_) return false;
            state_ = PS_CHUNK_END;
            continue;
        }
        if (*consumed >= length) return true;
        size_t available = length - *consumed;
        // Keeps the bytes after this body or chunk, such as the line end closing a chunk, away
        // from OnBody.
        if (data_size_ != kHttpSizeUnknown && available > data_size_) available = data_size_;
        size_t taken = 0;
        *error = OnBody(buffer + *consumed, available, &taken);
        if (*error != HE_NONE) return false;
        // The receiver took nothing for now; the bytes stay with the caller, and looping on would
        // spin.
        if (taken == 0) return true;
        // A count above what was offered would make the subtraction below wrap and push consumed
        // past the buffer.
        if (taken > available) taken = available;
        *consumed += taken;
        if (data_size_ != kHttpSizeUnknown) data_size_ -= static_cast<uint32_t>(taken);
    }
}

bool HttpParser::ParseLine(const char* line, size_t length, HttpError* error) {
    switch (state_) {
    case PS_START_LINE:
        state_ = PS_HEADERS;
        *error = OnStartLine(line, length);
        break;
    case PS_HEADERS:
        if (length > 0) {
            *error = ParseHeaderLine(line, length);
            break;
        }
        if (chunked_) {
            // Chunk sizes decide; a Content-Length beside chunked coding is
            // meaningless.
            state_ = PS_CHUNK_SIZE;
            // Dropping an earlier Content-Length here means that a zero found after OnHeadersEnd
            // can only come from the receiver.
            data_size_ = kHttpSizeUnknown;
        } else {
            state_ = PS_BODY;
        }
        *error = OnHeadersEnd(chunked_, &data_size_);
        if (*error == HE_NONE && chunked_ && data_size_ == 0) {
            // The receiver knows there is no body (a HEAD answer, a 204):
            // waiting for chunk lines would hang until the close.
            chunked_ = false;
            state_ = PS_BODY;
        }
        break;
    case PS_CHUNK_SIZE:
        if (length == 0 || !ParseChunkSize(line, length, &data_size_)) {
            *error = HE_PROTOCOL;
            break;
        }
        if (data_size_ == 0) {
            // The trailers are a header block of their own.
            block_bytes_ = 0;
            block_lines_ = 0;
            state_ = PS_TRAILERS;
        } else {
            state_ = PS_BODY;
        }
        break;
    case PS_CHUNK_END:
        if (length != 0) {
            *error = HE_PROTOCOL;
            break;
        }
        state_ = chunked_ ? PS_CHUNK_SIZE : PS_BODY;
        break;
    // Returning false with the error still HE_NONE is how Parse reports a chunked message that
    // ended properly.
    case PS_TRAILERS:
        // Trailer headers are skipped; the empty line ends the message.
        if (length == 0) return false;
        break;
    default:
        break;
    }
    return *error == HE_NONE;
}

HttpError HttpParser::ParseHeaderLine(const char* line, size_t length) {
    const void* colon = std::memchr(line, ':', length);
    if (!colon) return HE_PROTOCOL;
    // The first colon splits the line, so "Host: a:80" gives a name of 4 characters and the value
    // "a:80".
    const size_t name_length = static_cast<size_t>(static_cast<const char*>(colon) - line);
    size_t value_start = name_length + 1;
    while (value_start < length && IsBlank(line[value_start])) ++value_start;
    const char* value = line + value_start;
    const size_t value_length = length - value_start;
    if (NameIs(line, name_length, "Content-Length")) {
        if (!ParseContentLength(value, value_length, &data_size_)) return HE_PROTOCOL;
    } else if (NameIs(line, name_length, "Transfer-Encoding")) {
        // Only plain chunked coding is understood; a list such as
        // "chunked, gzip" would leave the body undecodable.
        if (NameIs(value, value_length, "chunked"))
            chunked_ = true;
        else if (NameIs(value, value_length, "identity"))
            chunked_ = false;
        else
            return HE_PROTOCOL;
    }
    return OnHeader(line, name_length, value, value_length);
}

void HttpParser::Finish(HttpError error) {
    if (state_ == PS_COMPLETE) return;
    // Set before the callback, so a nested Finish from OnFinished does nothing.
    state_ = PS_COMPLETE;
    OnFinished(error);
}

void HttpParser::EndOfStream() {
    // A chunk never matches this test, because ParseChunkSize refuses all ones; a close inside a
    // chunk therefore reports HE_DISCONNECTED.
    const bool read_to_close = state_ == PS_BODY && data_size_ == kHttpSizeUnknown;
    Finish(read_to_close ? HE_NONE : HE_DISCONNECTED);
}

}  // namespace netbase
