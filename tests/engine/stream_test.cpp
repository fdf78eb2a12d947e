// The local file stream: reading, positions, the end, read-only files and
// 64-bit offsets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "engine/streams/stream_file.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

// The byte at offset i is (i * 7 + 3) mod 256, so a test can work out what any offset must hold:
// 66 at offset 9, 191 at offset 100. As 7 is odd, the pattern repeats only after 256 bytes, and a
// read that is off by a few bytes shows.
std::string make_file(const std::string& dir, const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    const std::string path = dir + "/" + name;
    orvo_test::WriteFileBytes(path, bytes);
    return path;
}

TEST(StreamFile, ReadsTellsAndEnds) {
    const std::string dir = orvo_test::TempDir("engine_stream_read");
    const std::string path = make_file(dir, "bytes.bin", 5000);
    stream_file s;
    int type = -1;
    ASSERT_EQ(s.open(path.c_str(), &type, 0, {}), 1);
    EXPECT_EQ(type, stream::type_file);
    EXPECT_EQ(s.end_position(), 5000);
    EXPECT_FALSE(s.eof());

    char buf[10];
    ASSERT_EQ(s.read(buf, 10), 10);
    EXPECT_EQ(s.tell(), 10) << "a whole buffer was read ahead, tell counts what was taken";
    // position() tells how far the file itself has been read, which is a full buffer after a
    // request for 10 bytes. This needs a file at least buffer_capacity long.
    EXPECT_EQ(s.position(), stream::buffer_capacity);
    EXPECT_EQ(static_cast<unsigned char>(buf[9]), static_cast<unsigned char>(9 * 7 + 3));

    EXPECT_EQ(s.read_char(), static_cast<unsigned char>(10 * 7 + 3));
    // Takes offsets 11 to 14. In little-endian order the first byte read is the lowest, so the low
    // byte is 80, from offset 11.
    const uint32_t le = s.read_le32();
    EXPECT_EQ(le & 0xFF, static_cast<unsigned char>(11 * 7 + 3));
    ASSERT_EQ(s.seek(100), 1);
    EXPECT_EQ(s.tell(), 100);
    // Big-endian puts the first byte highest, so the upper half is 191, from offset 100.
    const uint32_t be = s.read_be16();
    EXPECT_EQ(be >> 8, static_cast<unsigned char>(100 * 7 + 3));

    // Leaves 10 of the 5000 bytes, fewer than the 64 asked for next.
    ASSERT_EQ(s.seek(4990), 1);
    char tail[64];
    EXPECT_EQ(s.read(tail, 64), 10) << "short at the end";
    EXPECT_EQ(s.read_char(), stream::end_char);
    EXPECT_TRUE(s.eof());
    s.close();
    EXPECT_EQ(s.tell(), -1);
}

TEST(StreamFile, MissingFileFailsToOpen) {
    stream_file s;
    // The type pointer may be null when the caller does not need the type.
    EXPECT_EQ(s.open("/no/such/dir/file.mp3", nullptr, 0, {}), 0);
    EXPECT_EQ(s.open("", nullptr, 0, {}), 0);
}

// Only regular files open: a named pipe without a writer, a device that
// never ends and a folder are refused at once, in whatever thread.
TEST(StreamFile, SpecialFilesAreRefusedWithoutWaiting) {
    const std::string dir = orvo_test::TempDir("engine_stream_special");
    // Opening a pipe for reading normally blocks until a writer appears, which makes this the case
    // that could hang.
    engine_test::named_pipe pipe(dir, "pipe.mp3");
    for (const std::string& path : {pipe.path, std::string("/dev/zero"), std::string("/dev/null"), dir}) {
        SCOPED_TRACE(path);
        stream_file s;
        // The open runs on its own thread so that a blocked one shows up as a time-out. The
        // explicit launch policy matters: a deferred task would run only at get(), on the test's
        // thread.
        auto opened = std::async(std::launch::async, [&] { return s.open(path.c_str(), nullptr, 0, {}); });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // get() below waits for the open to return, so a stuck one has to be let go first or
            // the test would hang instead of failing.
            pipe.release();
            ADD_FAILURE() << "the open waited";
        }
        EXPECT_EQ(opened.get(), 0);
    }
}

