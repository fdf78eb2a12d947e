/*
 * Exercises a disk cache that keeps each numbered stream of a resource in a file of its own.
 * Writing has a fixed order: BeginWrite locks the id, OpenForWrite gives the streams, these are
 * closed, and EndWrite unlocks the id for readers. The fixture shares one folder and one cache,
 * and some cases set up a second cache on that folder to see what it finds there. Byte totals are
 * compared exactly, since eviction depends on them.
 */
#include "base/disk_cache.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using namespace netbase;

namespace {

std::string Write(StreamInterface* stream, const std::string& text) {
    EXPECT_EQ(stream->WriteFully(text.data(), text.size(), nullptr, nullptr), SR_SUCCESS);
    return text;
}

// Reads up to 256 bytes at a time until a result other than SR_SUCCESS. End and failure both stop
// the loop, so a failed read shows only as missing text.
std::string ReadAll(StreamInterface* stream) {
    std::string text;
    char buffer[256];
    size_t n = 0;
    while (stream->Read(buffer, sizeof buffer, &n, nullptr) == SR_SUCCESS) text.append(buffer, n);
    return text;
}

class DiskCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = orvo_test::TempDir("disk_cache");
        ASSERT_TRUE(cache_.SetUp(dir_, 1 << 20));
    }

    // Stores one resource: stream i holds texts[i].
    void Store(const std::string& id, const std::vector<std::string>& texts) {
        // Each stream is dropped, and so closed, at the end of its pass. One still open at
        // EndWrite would leave the id in LS_UNLOCKING and unreadable.
        ASSERT_TRUE(cache_.BeginWrite(id));
        for (size_t i = 0; i < texts.size(); ++i) {
            std::unique_ptr<StreamInterface> stream(cache_.OpenForWrite(id, i));
            ASSERT_NE(stream, nullptr);
            Write(stream.get(), texts[i]);
        }
        ASSERT_TRUE(cache_.EndWrite(id));
    }

    std::string dir_;
    FolderDiskCache cache_;
};

