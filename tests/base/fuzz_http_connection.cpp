// Fuzzes what a server can send: the connection reads an answer from a stream
// that hands out the input in pieces (the first byte picks their size), with
// the parser, the header collection and the document behind it.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "base/http_base.h"

namespace {

using namespace netbase;

class PieceStream : public StreamInterface {
public:
    PieceStream(const uint8_t* data, size_t size, size_t piece) : data_(data), size_(size), piece_(piece) {}
    StreamState GetState() const override { return closed_ ? SS_CLOSED : SS_OPEN; }
    StreamResult Read(void* buffer, size_t length, size_t* read, int*) override {
        if (pos_ >= size_) return SR_BLOCK;
        const size_t n = std::min({length, piece_, size_ - pos_});
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        if (read) *read = n;
        return SR_SUCCESS;
    }
    StreamResult Write(const void*, size_t length, size_t* written, int*) override {
        if (written) *written = length;
        return SR_SUCCESS;
    }
    void Close() override { closed_ = true; }
    bool GetSize(size_t*) const override { return false; }
    bool ReserveSize(size_t) override { return true; }
    bool Rewind() override { return false; }
    bool exhausted() const { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t piece_;
    size_t pos_ = 0;
    bool closed_ = false;
};

// Asks for the body like the client does: none for a HEAD, reserved otherwise.
struct Receiver : IHttpNotify {
    HttpResponseData* response = nullptr;
    bool head = false;
    bool ended = false;
    HttpError OnHeaderComplete(bool chunked, uint32_t* size) override {
        if (head || !HttpStatusHasBody(response->scode)) *size = 0;
        if (!chunked && *size != kHttpSizeUnknown && !response->document->ReserveSize(*size)) return HE_OVERFLOW;
        return HE_NONE;
    }
    void OnComplete(HttpMode, HttpError) override { ended = true; }
    void OnClosed(HttpError) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = 1 + (data[0] & 0x7F) * 97;
    PieceStream stream(data + 1, size - 1, piece);
    HttpResponseData response;
    response.document.reset(new MemoryStream);
    Receiver receiver;
    receiver.response = &response;
    receiver.head = data[0] & 0x80;
    HttpBase http;
    http.notify(&receiver);
    http.Attach(&stream);
    http.Receive(&response);
    while (!receiver.ended && !stream.exhausted()) stream.SignalEvent(&stream, SE_READ, 0);
    if (!receiver.ended) stream.SignalEvent(&stream, SE_CLOSE, 0);
    http.Detach();
    // However the answer ran, its headers stayed within the block's limits.
    size_t headers = 0;
    for (auto it = response.begin(); it != response.end(); ++it) ++headers;
    if (headers > kMaxHeaderLines) __builtin_trap();
    return 0;
}
