// The HTTP connection over a scripted stream: what it writes (headers,
// chunked documents), how it reads within its buffer and read budget, and how
// stream closes and failures map to its error codes.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/http_base.h"
#include "base/socket.h"

using namespace netbase;

namespace {

// A stream whose reads come from a script of pieces ("" answers would-block),
// whose writes are collected up to a room that may be exhausted, and whose
// events the test raises.
class ScriptStream : public StreamInterface {
public:
    StreamState GetState() const override { return state; }
    // One call serves at most one piece, so the script decides where reads are cut. A piece longer
    // than the caller's buffer is handed out over several calls. An empty piece is used up by a
    // single would-block, while an exhausted script keeps blocking and doesn't report an end.
    StreamResult Read(void* buffer, size_t length, size_t* read, int* error) override {
        ++reads;
        if (pieces.empty() || pieces.front().empty()) {
            if (!pieces.empty()) pieces.pop_front();
            return SR_BLOCK;
        }
        std::string& piece = pieces.front();
        const size_t n = std::min(length, piece.size());
        std::memcpy(buffer, piece.data(), n);
        piece.erase(0, n);
        if (piece.empty()) pieces.pop_front();
        if (read) *read = n;
        if (error) *error = 0;
        return SR_SUCCESS;
    }
    // Takes as much as the room allows and reports the shorter count. With room for 5000, a write
    // of 8000 takes 5000 and the next one blocks until the test grants more.
    StreamResult Write(const void* data, size_t length, size_t* written, int*) override {
        if (room == 0) return SR_BLOCK;
        const size_t n = std::min(length, room);
        room -= n;
        out.append(static_cast<const char*>(data), n);
        if (written) *written = n;
        return SR_SUCCESS;
    }
    // Records the call without raising SE_CLOSE, so a test sees the closes made by the connection
    // apart from those it raises itself.
    void Close() override {
        state = SS_CLOSED;
        ++closes;
    }
    bool GetSize(size_t*) const override { return false; }
    bool ReserveSize(size_t) override { return true; }
    bool Rewind() override { return false; }

    void Raise(int events, int error = 0) { SignalEvent(this, events, error); }

    StreamState state = SS_OPEN;
    std::deque<std::string> pieces;
    std::string out;
    size_t room = SIZE_MAX;
    int reads = 0;
    int closes = 0;
};

// A document that fails every write.
class BrokenDocument : public NullStream {
public:
    // The error number is arbitrary to these tests: they expect HE_STREAM whatever the document
    // reports.
    StreamResult Write(const void*, size_t, size_t*, int* error) override {
        if (error) *error = 28;
        return SR_ERROR;
    }
};

// Records what the connection reports so that tests can check it afterwards. OnComplete ends an
// exchange and OnClosed tells of a close outside one; keeping them in separate lists shows which
// path was taken.
struct Receiver : IHttpNotify {
    HttpError OnHeaderComplete(bool is_chunked, uint32_t* size) override {
        ++headers;
        chunked = is_chunked;
        announced = *size;
        return header_answer;
    }
    void OnComplete(HttpMode mode, HttpError error) override { completes.push_back({mode, error}); }
    void OnClosed(HttpError error) override { closed.push_back(error); }