TEST(DiskCacheNames, RoundTripAndForeignFiles) {
    struct Case {
        std::string id;
        size_t index;
        std::string name;
    };
    // % itself is escaped, as %25, so that decoding is unambiguous; blanks, = and UTF-8 bytes stay
    // as they are. The index follows the last dot, so "歌词.lrc.1" splits into "歌词.lrc" and 1.
    const std::vector<Case> cases = {
        {"GET_http://host:80/a?b=1", 0, "GET_http%3a%2f%2fhost%3a80%2fa%3fb=1.0"},
        {"100% \"odd\" <id>|*\\", 12, "100%25 %22odd%22 %3cid%3e%7c%2a%5c.12"},
        {"歌词.lrc", 1, "歌词.lrc.1"},
        {"", 3, ".3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiskCache::FileNameOf(c.id, c.index), c.name) << c.id;
        std::string id;
        // 99 is no case's index, so a parse that leaves the output unset is caught.
        size_t index = 99;
        ASSERT_TRUE(DiskCache::ParseFileName(c.name, &id, &index)) << c.name;
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(index, c.index);
    }
    std::string id;
    size_t index = 0;
    // What follows the last dot must be a plain decimal number that fits size_t; a missing dot, an
    // empty part, letters, a sign and an overflow are refused.
    for (const char* foreign : {"notes", "notes.txt", "notes.", "a.1x", "a.-1", "a.99999999999999999999999"}) {
        EXPECT_FALSE(DiskCache::ParseFileName(foreign, &id, &index)) << foreign;
    }
}

TEST_F(DiskCacheTest, StoredResourcesReadBackAndSurviveARestart) {
    Store("GET_http://host/a", {"Content-Type: text/plain\r\n", "body bytes"});
    EXPECT_TRUE(cache_.Contains("GET_http://host/a"));
    EXPECT_TRUE(cache_.ContainsStream("GET_http://host/a", 1));
    EXPECT_FALSE(cache_.ContainsStream("GET_http://host/a", 2));
    EXPECT_FALSE(cache_.Contains("GET_http://host/b"));
    std::unique_ptr<StreamInterface> body(cache_.OpenForRead("GET_http://host/a", 1));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(ReadAll(body.get()), "body bytes");
    EXPECT_EQ(cache_.OpenForRead("GET_http://host/a", 2), nullptr);
    EXPECT_EQ(cache_.OpenForRead("GET_http://host/b", 0), nullptr);
    // 26 header bytes, with the line end, plus 10 body bytes.
    EXPECT_EQ(cache_.total_size(), 36u);
    body.reset();

    // A file that is no cache file is left out.
    orvo_test::WriteFileBytes(dir_ + "/README", "not ours");
    // Stands for a restart: this cache shares only the folder with cache_, so the id, stream count
    // and size must come from disk.
    FolderDiskCache again;
    ASSERT_TRUE(again.SetUp(dir_, 1 << 20));
    ASSERT_EQ(again.entries().size(), 1u);
    const auto& [id, entry] = *again.entries().begin();
    EXPECT_EQ(id, "GET_http://host/a");
    EXPECT_EQ(entry.streams, 2u);
    EXPECT_EQ(entry.size, 36u);
    std::unique_ptr<StreamInterface> headers(again.OpenForRead(id, 0));
    ASSERT_NE(headers, nullptr);
    EXPECT_EQ(ReadAll(headers.get()), "Content-Type: text/plain\r\n");
}

// Opening for writing takes the old file out of the totals at once, so they go 100, 0, 30. With
// the old size left in, they would end at 130.
TEST_F(DiskCacheTest, RewritingAStreamDiscountsTheOldFileFirst) {
    Store("r", {std::string(100, 'x')});
    EXPECT_EQ(cache_.total_size(), 100u);
    ASSERT_TRUE(cache_.BeginWrite("r"));
    std::unique_ptr<StreamInterface> stream(cache_.OpenForWrite("r", 0));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(cache_.total_size(), 0u);
    EXPECT_EQ(cache_.entries().at("r").size, 0u);
    Write(stream.get(), std::string(30, 'y'));
    stream->Close();
    EXPECT_EQ(cache_.total_size(), 30u);
    EXPECT_EQ(cache_.entries().at("r").size, 30u);
    EXPECT_TRUE(cache_.EndWrite("r"));
}

// EndWrite succeeds here but only moves the id to LS_UNLOCKING. The lock goes when the writer
// closes, so no reader meets a half-written stream.
TEST_F(DiskCacheTest, EndingAWriteWithAStreamOpenWaitsForIt) {
    ASSERT_TRUE(cache_.BeginWrite("w"));
    std::unique_ptr<StreamInterface> writer(cache_.OpenForWrite("w", 0));
    ASSERT_NE(writer, nullptr);
    Write(writer.get(), "late");
    EXPECT_TRUE(cache_.EndWrite("w"));
    EXPECT_EQ(cache_.entries().at("w").lock_state, DiskCache::LS_UNLOCKING);
    EXPECT_EQ(cache_.OpenForRead("w", 0), nullptr);
    EXPECT_FALSE(cache_.EndWrite("w"));  // no longer locked
    writer.reset();  // dropping the stream closes it
    EXPECT_EQ(cache_.entries().at("w").lock_state, DiskCache::LS_UNLOCKED);
    std::unique_ptr<StreamInterface> reader(cache_.OpenForRead("w", 0));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReadAll(reader.get()), "late");
}

