/*
 * Runs the byte streams of the base library through their public calls: the memory, null, string
 * and file streams first, then the adapters that wrap another stream. Calls return a StreamResult,
 * while byte counts and error codes come back through pointers that may be null. A memory stream
 * reads and writes at one shared position, so data just written has to be rewound before it is
 * read back. The string stream differs: it appends and leaves its read position alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/byte_stream.h"
#include "tests/support/test_support.h"

using namespace netbase;

TEST(StreamTest, MemoryStreamGrowth) {
    MemoryStream m;
    size_t n = 0;
    ASSERT_EQ(m.Write("x", 1, &n, nullptr), SR_SUCCESS);
    // The first byte brings in 256 bytes of room. Needing 301 then takes it to 512, which both
    // doubling and rounding up to a multiple of 256 would give.
    EXPECT_EQ(m.GetCapacity(), 256u);
    std::string more(300, 'y');
    ASSERT_EQ(m.Write(more.data(), more.size(), &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(n, 300u);
    EXPECT_EQ(m.GetCapacity(), 512u);
    EXPECT_EQ(m.GetLength(), 301u);
    // A rewind overwrites in place.
    m.Rewind();
    m.Write("ab", 2, nullptr, nullptr);
    EXPECT_EQ(m.GetLength(), 301u);
    // "ab" replaces the "x" and the first "y", so the third byte is still a "y"; nothing after the
    // write is cut off.
    EXPECT_EQ(std::string(m.GetBuffer(), 3), "aby");
}

TEST(StreamTest, MemoryStreamReadsAndEnds) {
    MemoryStream empty;
    char buf[8];
    size_t n = 42;
    int err = 0;
    EXPECT_EQ(empty.Read(buf, sizeof(buf), &n, &err), SR_EOS);
    EXPECT_EQ(err, -1);
    // At the end of the stream the count is left as it was, so callers must look at the result
    // before they use it.
    EXPECT_EQ(n, 42u);

    MemoryStream m("hello");
    // Contents given at construction take exactly their own size, with no terminator and no
    // 256-byte minimum.
    EXPECT_EQ(m.GetCapacity(), 5u);
    EXPECT_EQ(m.Read(buf, 3, &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(n, 3u);
    // A short read is still a success: 2 of the 8 bytes asked for are left. The end is reported by
    // the next read, which finds nothing.
    EXPECT_EQ(m.Read(buf, 8, &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(m.Read(buf, 8, &n, nullptr), SR_EOS);
    // The position may stand at the length, 5, but not beyond it.
    EXPECT_FALSE(m.SetPosition(6));
    EXPECT_TRUE(m.SetPosition(5));
    size_t size = 0;
    EXPECT_TRUE(m.GetSize(&size));
    EXPECT_EQ(size, 5u);
}

TEST(StreamTest, MemoryStreamReserveIsBoundedButWritesStillGrow) {
    MemoryStream m;
    EXPECT_TRUE(m.ReserveSize(1000));
    EXPECT_EQ(m.GetCapacity(), 1000u);
    // A size announced by a peer (4 GiB here) does not allocate that much.
    EXPECT_TRUE(m.ReserveSize(0xFFFFFFFFu));
    EXPECT_EQ(m.GetCapacity(), MemoryStream::kMaxReserve);
    // The cap holds for reservations alone; ten bytes more than kMaxReserve can still be written.
    std::string big(MemoryStream::kMaxReserve + 10, 'b');
    EXPECT_EQ(m.WriteFully(big.data(), big.size(), nullptr, nullptr), SR_SUCCESS);
    EXPECT_EQ(m.GetLength(), big.size());
}

TEST(StreamTest, MemoryStreamSetContentsKeepsThePositionInside) {
    MemoryStream m("0123456789");
    // Position 8 lies outside the new two-byte contents, so it is pulled back to 2 and the next
    // write appends.
    m.SetPosition(8);
    m.SetContents("ab", 2);
    EXPECT_EQ(m.GetPosition(), 2u);
    m.Write("c", 1, nullptr, nullptr);
    EXPECT_EQ(std::string(m.GetBuffer(), m.GetLength()), "abc");
}

TEST(StreamTest, NullStream) {
    NullStream s;
    size_t n = 0;
    int err = 0;
    char c;
    // Reading reports an error, not the end of the stream. PumpCopiesUntilEnd relies on this
    // difference.
    EXPECT_EQ(s.Read(&c, 1, &n, &err), SR_ERROR);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(s.Write("abc", 3, &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(n, 3u);
    size_t size = 1;
    EXPECT_TRUE(s.GetSize(&size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(s.Rewind());
}

TEST(StreamTest, StringStream) {
    std::string text = "ab";
    StringStream rw(&text);
    EXPECT_EQ(rw.Write("cd", 2, nullptr, nullptr), SR_SUCCESS);
    EXPECT_EQ(text, "abcd");
    char buf[8];
    size_t n = 0;
    // The read starts at "a" although "cd" was written first.
    EXPECT_EQ(rw.Read(buf, 8, &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(std::string(buf, n), "abcd");
    EXPECT_EQ(rw.Read(buf, 8, &n, nullptr), SR_EOS);
    EXPECT_TRUE(rw.Rewind());
    EXPECT_EQ(rw.Read(buf, 1, &n, nullptr), SR_SUCCESS);

    const std::string fixed = "xyz";
    // Built from a const string instead of a pointer, the stream is read-only, so writing and
    // reserving are both refused.
    StringStream ro(fixed);
    int err = 0;
    EXPECT_EQ(ro.Write("q", 1, nullptr, &err), SR_ERROR);
    EXPECT_EQ(err, -1);
    EXPECT_FALSE(ro.ReserveSize(10));
    size_t size = 0;
    EXPECT_TRUE(ro.GetSize(&size));
    EXPECT_EQ(size, 3u);
}

TEST(StreamTest, ReadTextLineKeepsCarriageReturn) {
    MemoryStream m("ab\r\ncd");
    std::string line;
    EXPECT_EQ(m.ReadTextLine(&line), SR_SUCCESS);
    EXPECT_EQ(line, "ab\r");
    // The last line needs no newline to count as a success; SR_EOS comes when no characters are
    // left.
    EXPECT_EQ(m.ReadTextLine(&line), SR_SUCCESS);
    EXPECT_EQ(line, "cd");
    EXPECT_EQ(m.ReadTextLine(&line), SR_EOS);
}

TEST(StreamTest, PumpCopiesUntilEnd) {
    std::string src(1000, 's');
    // The pattern repeats every 26 bytes, which does not divide the 64-byte buffer, so swapped
    // chunks would show. The copy takes 15 full chunks and one of 40 bytes.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>('a' + i % 26);
    StringStream source(src);
    MemoryStream sink;
    char buffer[64];
    // Pump returns the result that stopped it, so a complete copy ends in SR_EOS, not SR_SUCCESS.
    EXPECT_EQ(StreamInterface::Pump(&source, buffer, sizeof(buffer), &sink), SR_EOS);
    EXPECT_EQ(std::string(sink.GetBuffer(), sink.GetLength()), src);
    NullStream failing;
    EXPECT_EQ(StreamInterface::Pump(&failing, buffer, sizeof(buffer), &sink), SR_ERROR);
}

TEST(StreamTest, FileStreamRoundTrip) {
    const std::string dir = orvo_test::TempDir("base_file_stream");
    const std::string path = dir + "/f.bin";
    FileStream f;
    char buf[16];
    size_t n = 0;
    EXPECT_EQ(f.Read(buf, 1, &n, nullptr), SR_EOS);  // closed
    EXPECT_EQ(f.GetState(), SS_CLOSED);
    ASSERT_TRUE(f.Open(path, "wb"));
    EXPECT_EQ(f.Write("hello", 5, &n, nullptr), SR_SUCCESS);
    EXPECT_TRUE(f.Flush());
    size_t size = 0;
    EXPECT_TRUE(f.GetSize(&size));
    EXPECT_EQ(size, 5u);
    f.Close();
    EXPECT_TRUE(FileStream::GetSizeOfPath(path, &size));
    EXPECT_EQ(size, 5u);
    ASSERT_TRUE(f.Open(path, "rb"));
    EXPECT_TRUE(f.SetPosition(1));
    uint64_t pos = 0;
    EXPECT_TRUE(f.GetPosition(&pos));
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(f.Read(buf, sizeof(buf), &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(std::string(buf, n), "ello");
    EXPECT_EQ(f.Read(buf, sizeof(buf), &n, nullptr), SR_EOS);
    // Rewinding after the end has been reached makes the stream readable again.
    EXPECT_TRUE(f.Rewind());
    EXPECT_EQ(f.Read(buf, 1, &n, nullptr), SR_SUCCESS);
    EXPECT_FALSE(f.Open(dir + "/missing/x", "rb"));
    EXPECT_FALSE(FileStream::GetSizeOfPath(dir + "/missing", &size));
}

namespace {
// Keeps the latest event only. Deriving from has_slots drops the connection when the log is
// destroyed, which here happens before the adapter goes.
struct EventLog : sigslot::has_slots {
    void On(StreamInterface* s, int events, int error) {
        from = s;
        flags = events;
        err = error;
    }
    StreamInterface* from = nullptr;
    int flags = 0, err = 0;
};
}  // namespace

TEST(StreamTest, AdapterForwardsAndPassesEventsOn) {
    auto* inner = new MemoryStream("abc");
    StreamAdapterInterface adapter(inner);
    EventLog log;
    adapter.SignalEvent.connect(&log, &EventLog::On);
    inner->SignalEvent(inner, SE_READ, 7);
    // The adapter names itself as the source, although the event was raised for the inner stream;
    // flags and error code pass unchanged.
    EXPECT_EQ(log.from, &adapter);
    EXPECT_EQ(log.flags, SE_READ);
    EXPECT_EQ(log.err, 7);
    char buf[4];
    size_t n = 0;
    EXPECT_EQ(adapter.Read(buf, 4, &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(n, 3u);
    StreamInterface* back = adapter.Detach();
    EXPECT_EQ(back, inner);
    // Cleared first, so that a pointer left from the earlier event cannot hide one passed on after
    // Detach.
    log.from = nullptr;
    inner->SignalEvent(inner, SE_READ, 0);
    EXPECT_EQ(log.from, nullptr);
    adapter.Attach(new MemoryStream("z"));
    delete back;
}

namespace {
// A sink that accepts `room` bytes, then fails.
class LimitedStream : public MemoryStream {
public:
    explicit LimitedStream(size_t room) : room_(room) {}
    StreamResult Write(const void* data, size_t length, size_t* written, int* error) override {
        // All or nothing: with 3 bytes held and room for 4, a write of 3 stores none of them.
        if (GetLength() + length > room_) {
            if (error) *error = 28;
            return SR_ERROR;
        }
        return MemoryStream::Write(data, length, written, error);
    }

private:
    size_t room_;
};
}  // namespace

TEST(StreamTest, TapFailureStopsTappingOnly) {
    auto* tap = new LimitedStream(4);
    StreamTap t(new MemoryStream(), tap);
    EXPECT_EQ(t.Write("abc", 3, nullptr, nullptr), SR_SUCCESS);
    EXPECT_EQ(t.Write("def", 3, nullptr, nullptr), SR_SUCCESS);  // the tap fails here
    // This byte would fit the tap, as 3 + 1 is not above 4. Its absence there shows that tapping
    // ended with the first failure.
    EXPECT_EQ(t.Write("g", 1, nullptr, nullptr), SR_SUCCESS);    // no more tapping
    int err = 0;
    EXPECT_EQ(t.TapResult(&err), SR_ERROR);
    EXPECT_EQ(err, 28);
    EXPECT_EQ(std::string(tap->GetBuffer(), tap->GetLength()), "abc");
    t.Rewind();
    char buf[16];
    size_t n = 0;
    EXPECT_EQ(t.Read(buf, sizeof(buf), &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(std::string(buf, n), "abcdefg");
    // DetachTap hands ownership back, so the raw pointer used above stays valid until this
    // unique_ptr goes.
    std::unique_ptr<StreamInterface> back(t.DetachTap());
    EXPECT_EQ(back.get(), tap);
}

TEST(StreamTest, LoggingAdapterPassesDataThrough) {
    LoggingAdapter log(new MemoryStream(), 2, "label", true);
    EXPECT_EQ(log.Write("xy", 2, nullptr, nullptr), SR_SUCCESS);
    log.Rewind();
    char buf[4];
    size_t n = 0;
    EXPECT_EQ(log.Read(buf, 4, &n, nullptr), SR_SUCCESS);
    EXPECT_EQ(n, 2u);
}
