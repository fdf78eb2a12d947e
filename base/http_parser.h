// HttpParser: turns the bytes of an HTTP/1.x message into a start line, header
// lines and body data, with the length taken from Content-Length, from chunked
// transfer coding or from the end of the connection. It keeps no bytes of its
// own: the caller owns the buffer and hands it over again with what is left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/http_common.h"

namespace netbase {

// The data size that means "until the connection closes".
constexpr uint32_t kHttpSizeUnknown = 0xFFFFFFFFu;
// A header block (start line and header lines, or the trailers) larger than
// this, or with more lines, is a hostile answer: it ends with HE_OVERFLOW
// before it can grow the header collection without bound.
constexpr size_t kMaxHeaderBlockBytes = 64 * 1024;
constexpr size_t kMaxHeaderLines = 100;

class HttpParser {
public:
    enum State {
        PS_START_LINE = 0,
        PS_HEADERS = 1,
        PS_CHUNK_SIZE = 2,
        PS_CHUNK_END = 3,
        PS_TRAILERS = 4,
        PS_BODY = 5,
        PS_COMPLETE = 6,
    };

    HttpParser() = default;
    virtual ~HttpParser() = default;

    void Reset();
    // Consumes whole lines and body bytes; true while the message needs more
    // input, false when it is complete or an error stopped it (`error` says).
    bool Parse(const char* buffer, size_t length, size_t* consumed, HttpError* error);
    // Once only: marks the message complete and reports it through OnFinished.
    void Finish(HttpError error);
    // The connection ended: a body read to the close is complete, anything
    // else was cut short.
    void EndOfStream();

    State state() const { return state_; }
    bool chunked() const { return chunked_; }
    uint32_t data_size() const { return data_size_; }

protected:
    virtual HttpError OnStartLine(const char* line, size_t length) = 0;
    virtual HttpError OnHeader(const char* name, size_t name_length, const char* value, size_t value_length) = 0;
    // The receiver may change the size (to 0 for an answer without body).
    virtual HttpError OnHeadersEnd(bool chunked, uint32_t* data_size) = 0;
    virtual HttpError OnBody(const char* data, size_t length, size_t* taken) = 0;
    virtual void OnFinished(HttpError error) = 0;

private:
    // One line without its line end; false when it stopped the parse.
    bool ParseLine(const char* line, size_t length, HttpError* error);
    // Counts a line of the header block (`raw_length` with its line end);
    // false when the block is over its limits.
    bool CountHeaderLine(size_t raw_length, bool header);
    HttpError ParseHeaderLine(const char* line, size_t length);

    State state_ = PS_START_LINE;
    bool chunked_ = false;
    uint32_t data_size_ = kHttpSizeUnknown;
    size_t block_bytes_ = 0;
    size_t block_lines_ = 0;
};

// Content-Length as it arrives: an unsigned decimal below all ones (which
// means "until the close" and can never be announced). False for anything
// else, a sign included.
bool ParseContentLength(const char* text, size_t length, uint32_t* size);
// A chunk-size line: hexadecimal (leading blanks, "+" and "0x" allowed) that
// runs to the end of the line or to a ";" that begins chunk extensions
// (skipped), and stays below all ones. Signs other than "+" are refused.
bool ParseChunkSize(const char* text, size_t length, uint32_t* size);

}  // namespace netbase