TEST(StreamFile, ReadOnlyFileOpensForPlaying) {
    const std::string dir = orvo_test::TempDir("engine_stream_readonly");
    const std::string path = make_file(dir, "readonly.bin", 3000);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    stream_file s;
    ASSERT_EQ(s.open(path.c_str(), nullptr, 0, {}), 1);
    char buf[100];
    EXPECT_EQ(s.read(buf, 100), 100);
    if (geteuid() != 0) {
        // Writing needs write access, which this file does not give (root has it anyway).
        EXPECT_EQ(s.write("x", 1), 0);
        EXPECT_EQ(s.read(buf, 100), 100) << "a refused write leaves the file readable";
    }
    s.close();

    // Root may write any file of its own, so also take a file that nobody
    // can open for writing: the kernel's list of online processors.
    const char* kernel_file = "/sys/devices/system/cpu/online";
    // Where this file does not exist, the rest of the test is skipped.
    if (FILE* probe = std::fopen(kernel_file, "rb")) {
        std::fclose(probe);
        // Confirms that even this user cannot open the file for update; otherwise the stream's
        // success below would say nothing about read-only files.
        FILE* rw = std::fopen(kernel_file, "r+b");
        EXPECT_EQ(rw, nullptr) << "not a read-only file here";
        if (rw) std::fclose(rw);
        stream_file k;
        ASSERT_EQ(k.open(kernel_file, nullptr, 0, {}), 1);
        // The list starts with a processor number, as in "0-3", so the first character is a digit.
        EXPECT_GE(k.read_char(), '0');
        k.close();
    }
}

TEST(StreamFile, WriteAndDirectReadReachTheFile) {
    const std::string dir = orvo_test::TempDir("engine_stream_write");
    const std::string path = make_file(dir, "rw.bin", 1000);
    stream_file s;
    ASSERT_EQ(s.open(path.c_str(), nullptr, 0, {}), 1);
    ASSERT_EQ(s.seek_long(990), 1);
    // The result is 1 for success, not a byte count, and an empty write gives 0. Ten bytes from
    // offset 990 end exactly at 1000, so the file keeps its size.
    EXPECT_EQ(s.write("ABCDEFGHIJ", 10), 1);
    EXPECT_EQ(s.write("", 0), 0);
    ASSERT_EQ(s.seek_long(988), 1);
    char buf[16] = {};
    // From 988 only 12 of the 16 bytes asked for remain: two old ones, skipped by the + 2 below,
    // and the ten just written.
    EXPECT_EQ(s.read_direct(buf, 16), 12);
    EXPECT_EQ(std::string(buf + 2, 10), "ABCDEFGHIJ");
    s.close();
    // Read back through a separate path after close(), and up to the end of the file, so a file
    // that had grown would fail too.
    EXPECT_EQ(orvo_test::ReadFileBytes(path).substr(990), "ABCDEFGHIJ");
}

// 5 << 30 is 5368709120, above the 4294967296 that 32 bits can count. An offset cut to 32 bits
// would land 4 GiB too early, in the zeros of the gap, and not find "TAIL".
TEST(StreamFile, OffsetsBeyondFourGigabytes) {
    const std::string dir = orvo_test::TempDir("engine_stream_large");
    const std::string path = dir + "/sparse.bin";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Seeking past the end before writing leaves a hole, so on file systems with sparse files
        // only the tail takes up disk space.
        ASSERT_EQ(fseeko(f, (int64_t{5} << 30) - 4, SEEK_SET), 0);
        std::fwrite("TAIL", 1, 4, f);
        std::fclose(f);
    }
    stream_file s;
    ASSERT_EQ(s.open(path.c_str(), nullptr, 0, {}), 1);
    EXPECT_EQ(s.end_position(), int64_t{5} << 30);
    ASSERT_EQ(s.seek((int64_t{5} << 30) - 4), 1);
    EXPECT_EQ(s.read_be32(), 0x5441494Cu);  // "TAIL"
    s.close();
    // Removed at once, so no file with an apparent size of 5 GiB stays behind.
    unlink(path.c_str());
}

}  // namespace
}  // namespace engine
