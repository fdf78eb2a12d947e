// The HTTP parser as a table of messages, each fed whole and split at every
// byte, with the numbers from the wire that must never be trusted blindly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/http_parser.h"

using namespace netbase;

namespace {

// Records what the parser hands out; the start line goes through the real
// response record so that malformed status lines fail as they would live.
class RecordingParser : public HttpParser {
public:
    // Headers are flattened to "name=value;" in the order they arrive, so one string comparison
    // covers names, values, order and trimming.
    std::string headers;
    std::string body;
    // No finished message in the tables expects -1, so it stands for "OnFinished has not run" when
    // Feed copies it into the outcome.
    int finished = -1;
    int finish_calls = 0;
    HttpResponseData response;

protected:
    HttpError OnStartLine(const char* line, size_t length) override { return response.ParseLeader(line, length); }
    HttpError OnHeader(const char* name, size_t nl, const char* value, size_t vl) override {
        headers += std::string(name, nl) + "=" + std::string(value, vl) + ";";
        return HE_NONE;
    }
    HttpError OnHeadersEnd(bool, uint32_t*) override { return HE_NONE; }
    // A body may come in several calls, so the pieces are appended. Reporting the full length as
    // taken means that the receiver never holds the parser back.
    HttpError OnBody(const char* data, size_t length, size_t* taken) override {
        body.append(data, length);
        *taken = length;
        return HE_NONE;
    }
    void OnFinished(HttpError error) override {
        finished = error;
        ++finish_calls;
    }
};

struct Outcome {
    int error;  // -1: still waiting for more when the input ran out
    std::string body;
    std::string headers;
};

// Feeds the pieces the way a connection does: unconsumed bytes stay in front
// of the next piece. `close` ends the stream after the last piece.
Outcome Feed(const std::vector<std::string>& pieces, bool close) {
    RecordingParser parser;
    parser.Reset();
    std::string pending;
    for (const auto& piece : pieces) {
        pending += piece;
        size_t consumed = 0;
        HttpError error = HE_NONE;
        // Parse is given everything still pending, not just the new piece, so a line cut by a
        // piece boundary is seen whole once its rest has come.
        const bool more = parser.Parse(pending.data(), pending.size(), &consumed, &error);
        pending.erase(0, consumed);
        // False ends the message on success as well as on failure, and the error tells which. The
        // loop stops here, so later pieces are not fed.
        if (!more) {
            parser.Finish(error);
            break;
        }
    }
    // What the close means depends on the message: a body without a length ends with 0, while
    // "half" against a length of 9 ends with 2. A message that has already finished gets no second
    // end.
    if (close && parser.finish_calls == 0) parser.EndOfStream();
    EXPECT_LE(parser.finish_calls, 1);
    return {parser.finished, parser.body, parser.headers};
}

// The body is what had been delivered when parsing stopped, so a failing case can have one too:
// "junk after chunk" expects error 1 and still the "ab" before the junk.
struct Case {
    const char* name;
    std::string message;
    bool close;  // the peer closes after the message
    int error;
    std::string body;
};

// The length must match the chunk size "1a" used below: 1 * 16 + 10 = 26.
const std::string k26(26, 'z');

// Errors are HttpError values written as numbers: 0 for a complete message, 1 for one that is
// refused, 2 for a stream that ended too early. -1 comes from the recorder and means that no end
// was reported.
std::vector<Case> Cases() {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // If a length of 2 and chunked coding are both given, the chunk sizes decide and the three
    // bytes "abc" come out. Sizes have to fit in 32 bits and may not be all ones, so 4294967295,
    // 4294967296, FFFFFFFF and 100000000 are refused with an empty body.
    return {
        {"content length", ok + "Content-Length: 5\r\n\r\nhello", false, 0, "hello"},
        {"content length blanks skipped", ok + "Content-Length: \t 5  \r\n\r\nhello", false, 0, "hello"},
        {"zero length", ok + "Content-Length: 0\r\n\r\n", false, 0, ""},
        {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", false, 0, "hi"},
        {"chunked with trailers",
         ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1a\r\n" + k26 + "\r\n0\r\nX-Sum: 1\r\nX-B: 2\r\n\r\n",
         false, 0, "hello" + k26},
        {"chunked any case and 0x", ok + "transfer-encoding: ChUnKeD\r\n\r\n0x3\r\nabc\r\n+2\r\nde\r\n0\r\n\r\n", false,
         0, "abcde"},
        {"chunked beats content length", ok + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         false, 0, "abc"},
        {"identity", ok + "Transfer-Encoding: identity\r\nContent-Length: 1\r\n\r\nx", false, 0, "x"},
        {"body to the close", ok + "Server: t\r\n\r\nall of it", true, 0, "all of it"},
        {"minus one", ok + "Content-Length: -1\r\n\r\nopen", true, 1, ""},
        {"all ones is no size", ok + "Content-Length: 4294967295\r\n\r\nshort", true, 1, ""},
        {"close cuts known length", ok + "Content-Length: 9\r\n\r\nhalf", true, 2, "half"},
        {"close cuts chunks", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", true, 2, "hel"},
        {"close in headers", ok + "Content-Le", true, 2, ""},
        {"chunk extensions", ok + "Transfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\n3 ; a=\"b;c\"\r\n!!!\r\n0;x\r\n\r\n",
         false, 0, "hello!!!"},
        {"coding list", ok + "Transfer-Encoding: chunked, gzip\r\n\r\n", false, 1, ""},
        {"unknown coding", ok + "Transfer-Encoding: gzip\r\n\r\n", false, 1, ""},
        {"empty chunk size", ok + "Transfer-Encoding: chunked\r\n\r\n\r\n", false, 1, ""},
        {"junk after chunk", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabXY\r\n0\r\n\r\n", false, 1, "ab"},
        {"negative chunk", ok + "Transfer-Encoding: chunked\r\n\r\n-1\r\nabc", false, 1, ""},
        {"chunk of all ones", ok + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFF\r\nabc", false, 1, ""},
        {"chunk above 32 bits", ok + "Transfer-Encoding: chunked\r\n\r\n100000000\r\nabc", false, 1, ""},
        {"length without digits", ok + "Content-Length: abc\r\n\r\n", false, 1, ""},
        {"negative length", ok + "Content-Length: -5\r\n\r\nx", false, 1, ""},
        {"length above 32 bits", ok + "Content-Length: 4294967296\r\n\r\nx", false, 1, ""},
        {"length with trailing text", ok + "Content-Length: 12abc\r\n\r\nx", false, 1, ""},
        {"header without colon", ok + "Broken header\r\n\r\n", false, 1, ""},
        {"garbage status line", "ICY garbage\r\n\r\n", false, 1, ""},
        {"version 2", "HTTP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n", false, 1, ""},
        {"waits for more", ok + "Content-Length: 10\r\n\r\nabc", false, -1, "abc"},
    };
}

TEST(HttpParser, MessagesWholeAndSplitAtEveryByte) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Outcome whole = Feed({c.message}, c.close);
        // The table is compared with the whole feed, which then becomes the reference for the
        // splits. That covers the headers as well, for which the table has no column.
        EXPECT_EQ(whole.error, c.error);
        EXPECT_EQ(whole.body, c.body);
        // Running from 1 to size - 1 keeps both pieces non-empty, and the cut falls once between
        // the two bytes of each line end, inside each name and inside each chunk size.
        for (size_t split = 1; split < c.message.size(); ++split) {
            const Outcome parts = Feed({c.message.substr(0, split), c.message.substr(split)}, c.close);
            // ASSERT leaves the test at the first split that differs, where EXPECT would repeat
            // one fault for many cuts of the same message.
            ASSERT_EQ(parts.error, whole.error) << "split at " << split;
            ASSERT_EQ(parts.body, whole.body) << "split at " << split;
            ASSERT_EQ(parts.headers, whole.headers) << "split at " << split;
        }
    }
}

// Header blocks at and over their limits, fed whole and in pieces of 1000.
TEST(HttpParser, TheHeaderBlockIsBounded) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // The index makes the names distinct. With a one-digit index and a value of 1000 bytes, a line
    // is 5 + 1000 + 2 = 1007 bytes long.
    auto lines = [](size_t count, size_t value_size) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += "X-" + std::to_string(i) + ": " + std::string(value_size, 'v') + "\r\n";
        return text;
    };
    auto repeat = [](const std::string& text, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i) out += text;
        return out;
    };
    // The text stops after the zero chunk and before the closing blank line, so whatever a case
    // appends is read as trailers.
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n";
    // Size and count are separate limits. 64 lines of 1000 give 64540 bytes with the start and
    // length lines, below 65536, while three lines of 30000 pass it with few headers. Repeated
    // names count each time. 100 trailers pass although a header came before them, so the two are
    // not added up.
    struct {
        const char* name;
        std::string message;
        int error;
    } cases[] = {
        {"100 headers", ok + lines(99, 10) + "Content-Length: 1\r\n\r\nx", 0},
        {"101 headers", ok + lines(100, 10) + "Content-Length: 1\r\n\r\nx", HE_OVERFLOW},
        {"the same header 101 times", ok + repeat("X-A: 1\r\n", 101) + "\r\n", HE_OVERFLOW},
        {"just under 64 KB", ok + lines(64, 1000) + "Content-Length: 0\r\n\r\n", 0},
        {"over 64 KB in few lines", ok + lines(3, 30000) + "\r\n", HE_OVERFLOW},
        {"endless headers", ok + lines(5000, 20), HE_OVERFLOW},
        {"100 trailers", chunked + lines(100, 10) + "\r\n", 0},
        {"endless trailers", chunked + lines(5000, 20), HE_OVERFLOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feed({c.message}, false).error, c.error);
        std::vector<std::string> pieces;
        // The last piece may be shorter. The endless cases contain no closing blank line, so their
        // refusal has to come while the block is still open.
        for (size_t at = 0; at < c.message.size(); at += 1000) pieces.push_back(c.message.substr(at, 1000));
        EXPECT_EQ(Feed(pieces, false).error, c.error);
    }
}

