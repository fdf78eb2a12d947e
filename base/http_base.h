// HttpBase: one HTTP connection over a byte stream. It writes a request held
// in an HttpData record (headers and document) onto the stream and reads the
// answer into another record, driven only by the stream's events through one
// fixed buffer; IHttpNotify is the receiver that hears how each step ended.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_stream.h"
#include "base/http_common.h"
#include "base/http_parser.h"
#include "base/sigslot.h"

namespace netbase {

// What the connection is doing; one exchange at a time.
enum HttpMode { HM_NONE = 0, HM_CONNECT = 1, HM_RECV = 2, HM_SEND = 3 };

// The receiver of a connection's results.
class IHttpNotify {
public:
    virtual ~IHttpNotify() = default;
    // The answer's headers are in; the receiver may set the size to 0 for an
    // answer without body. A non-zero code ends the exchange with it.
    virtual HttpError OnHeaderComplete(bool chunked, uint32_t* data_size) = 0;
    // An exchange (connect, send or receive) ended.
    virtual void OnComplete(HttpMode mode, HttpError error) = 0;
    // The stream closed while no exchange was active.
    virtual void OnClosed(HttpError error) = 0;
};

class HttpBase : public HttpParser, public sigslot::has_slots {
public:
    static constexpr size_t kBufferSize = 32768;
    // Reads per read event, so one busy connection cannot starve its thread.
    static constexpr int kMaxReadsPerEvent = 21;

    HttpBase() = default;
    // Leaves the stream open: whoever attached it still owns it.
    ~HttpBase() override;

    // Refused while an exchange is active, while a stream is attached, or for
    // no stream. A stream still opening starts the connect exchange.
    bool Attach(StreamInterface* stream);
    // Hands the stream back unclosed; none while an exchange is active.
    StreamInterface* Detach();
    bool IsConnected() const;
    StreamInterface* stream() const { return stream_; }

    void notify(IHttpNotify* notify) { notify_ = notify; }
    HttpMode mode() const { return mode_; }
    // Received body bytes are counted as taken and dropped; every Send and
    // Receive clears it.
    void SetDiscardBody(bool discard) { discard_body_ = discard; }

    // The bytes that count as progress: the tick is taken each time that
    // many more have moved in either direction.
    static constexpr size_t kProgressBytes = 1024;
    // Starts counting progress afresh from now.
    void MarkProgress();
    // When progress was last made (or marked).
    uint32_t progress_tick() const { return progress_tick_; }

    // Both are ignored while an exchange is active.
    void Send(HttpData* message);
    void Receive(HttpData* message);
    // Closes the stream and ends the active exchange with the error.
    void Abort(HttpError error);

protected:
    HttpError OnStartLine(const char* line, size_t length) override;
    HttpError OnHeader(const char* name, size_t name_length, const char* value, size_t value_length) override;
    HttpError OnHeadersEnd(bool chunked, uint32_t* data_size) override;
    HttpError OnBody(const char* data, size_t length, size_t* taken) override;
    void OnFinished(HttpError error) override;

private:
    void EndExchange(HttpError error);
    void OnStreamEvent(StreamInterface* stream, int events, int error);
    void OnStreamClosed(int error);
    void FillHeaders();
    // Writes the buffer out; false when it could not all go (the rest waits
    // for the next write event, or the stream failed).
    bool WriteBuffer();
    void PumpOutput();
    // Parses what is buffered; true when the message ended (it is finished).
    bool ParseBuffered();
    void ReadInput();
    void CountMoved(size_t bytes);

    HttpMode mode_ = HM_NONE;
    uint32_t exchange_ = 0;  // changes whenever an exchange begins or ends
    HttpData* message_ = nullptr;
    IHttpNotify* notify_ = nullptr;
    StreamInterface* stream_ = nullptr;
    char buffer_[kBufferSize];
    size_t fill_ = 0;
    bool chunked_output_ = false;
    bool discard_body_ = false;
    bool headers_pending_ = false;
    HttpData::const_iterator header_cursor_;
    uint32_t progress_tick_ = 0;
    size_t unmarked_bytes_ = 0;
};

// The connection's code for a stream that closed with this error.
HttpError HttpErrorForClose(int stream_error);

}  // namespace netbase