// The lock is exclusive, and while it is held reading and erasing are refused even with no stream
// open. An open reader in turn blocks BeginWrite, Erase and EmptyAll.
TEST_F(DiskCacheTest, LocksAndOpenStreamsRefuse) {
    ASSERT_TRUE(cache_.BeginWrite("l"));
    EXPECT_FALSE(cache_.BeginWrite("l"));
    EXPECT_EQ(cache_.OpenForWrite("other", 0), nullptr);  // not locked
    std::unique_ptr<StreamInterface> writer(cache_.OpenForWrite("l", 0));
    Write(writer.get(), "data");
    writer.reset();
    EXPECT_EQ(cache_.OpenForRead("l", 0), nullptr);  // locked: unreadable
    EXPECT_FALSE(cache_.Erase("l"));
    EXPECT_TRUE(cache_.EndWrite("l"));

    std::unique_ptr<StreamInterface> reader(cache_.OpenForRead("l", 0));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(cache_.BeginWrite("l"));  // a reader is open
    EXPECT_FALSE(cache_.Erase("l"));
    EXPECT_FALSE(cache_.EmptyAll());
    reader.reset();
    EXPECT_TRUE(cache_.Erase("missing"));
    EXPECT_TRUE(cache_.Erase("l"));
    EXPECT_FALSE(cache_.Contains("l"));
    EXPECT_EQ(cache_.total_size(), 0u);

    Store("e", {"1", "2"});
    orvo_test::WriteFileBytes(dir_ + "/keep.me", "not ours");
    EXPECT_TRUE(cache_.EmptyAll());
    EXPECT_TRUE(cache_.entries().empty());
    EXPECT_EQ(orvo_test::ReadFileBytes(dir_ + "/keep.me"), "not ours");
    FolderDiskCache never_set_up;
    EXPECT_FALSE(never_set_up.EmptyAll());
}

TEST_F(DiskCacheTest, TheLimitEvictsTheOldestFirst) {
    // Three resources of 100 bytes dated by their files' times.
    const std::vector<std::pair<std::string, time_t>> dated = {{"middle", 2000}, {"oldest", 1000}, {"newest", 3000}};
    // "oldest" comes first neither in this list nor by name, so only an order by date picks it.
    // The 300 bytes exceed the limit of 250, and dropping one file leaves 200.
    for (const auto& [id, when] : dated) {
        const std::string path = dir_ + "/" + DiskCache::FileNameOf(id, 0);
        orvo_test::WriteFileBytes(path, std::string(100, 'd'));
        const timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    FolderDiskCache small;
    ASSERT_TRUE(small.SetUp(dir_, 250));
    EXPECT_FALSE(small.Contains("oldest"));
    EXPECT_TRUE(small.Contains("middle"));
    EXPECT_TRUE(small.Contains("newest"));
    EXPECT_EQ(small.total_size(), 200u);

    // A new resource pushes the next oldest out when its write ends, unless
    // that one is being read.
    std::unique_ptr<StreamInterface> reading(small.OpenForRead("middle", 0));
    ASSERT_TRUE(small.BeginWrite("fresh"));
    std::unique_ptr<StreamInterface> writer(small.OpenForWrite("fresh", 0));
    Write(writer.get(), std::string(100, 'f'));
    writer.reset();
    // The total is 300 again. "middle" is next by age but has a reader open, so "newest" goes
    // instead; its date of 3000 seconds after the epoch is still older than the file just written.
    EXPECT_TRUE(small.EndWrite("fresh"));
    EXPECT_TRUE(small.Contains("middle"));
    EXPECT_FALSE(small.Contains("newest"));
    EXPECT_TRUE(small.Contains("fresh"));
    EXPECT_EQ(small.total_size(), 200u);
}

// Each : and / of the id takes three characters in the file name, which comes to 24 + 300 + 2 =
// 326 bytes, over the usual Linux limit of 255. The open fails, yet the lock must end normally and
// leave no entry.
TEST_F(DiskCacheTest, ANameTooLongForTheFileSystemFailsCleanly) {
    const std::string id = "GET_http://host/" + std::string(300, 'n');
    ASSERT_TRUE(cache_.BeginWrite(id));
    EXPECT_EQ(cache_.OpenForWrite(id, 0), nullptr);
    EXPECT_TRUE(cache_.EndWrite(id));
    EXPECT_FALSE(cache_.Contains(id));
    EXPECT_EQ(cache_.OpenForRead(id, 0), nullptr);
    EXPECT_TRUE(cache_.Erase(id));
    EXPECT_EQ(cache_.total_size(), 0u);
}

TEST(DiskCacheSetUp, NeedsAFolderItCanMake) {
    const std::string dir = orvo_test::TempDir("disk_cache_setup");
    orvo_test::WriteFileBytes(dir + "/file", "x");
    FolderDiskCache cache;
    EXPECT_FALSE(cache.SetUp(dir + "/file/cache", 100));
    EXPECT_TRUE(cache.SetUp(dir + "/nested/cache", 100));
    EXPECT_EQ(cache.folder(), dir + "/nested/cache/");
}

}  // namespace