TEST(HttpParser, HeadersAreHandedOutTrimmed) {
    // Blanks around a value go and those inside it stay. A line starting with a colon is accepted
    // as a header with an empty name, unlike a line without a colon.
    const Outcome o = Feed({"HTTP/1.1 204 No\r\nA:1\r\nB:   two words  \r\n: empty name\r\n\r\n"}, true);
    EXPECT_EQ(o.headers, "A=1;B=two words;=empty name;");
}

// The first result wins: the later protocol error and the end of the stream neither call
// OnFinished again nor change the 0. After that Parse refuses even a well-formed line and consumes
// nothing of it.
TEST(HttpParser, FinishesOnceOnly) {
    RecordingParser parser;
    parser.Finish(HE_NONE);
    parser.Finish(HE_PROTOCOL);
    parser.EndOfStream();
    EXPECT_EQ(parser.finish_calls, 1);
    EXPECT_EQ(parser.finished, 0);
    size_t consumed = 0;
    HttpError error = HE_NONE;
    EXPECT_FALSE(parser.Parse("HTTP/1.1 200 OK\r\n", 17, &consumed, &error));
    EXPECT_EQ(consumed, 0u);
}

TEST(HttpParser, NumbersFromTheWire) {
    // Lengths are decimal, with an optional plus. A minus is refused even for zero, and 4294967294
    // is the largest value accepted, because all ones is not a size.
    struct {
        const char* text;
        bool ok;
        uint32_t value;
    } lengths[] = {{"0", true, 0},          {"4294967294", true, 0xFFFFFFFEu}, {"4294967295", false, 0},
                   {"-1", false, 0},        {"-0", false, 0},                  {"+7", true, 7},
                   {"-2", false, 0},        {"4294967296", false, 0},          {"1 2", false, 0},
                   {"", false, 0},          {"0x10", false, 0},                {"99999999999999999999", false, 0}};
    for (const auto& c : lengths) {
        uint32_t v = 7;
        EXPECT_EQ(ParseContentLength(c.text, strlen(c.text), &v), c.ok) << c.text;
        // The output is compared for accepted texts; after a refusal nothing is expected of it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // Chunk sizes are hexadecimal, so "1a" is 26, and "0x" needs a digit after it. Text from a
    // semicolon on is ignored, and a blank is accepted before the semicolon but not at the end.
    // The limit is on the value and not on the digits: sixteen zeros and a 1 give 1.
    struct {
        const char* text;
        bool ok;
        uint32_t value;
    } chunks[] = {{"1a", true, 26},       {"1A", true, 26},        {" 0x1a", true, 26},      {"+1a", true, 26},
                  {"0", true, 0},         {"FFFFFFFE", true, 0xFFFFFFFEu}, {"FFFFFFFF", false, 0}, {"-1", false, 0},
                  {"1a;x", true, 26},     {"0x", false, 0},        {"g", false, 0},          {"1a ", false, 0},
                  {"00000000000000001", true, 1}, {"5;name=val", true, 5}, {"5 ;a=\"b;c\"", true, 5},
                  {";x", false, 0},       {"g;x", false, 0}};
    for (const auto& c : chunks) {
        uint32_t v = 7;
        EXPECT_EQ(ParseChunkSize(c.text, strlen(c.text), &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
