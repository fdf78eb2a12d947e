#include "base/http_base.h"

#include <cstdio>
#include <cstring>

#include "base/socket.h"
#include "base/time.h"

namespace netbase {

namespace {
// The error a request on a stream that is not open is treated as a close
// with: not a clean close, so it reaches the receiver as a socket failure.
constexpr int kNotOpen = 2;
}  // namespace

HttpError HttpErrorForClose(int stream_error) {
    switch (stream_error) {
    case 0:
        return HE_DISCONNECTED;
    case WSAEACCES:
        return HE_AUTH;
    case SEC_E_CERT_EXPIRED:
        return HE_CERTIFICATE_EXPIRED;
    default:
        return HE_SOCKET_ERROR;
    }
}

HttpBase::~HttpBase() {
    if (stream_) stream_->SignalEvent.disconnect(this);
}

bool HttpBase::Attach(StreamInterface* stream) {
    if (mode_ != HM_NONE || stream_ || !stream) return false;
    stream_ = stream;
    fill_ = 0;
    stream_->SignalEvent.connect(this, &HttpBase::OnStreamEvent);
    mode_ = stream_->GetState() == SS_OPENING ? HM_CONNECT : HM_NONE;
    return true;
}

StreamInterface* HttpBase::Detach() {
    if (mode_ != HM_NONE || !stream_) return nullptr;
    StreamInterface* stream = stream_;
    stream->SignalEvent.disconnect(this);
    stream_ = nullptr;
    fill_ = 0;
    return stream;
}

void HttpBase::MarkProgress() {
    progress_tick_ = TickNow();
    unmarked_bytes_ = 0;
}

// A trickle of a few bytes now and then is not progress: only each further
// kProgressBytes moves the tick.
void HttpBase::CountMoved(size_t bytes) {
    unmarked_bytes_ += bytes;
    if (unmarked_bytes_ < kProgressBytes) return;
    MarkProgress();
}

bool HttpBase::IsConnected() const { return stream_ && stream_->GetState() == SS_OPEN; }

void HttpBase::Send(HttpData* message) {
    if (mode_ != HM_NONE) return;
    if (!IsConnected()) {
        OnStreamClosed(kNotOpen);
        return;
    }
    mode_ = HM_SEND;
    ++exchange_;
    message_ = message;
    fill_ = 0;
    discard_body_ = false;
    std::string encoding;
    chunked_output_ = message->HasHeader(HH_TRANSFER_ENCODING, &encoding) && encoding == "chunked";
    // Room stays for the line end and the empty line that may follow at once.
    fill_ = message->FormatLeader(buffer_, kBufferSize - 4);
    std::memcpy(buffer_ + fill_, "\r\n", 2);
    fill_ += 2;
    header_cursor_ = message->begin();
    headers_pending_ = true;
    FillHeaders();
    PumpOutput();
}

void HttpBase::Receive(HttpData* message) {
    if (mode_ != HM_NONE) return;
    if (!IsConnected()) {
        OnStreamClosed(kNotOpen);
        return;
    }
    mode_ = HM_RECV;
    ++exchange_;
    message_ = message;
    discard_body_ = false;
    Reset();
    // An answer that followed an informational one may already be buffered,
    // and data that came while sending raised a read event nobody took.
    if (fill_ > 0 && ParseBuffered()) return;
    ReadInput();
}

void HttpBase::Abort(HttpError error) {
    if (mode_ == HM_NONE) return;
    if (stream_) stream_->Close();
    EndExchange(error);
}

void HttpBase::EndExchange(HttpError error) {
    const HttpMode ended = mode_;
    ++exchange_;
    mode_ = HM_NONE;
    message_ = nullptr;
    if (notify_) notify_->OnComplete(ended, error);
}

void HttpBase::OnStreamEvent(StreamInterface* stream, int events, int error) {
    if (stream != stream_) return;
    if (mode_ == HM_CONNECT && (events & SE_OPEN)) {
        // A stream reconnected while its open event was being delivered
        // (an answer and a redirect handled within it) hears that event
        // again here: the new connection is still opening.
        if (stream_->GetState() == SS_OPEN) EndExchange(HE_NONE);
    } else if (mode_ == HM_SEND && (events & SE_WRITE)) {
        PumpOutput();
    } else if (mode_ == HM_RECV && (events & SE_READ)) {
        ReadInput();
    } else if (events & SE_CLOSE) {
        OnStreamClosed(error);
    }
}

void HttpBase::OnStreamClosed(int error) {
    if (stream_) stream_->Close();
    if (mode_ == HM_RECV && error == 0) {
        EndOfStream();
    } else if (mode_ != HM_NONE) {
        EndExchange(HttpErrorForClose(error));
    } else if (notify_) {
        notify_->OnClosed(HttpErrorForClose(error));
    }
}

void HttpBase::FillHeaders() {
    // A header line is accepted while the fill stays below this mark, which
    // keeps room for the empty line that ends the block.
    constexpr size_t kHeaderMark = kBufferSize - 3;
    for (; header_cursor_ != message_->end(); ++header_cursor_) {
        const std::string& name = header_cursor_->first;
        const std::string& value = header_cursor_->second;
        const size_t length =
            FormatTextBounded(buffer_ + fill_, kBufferSize - fill_, "%.*s: %.*s\r\n", static_cast<int>(name.size()),
                              name.data(), static_cast<int>(value.size()), value.data());
        if (fill_ + length < kHeaderMark) {
            fill_ += length;
        } else if (fill_ > 0) {
            return;  // the rest follows once the buffer is written
        }
        // else: too long even for an empty buffer; it is dropped.
    }
    if (kBufferSize - fill_ < 2) return;
    std::memcpy(buffer_ + fill_, "\r\n", 2);
    fill_ += 2;
    headers_pending_ = false;
}

bool HttpBase::WriteBuffer() {
    size_t offset = 0;
    while (offset < fill_) {
        size_t written = 0;
        int error = 0;
        const StreamResult result = stream_->Write(buffer_ + offset, fill_ - offset, &written, &error);
        if (result == SR_SUCCESS && written > 0) {
            offset += written;
            CountMoved(written);
        } else if (result == SR_SUCCESS || result == SR_BLOCK) {
            std::memmove(buffer_, buffer_ + offset, fill_ - offset);
            fill_ -= offset;
            return false;
        } else {
            OnStreamClosed(error);
            return false;
        }
    }
    fill_ = 0;
    return true;
}

void HttpBase::PumpOutput() {
    // Chunked output frames each piece with an 8-digit size line in front
    // ("%08x\r\n", 10 bytes) and a line end behind.
    constexpr size_t kChunkHead = 10;
    constexpr size_t kChunkTail = 2;
    for (;;) {
        if (!WriteBuffer()) return;
        if (headers_pending_) {
            FillHeaders();
            continue;
        }
        StreamInterface* document = message_->document.get();
        if (!document) {
            EndExchange(HE_NONE);
            return;
        }
        char* data = chunked_output_ ? buffer_ + kChunkHead : buffer_;
        const size_t room = chunked_output_ ? kBufferSize - kChunkHead - kChunkTail : kBufferSize;
        size_t read = 0;
        int error = 0;
        const StreamResult result = document->Read(data, room, &read, &error);
        if (result == SR_SUCCESS && read > 0) {
            if (chunked_output_) {
                char head[24];
                std::snprintf(head, sizeof(head), "%.*x\r\n", 8, static_cast<unsigned>(read));
                std::memcpy(buffer_, head, kChunkHead);
                std::memcpy(data + read, "\r\n", kChunkTail);
                fill_ = kChunkHead + read + kChunkTail;
            } else {
                fill_ = read;
            }
        } else if (result == SR_EOS || result == SR_SUCCESS) {
            if (!chunked_output_) {
                EndExchange(HE_NONE);
                return;
            }
            std::memcpy(buffer_, "0\r\n\r\n", 5);
            fill_ = 5;
            chunked_output_ = false;
        } else {
            EndExchange(HE_STREAM);
            return;
        }
    }
}

bool HttpBase::ParseBuffered() {
    size_t consumed = 0;
    HttpError error = HE_NONE;
    const uint32_t exchange = exchange_;
    const bool more = Parse(buffer_, fill_, &consumed, &error);
    // The receiver may have ended this exchange from its header callback
    // (and even begun another): then the buffer is no longer this one's.
    if (exchange != exchange_) return true;
    std::memmove(buffer_, buffer_ + consumed, fill_ - consumed);
    fill_ -= consumed;
    if (more && fill_ < kBufferSize) return false;
    // A full buffer without a complete line can never make progress.
    Finish(more ? HE_OVERFLOW : error);
    return true;
}

void HttpBase::ReadInput() {
    for (int reads = 0; reads < kMaxReadsPerEvent; ++reads) {
        size_t read = 0;
        int error = 0;
        const StreamResult result = stream_->Read(buffer_ + fill_, kBufferSize - fill_, &read, &error);
        if (result == SR_BLOCK || result == SR_EOS) return;
        if (result != SR_SUCCESS) {
            OnStreamClosed(error);
            return;
        }
        fill_ += read;
        CountMoved(read);
        if (ParseBuffered()) return;
    }
}

HttpError HttpBase::OnStartLine(const char* line, size_t length) { return message_->ParseLeader(line, length); }

HttpError HttpBase::OnHeader(const char* name, size_t name_length, const char* value, size_t value_length) {
    message_->ChangeHeader(std::string(name, name_length), std::string(value, value_length), HC_AUTO);
    return HE_NONE;
}

HttpError HttpBase::OnHeadersEnd(bool chunked, uint32_t* data_size) {
    if (!notify_) return HE_NONE;
    const HttpError error = notify_->OnHeaderComplete(chunked, data_size);
    // The receiver may have ended the exchange from there (a reset): the
    // parse must stop without touching the forgotten message.
    return mode_ == HM_RECV ? error : HE_OPERATION_CANCELLED;
}

HttpError HttpBase::OnBody(const char* data, size_t length, size_t* taken) {
    if (discard_body_ || !message_->document) {
        *taken = length;
        return HE_NONE;
    }
    int error = 0;
    const StreamResult result = message_->document->WriteFully(data, length, taken, &error);
    return result == SR_SUCCESS ? HE_NONE : HE_STREAM;
}

void HttpBase::OnFinished(HttpError error) {
    if (mode_ == HM_RECV) EndExchange(error);
}

}  // namespace netbase
