// The read cache: the ring's fill, wrap, seeks inside and outside it, the
// fill percentage, the end, and a prefill wait that gives way to a command.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/registry.h"
#include "engine/stream_cache.h"
#include "engine/streams/stream_file.h"
#include "tests/engine/test_components.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

std::string patterned(size_t size) {
    std::string bytes(size, '\0');
    // A pattern that does not repeat at the ring size.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

class CacheTest : public ::testing::Test {
protected:
    void make(size_t size) {
        dir_ = orvo_test::TempDir(std::string("engine_cache_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        path_ = dir_ + "/data.bin";
        bytes_ = patterned(size);
        orvo_test::WriteFileBytes(path_, bytes_);
    }
    // A cache over a file, driven step by step from the test (no fill thread).
    std::unique_ptr<stream_cache> manual_cache() {
        auto source = std::make_unique<stream_file>();
        EXPECT_EQ(source->open(path_.c_str(), nullptr, 0, {}), 1);
        auto cache = std::make_unique<stream_cache>(std::move(source), stream::type_file);
        cache->seek_to(0);
        return cache;
    }
    static void fill_up(stream_cache& cache) {
        for (int i = 0; i < 100000 && cache.fill_step() > 0; ++i) {
        }
    }
    std::string read(stream_cache& cache, int n) {
        std::string out(static_cast<size_t>(n), '\0');
        out.resize(static_cast<size_t>(cache.read(reinterpret_cast<uint8_t*>(out.data()), n)));
        return out;
    }

    std::string dir_, path_, bytes_;
};

TEST_F(CacheTest, RingFillsWrapsAndFollowsSeeks) {
    make(400000);
    auto cache = manual_cache();
    const int64_t ring = stream_cache::ring_size;

    fill_up(*cache);
    EXPECT_GT(cache->max_position(), ring - stream_cache::fill_limit);
    EXPECT_LE(cache->max_position(), ring);
    EXPECT_GE(cache->fill_percent(), 99);
    EXPECT_EQ(cache->min_position(), 0);

    EXPECT_EQ(read(*cache, 1000), bytes_.substr(0, 1000));
    EXPECT_EQ(cache->fill_percent(), static_cast<int>((cache->max_position() - 1000) * 100 / ring));

    // Back into the ring: no restart, the bytes come from the ring.
    cache->seek_to(500);
    EXPECT_EQ(cache->fill_step(), 0) << "still full";
    EXPECT_EQ(cache->min_position(), 0);
    EXPECT_EQ(read(*cache, 100), bytes_.substr(500, 100));

    // Read on past the first lap: the ring wraps, older bytes leave it.
    int64_t at = 600;
    while (at < 250000) {
        fill_up(*cache);
        const int n = static_cast<int>(std::min<int64_t>(30000, cache->max_position() - at));
        ASSERT_EQ(read(*cache, n), bytes_.substr(static_cast<size_t>(at), static_cast<size_t>(n))) << at;
        at += n;
    }
    fill_up(*cache);
    EXPECT_GT(cache->min_position(), 0);
    EXPECT_GT(cache->max_position(), ring);
    EXPECT_LE(cache->max_position() - cache->min_position(), ring);
    // Half the ring is kept behind the reader for seeks back.
    EXPECT_GE(at - cache->min_position(), stream_cache::back_size - 64);

    // Before the ring: it starts again at the new place.
    cache->seek_to(1000);
    EXPECT_GT(cache->fill_step(), 0);
    EXPECT_EQ(cache->min_position(), 1000);
    fill_up(*cache);
    EXPECT_EQ(read(*cache, 5000), bytes_.substr(1000, 5000));

    // Far ahead of the ring: the same.
    cache->seek_to(390000);
    fill_up(*cache);
    EXPECT_EQ(cache->min_position(), 390000);
    EXPECT_EQ(read(*cache, 20000), bytes_.substr(390000)) << "short at the end";
    EXPECT_TRUE(cache->ended());
    EXPECT_EQ(cache->fill_percent(), -2);

    // A seek clears the end.
    cache->seek_to(0);
    EXPECT_FALSE(cache->ended());
    fill_up(*cache);
    EXPECT_EQ(read(*cache, 16), bytes_.substr(0, 16));
}

TEST_F(CacheTest, NetworkStreamReadsOnToASeekJustAheadOfTheRing) {
    make(300000);
    auto source = std::make_unique<stream_file>();
    ASSERT_EQ(source->open(path_.c_str(), nullptr, 0, {}), 1);
    stream_cache cache(std::move(source), stream::type_live);
    cache.seek_to(0);
    for (int i = 0; i < 100; ++i) cache.fill_step();
    const int64_t max = cache.max_position();
    ASSERT_GT(max, 0);
    cache.seek_to(max + 1000);
    EXPECT_GT(cache.fill_step(), 0);
    EXPECT_EQ(cache.min_position(), 0) << "no restart within the seek limit";
    for (int i = 0; i < 200; ++i) cache.fill_step();
    EXPECT_EQ(read(cache, 100), bytes_.substr(static_cast<size_t>(max + 1000), 100));

    cache.seek_to(cache.max_position() + stream_cache::seek_limit);
    cache.fill_step();
    EXPECT_EQ(cache.min_position(), cache.read_position()) << "beyond the seek limit it starts again";
}

TEST_F(CacheTest, StreamReadsThroughTheCacheThread) {
    make(300000);
    stream_file s;
    ASSERT_EQ(s.open(path_.c_str(), nullptr, 0, {}), 1);
    char head[10];
    ASSERT_EQ(s.read(head, 10), 10);
    ASSERT_EQ(s.enable_cache(), 1);
    EXPECT_TRUE(s.has_cache());
    EXPECT_GE(s.cache_fill_percent(), 0);

    std::string all(head, 10);
    char buf[7001];
    for (;;) {
        const int got = s.read(buf, sizeof buf);
        all.append(buf, static_cast<size_t>(got));
        if (got < static_cast<int>(sizeof buf)) break;
    }
    EXPECT_TRUE(all == bytes_);
    EXPECT_EQ(s.read_char(), stream::end_char);
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.cache_fill_percent(), -2);

    // Seeks land on any byte, also off the 4-byte sectors.
    for (int64_t pos : {123457, 7, 299999, 200001, 0}) {
        ASSERT_EQ(s.seek(pos), 1) << pos;
        EXPECT_EQ(s.tell(), pos);
        EXPECT_EQ(s.read_char(), static_cast<unsigned char>(bytes_[static_cast<size_t>(pos)])) << pos;
    }
    s.disable_cache();
    EXPECT_FALSE(s.has_cache());
    EXPECT_EQ(s.cache_fill_percent(), -1);
    s.close();
}

// Waits up to 10 s for `ready`, polling.
bool eventually(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

// A full ring is waited on, not spun on: the fill thread's waits run to their
// time-out, a wake-up (the seek before the start) ending one wait at most.
TEST_F(CacheTest, TheFillThreadWaitsWhileTheRingIsFull) {
    make(400000);
    for (int type : {stream::type_file, stream::type_live}) {
        SCOPED_TRACE(type);
        auto source = std::make_unique<stream_file>();
        ASSERT_EQ(source->open(path_.c_str(), nullptr, 0, {}), 1);
        stream_cache cache(std::move(source), type);
        cache.seek_to(0);
        ASSERT_TRUE(cache.start({}));
        ASSERT_TRUE(eventually([&] { return cache.fill_percent() >= 99 && cache.idle_waits() >= 3; }));
        EXPECT_LE(cache.woken_waits(), 1u);

        // A seek inside the ring wakes it once; the ring is full again at once.
        cache.seek_to(64);
        const uint64_t before = cache.idle_waits();
        ASSERT_TRUE(eventually([&] { return cache.idle_waits() >= before + 3; }));
        EXPECT_LE(cache.woken_waits(), 2u);
    }
}

TEST_F(CacheTest, SmallSourceEndsDuringThePrefill) {
    make(10000);
    stream_file s;
    ASSERT_EQ(s.open(path_.c_str(), nullptr, 0, {}), 1);
    ASSERT_EQ(s.enable_cache(), 1);
    EXPECT_EQ(s.cache_fill_percent(), -2);
    std::string all(20000, '\0');
    all.resize(static_cast<size_t>(s.read(all.data(), 20000)));
    EXPECT_TRUE(all == bytes_);
    s.close();
}

TEST_F(CacheTest, PrefillWaitGivesWayToAPendingCommand) {
    make(200000);
    engine_test::settings().clone_delay_us = 20000;  // 16 bytes every 20 ms
    std::unique_ptr<stream> s = component_list<stream>::create("stream_cachetest");
    ASSERT_NE(s, nullptr);
    const auto start = std::chrono::steady_clock::now();
    cancel_token token([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); });
    const std::string url = "cachetest://" + path_;
    EXPECT_EQ(s->open(url.c_str(), nullptr, 0, token), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 1.0) << "the wait and the fill thread stopped promptly";
    engine_test::settings().clone_delay_us = 0;
}

}  // namespace
}  // namespace engine