    int headers = 0;
    bool chunked = false;
    uint32_t announced = 0;
    HttpError header_answer = HE_NONE;
    std::vector<std::pair<HttpMode, HttpError>> completes;
    std::vector<HttpError> closed;
};

// The stream is open by default, so the connection is ready for Send or Receive once built.
// Members are destroyed in reverse order, so http goes before the stream and the receiver it was
// given.
struct Connection {
    Connection() {
        http.notify(&receiver);
        EXPECT_TRUE(http.Attach(&stream));
    }
    ~Connection() { http.Detach(); }
    ScriptStream stream;
    Receiver receiver;
    HttpBase http;
};

// Decodes chunked output, checking that every size line has eight digits.
std::string Dechunk(const std::string& wire, std::vector<size_t>* sizes) {
    // Failures come back as text in angle brackets, so the comparison in the test fails and prints
    // the reason.
    std::string body;
    size_t pos = 0;
    for (;;) {
        const size_t eol = wire.find("\r\n", pos);
        if (eol == std::string::npos) return "<no size line>";
        const std::string line = wire.substr(pos, eol - pos);
        const size_t size = std::stoul(line, nullptr, 16);
        // The closing chunk is written as a single 0 and is exempt from the eight digits. A line
        // "00000064" passes and gives 100 bytes.
        if (size > 0 && line.size() != 8) return "<size line " + line + ">";
        sizes->push_back(size);
        pos = eol + 2;
        // Just the final blank line may follow the zero chunk; extra bytes count as a bad end.
        if (size == 0) return wire.substr(pos) == "\r\n" ? body : "<bad end>";
        body += wire.substr(pos, size);
        pos += size;
        if (wire.compare(pos, 2, "\r\n") != 0) return "<no chunk end>";
        pos += 2;
    }
}

TEST(HttpBase, SendsAHundredByteDocumentAsOneChunk) {
    Connection c;
    HttpRequestData request;
    request.verb = HV_POST;
    request.path = "/up";
    const std::string document(100, 'd');  // a read-only string stream reads the caller's text
    request.SetContent("text/plain", new StringStream(document));
    request.SetHeader(HH_TRANSFER_ENCODING, "chunked");
    c.http.Send(&request);
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    EXPECT_EQ(c.receiver.completes[0], std::make_pair(HM_SEND, HE_NONE));
    const std::string& out = c.stream.out;
    const size_t body = out.find("\r\n\r\n") + 4;
    EXPECT_EQ(out.substr(0, 19), "POST /up HTTP/1.1\r\n");
    // 100 bytes are 64 in hexadecimal, padded to eight digits.
    EXPECT_EQ(out.substr(body), "00000064\r\n" + std::string(100, 'd') + "\r\n0\r\n\r\n");
}

TEST(HttpBase, SendsALargeDocumentChunkedThroughABlockingStream) {
    Connection c;
    std::string document(100 * 1024, 0);
    // The i / 251 term shifts the pattern as it goes, so it doesn't simply repeat every 256 bytes
    // and a lost or doubled stretch shows up in the comparison.
    for (size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 7 + i / 251);
    HttpRequestData request;
    request.verb = HV_PUT;
    request.path = "/big";
    request.SetContent("application/octet-stream", new StringStream(document));
    request.SetHeader(HH_TRANSFER_ENCODING, "chunked");
    // Too little for the document, so Send returns with the exchange unfinished and the write
    // events below must carry it on.
    c.stream.room = 5000;
    c.http.Send(&request);
    // The limit of 1000 just stops a hang: after the first 5000 bytes, the remaining 97400 of the
    // body need at least 13 events of 7919.
    for (int events = 0; c.receiver.completes.empty() && events < 1000; ++events) {
        c.stream.room = 7919;  // an odd amount per write event cuts chunks anywhere
        c.stream.Raise(SE_WRITE);
    }
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    EXPECT_EQ(c.receiver.completes[0].second, HE_NONE);
    const std::string& out = c.stream.out;
    std::vector<size_t> sizes;
    EXPECT_EQ(Dechunk(out.substr(out.find("\r\n\r\n") + 4), &sizes), document);
    // Eight digits and two line ends add 12 bytes to a chunk, so 32756 bytes of data make 32768 on
    // the wire, exactly 32 KiB.
    EXPECT_EQ(sizes.front(), 32756u);
}

TEST(HttpBase, DropsAHeaderTooLongForTheBufferAndSendsTheOthers) {
    Connection c;
    HttpRequestData request;
    request.path = "/";
    request.SetHeader("X-Before", "1");
    request.SetHeader("X-Huge", std::string(40000, 'h'));
    request.SetHeader("X-Long", std::string(30000, 'l'));  // fits, but only in a buffer of its own
    request.SetHeader("X-After", "2");
    c.http.Send(&request);
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    const std::string& out = c.stream.out;
    EXPECT_EQ(out.find("X-Huge"), std::string::npos);
    EXPECT_NE(out.find("X-Before: 1\r\n"), std::string::npos);
    EXPECT_NE(out.find("X-Long: " + std::string(30000, 'l') + "\r\n"), std::string::npos);
    EXPECT_NE(out.find("X-After: 2\r\n"), std::string::npos);
    // Dropping one header must not cost the blank line that ends the block.
    EXPECT_EQ(out.substr(out.size() - 4), "\r\n\r\n");
}

TEST(HttpBase, ReadsAnAnswerIntoTheDocument) {
    Connection c;
    HttpResponseData response;
    auto* document = new std::string;
    // The string outlives its use by the stream because keep owns it; the stream writes through
    // the plain pointer.
    std::unique_ptr<std::string> keep(document);
    response.document.reset(new StringStream(document));
    // The first cut falls inside a header name, and the body's start arrives together with the
    // headers. The empty piece then ends Receive with 5 of 11 bytes, and the read event brings the
    // other 6.
    c.stream.pieces = {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 11\r\nX-A: 1\r\nX-A: 2\r\n\r\nhello", "", " world"};
    c.http.Receive(&response);
    EXPECT_TRUE(c.receiver.completes.empty());
    EXPECT_EQ(c.receiver.headers, 1);
    EXPECT_EQ(c.receiver.announced, 11u);
    c.stream.Raise(SE_READ);
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    EXPECT_EQ(c.receiver.completes[0], std::make_pair(HM_RECV, HE_NONE));
    EXPECT_EQ(*document, "hello world");
    EXPECT_EQ(response.scode, 200u);
    auto range = response.HeaderRange("x-a");
    // Names are found regardless of case, and the two X-A lines have been joined into one entry.
    EXPECT_EQ(std::distance(range.first, range.second), 1);
    EXPECT_EQ(range.first->second, "1,2");
}

TEST(HttpBase, ALineLongerThanTheBufferOverflows) {
    Connection c;
    HttpResponseData response;
    // No line end follows the long value, so the line can't be parsed piece by piece and the
    // buffer fills up.
    c.stream.pieces = {"HTTP/1.1 200 OK\r\nX-Long: " + std::string(40000, 'x')};
    c.http.Receive(&response);
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    EXPECT_EQ(c.receiver.completes[0].second, HE_OVERFLOW);
}

TEST(HttpBase, ReadsAtMostTwentyOneTimesPerEvent) {
    Connection c;
    HttpResponseData response;
    c.stream.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"};
    // Single bytes make each read bring little, so the read budget runs out before the data does.
    for (int i = 0; i < 100; ++i) c.stream.pieces.push_back("b");
    c.http.Receive(&response);
    // The budget also holds for the reads made directly by Receive. At 21 reads a time, the 101
    // pieces take five rounds: two are counted here, and the loop below needs three more.
    EXPECT_EQ(c.stream.reads, HttpBase::kMaxReadsPerEvent);
    c.stream.Raise(SE_READ);
    EXPECT_EQ(c.stream.reads, 2 * HttpBase::kMaxReadsPerEvent);
    for (int i = 0; i < 10 && c.receiver.completes.empty(); ++i) c.stream.Raise(SE_READ);
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    EXPECT_EQ(c.receiver.completes[0].second, HE_NONE);
}

TEST(HttpBase, ADocumentThatCannotBeWrittenIsAStreamError) {
    Connection c;
    HttpResponseData response;
    response.document.reset(new BrokenDocument);
    c.stream.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"};
    c.http.Receive(&response);
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    // A failure on the receiving side's own document is told apart from a socket failure.
    EXPECT_EQ(c.receiver.completes[0].second, HE_STREAM);
}

TEST(HttpBase, DiscardedBodiesAreTakenAndDropped) {
    Connection c;
    HttpResponseData response;
    response.document.reset(new BrokenDocument);
    c.stream.pieces = {"HTTP/1.1 302 Found\r\nContent-Length: 3\r\n\r\nabc"};
    // Discarding has to be asked for in the header callback, after the status is known and before
    // the first body byte is written. The document fails on any write, so HE_NONE proves that the
    // three bytes were consumed without reaching it.
    struct Discarding : Receiver {
        HttpBase* http = nullptr;
        HttpError OnHeaderComplete(bool, uint32_t*) override {
            http->SetDiscardBody(true);
            return HE_NONE;
        }
    } receiver;
    receiver.http = &c.http;
    c.http.notify(&receiver);
    c.http.Receive(&response);
    ASSERT_EQ(receiver.completes.size(), 1u);
    EXPECT_EQ(receiver.completes[0].second, HE_NONE);
}

TEST(HttpBase, ClosesMapToErrorCodes) {
    struct {
        const char* name;
        int stream_error;
        bool active;  // an exchange was receiving when the stream closed
        HttpError expected;
    } cases[] = {
        {"clean close mid-message", 0, true, HE_DISCONNECTED},
        {"access denied", WSAEACCES, true, HE_AUTH},
        {"certificate expired", SEC_E_CERT_EXPIRED, true, HE_CERTIFICATE_EXPIRED},
        {"reset", WSAECONNRESET, true, HE_SOCKET_ERROR},
        {"idle clean close", 0, false, HE_DISCONNECTED},
        {"idle access denied", WSAEACCES, false, HE_AUTH},
        {"idle reset", WSAECONNRESET, false, HE_SOCKET_ERROR},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c;
        HttpResponseData response;
        // Two of the five body bytes leave an active exchange waiting when the close comes. In the
        // idle cases nothing is read, as Receive isn't called.
        c.stream.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab"};
        if (k.active) c.http.Receive(&response);
        c.stream.Raise(SE_CLOSE, k.stream_error);
        // The connection closes its stream once in response to the event, whatever the error was.
        EXPECT_EQ(c.stream.closes, 1);
        if (k.active) {
            ASSERT_EQ(c.receiver.completes.size(), 1u);
            EXPECT_EQ(c.receiver.completes[0], std::make_pair(HM_RECV, k.expected));
            // The same codes apply on both paths, but a close is reported once: through OnComplete
            // during an exchange, through OnClosed otherwise.
            EXPECT_TRUE(c.receiver.closed.empty());
        } else {
            EXPECT_TRUE(c.receiver.completes.empty());
            ASSERT_EQ(c.receiver.closed.size(), 1u);
            EXPECT_EQ(c.receiver.closed[0], k.expected);
        }
    }
}

TEST(HttpBase, ConnectsSendsAndRefusesWhileBusy) {
    ScriptStream stream;
    stream.state = SS_OPENING;
    Receiver receiver;
    HttpBase http;
    http.notify(&receiver);
    ASSERT_TRUE(http.Attach(&stream));
    // Attaching a stream that is still opening starts a connect exchange. Until it ends, a second
    // stream is refused and Detach returns null instead of giving the stream up.
    EXPECT_EQ(http.mode(), HM_CONNECT);
    ScriptStream other;
    EXPECT_FALSE(http.Attach(&other));
    EXPECT_EQ(http.Detach(), nullptr);
    HttpResponseData response;
    http.Receive(&response);  // ignored: connecting
    stream.state = SS_OPEN;
    // Three events arrive in one call, as a stream may combine them. The connect completes once,
    // and the read and write parts start nothing because no exchange follows it.
    stream.Raise(SE_OPEN | SE_READ | SE_WRITE);
    ASSERT_EQ(receiver.completes.size(), 1u);
    EXPECT_EQ(receiver.completes[0], std::make_pair(HM_CONNECT, HE_NONE));
    // Detach hands the stream back unclosed, so its owner can go on using it.
    EXPECT_EQ(http.Detach(), &stream);
    EXPECT_EQ(stream.closes, 0);

    // A request on a stream that is not open is a close the receiver hears.
    ScriptStream dead;
    dead.state = SS_CLOSED;
    // Attaching a closed stream succeeds; the failure surfaces on the first Send, and through
    // OnClosed.
    ASSERT_TRUE(http.Attach(&dead));
    HttpRequestData request;
    http.Send(&request);
    ASSERT_EQ(receiver.closed.size(), 1u);
    EXPECT_EQ(receiver.closed[0], HE_SOCKET_ERROR);
    http.Detach();
}

TEST(HttpBase, AnAnswerAfterAnInformationalOneIsAlreadyBuffered) {
    Connection c;
    HttpResponseData response;
    c.stream.pieces = {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    struct Informational : Receiver {
        // Setting the size to zero ends the first answer at its blank line. It has no
        // Content-Length, so otherwise the second answer could be taken for its body.
        HttpError OnHeaderComplete(bool, uint32_t* size) override {
            *size = 0;
            return HE_NONE;
        }
    } receiver;
    c.http.notify(&receiver);
    c.http.Receive(&response);
    ASSERT_EQ(receiver.completes.size(), 1u);
    EXPECT_EQ(response.scode, 100u);
    c.http.notify(&c.receiver);
    c.http.Receive(&response);  // the stream has nothing more: it all waits in the buffer
    ASSERT_EQ(c.receiver.completes.size(), 1u);
    // The same response object is filled again, the 100 giving way to the 200.
    EXPECT_EQ(response.scode, 200u);
}

}  // namespace
