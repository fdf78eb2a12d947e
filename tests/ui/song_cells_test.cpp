// The song list's cell texts, the columns each list type shows, and the
// hand-over of list events from other threads: no windows needed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/media.h"
#include "platform/com/com_ptr.h"
#include "ui/songlist/list_cells.h"

using namespace orvo;
using namespace orvo::ui;

namespace {

// Makes a media item that has just the given properties, so a case shows what the cell text does
// when the others are unset.
ComPtr<IMedia> Item(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> fields) {
    ComPtr<IMedia> item;
    CreateMedia(item.put());
    for (const auto& [name, value] : fields) item->SetProperty(name, value);
    return item;
}

}  // namespace

TEST(SongCells, TextsFollowTheColumnsFormats) {
    struct Case {
        // An initializer_list only refers to its array. The braces in `cases` keep those arrays
        // alive as long as `cases` itself; a Case built from a list made elsewhere would not have
        // that.
        std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> fields;
        int row;
        int column;
        const wchar_t* text;
    };
    // A title comes from title, else path, else url. For the last two it is the part after the
    // last separator, up to a dot behind it, and the text must hold both a separator and a dot
    // somewhere. Durations drop the fraction and have no hours: 125.9 gives 2:05 and 3600 gives
    // 60:00. Sizes are divided by 1024, so 1000 gives 0.98. States outside 0 to 5 have no text.
    const Case cases[] = {
        {{}, 0, kColumnNumber, L"1"},
        {{}, 41, kColumnNumber, L"42"},
        {{{L"title", L"标题"}, {L"path", L"/m/a.mp3"}}, 0, kColumnTitle, L"标题"},
        {{{L"path", L"C:\\music\\a.mp3"}}, 0, kColumnTitle, L"a"},
        {{{L"path", L"/home/u/歌曲.一.mp3"}}, 0, kColumnTitle, L"歌曲.一"},
        {{{L"url", L"http://127.0.0.1/radio/stream.mp3"}}, 0, kColumnTitle, L"stream"},
        {{{L"path", L"/m/x.ogg"}, {L"url", L"http://127.0.0.1/y.mp3"}}, 0, kColumnTitle, L"x"},
        {{{L"path", L"noseparator.mp3"}}, 0, kColumnTitle, L""},
        {{{L"url", L"http://127.0.0.1/live"}}, 0, kColumnTitle, L"live"},  // the dot is the host's
        {{{L"url", L"http://localhost/live"}}, 0, kColumnTitle, L""},
        {{{L"path", L"/music.d/track"}}, 0, kColumnTitle, L"track"},
        {{{L"path", L"/m/\xDCB3\xDCBF\xDCB9\xDCE2.mp3"}}, 0, kColumnTitle, L"晨光"},  // a GBK file name
        // A GBK name whose bytes d7 b8 are also UTF-8 (U+05F8) reads as GBK throughout.
        {{{L"path", L"/m/\xDCB5\xDCDA\xDCCB\xDCC4\xDCCA\x05F8\xDCE8\xDCC7\xDCFA.wav"}}, 0, kColumnTitle, L"第四首歌曲"},
        {{{L"artist", L"歌手"}}, 0, kColumnArtist, L"歌手"},
        {{{L"album", L"专辑"}}, 0, kColumnAlbum, L"专辑"},
        {{{L"duration", L"0"}}, 0, kColumnDuration, L"0:00"},
        {{{L"duration", L"125"}}, 0, kColumnDuration, L"2:05"},
        {{{L"duration", L"125.9"}}, 0, kColumnDuration, L"2:05"},
        {{{L"duration", L"3600"}}, 0, kColumnDuration, L"60:00"},
        {{{L"duration", L"125"}}, 0, kColumnPlay, L""},
        {{{L"size", L"1536"}}, 0, kColumnSize, L"1.50"},
        {{{L"size", L"1000"}}, 0, kColumnSize, L"0.98"},
        {{{L"percent", L"50"}}, 0, kColumnPercent, L"50.00%"},
        {{{L"state", L"-1"}}, 0, kColumnState, L""},
        {{{L"state", L"0"}}, 0, kColumnState, L"等待"},
        {{{L"state", L"1"}}, 0, kColumnState, L"取消"},
        {{{L"state", L"2"}}, 0, kColumnState, L"停止"},
        {{{L"state", L"3"}}, 0, kColumnState, L"失败"},
        {{{L"state", L"4"}}, 0, kColumnState, L"下载"},
        {{{L"state", L"5"}}, 0, kColumnState, L"完成"},
        {{{L"state", L"6"}}, 0, kColumnState, L""},
        {{{L"title", L"t"}}, 0, 11, L""},
    };
    for (const Case& c : cases) {
        ComPtr<IMedia> item = Item(c.fields);
        EXPECT_EQ(SongCellText(item.get(), c.row, c.column), c.text) << "column " << c.column;
    }
    // Without an item even the number column is empty, though its text depends on the row alone.
    EXPECT_EQ(SongCellText(nullptr, 0, kColumnNumber), L"");
}

TEST(SongCells, EachListTypeHidesAndSizesItsColumns) {
    struct Case {
        int type;
        std::vector<int> hidden;
        std::vector<std::pair<int, int>> widths;
    };
    // The width handed in. Being different from 64, it shows which columns take the caller's width
    // and which have a fixed one.
    const int n = 33;
    const Case cases[] = {
        {kUserList, {7, 8, 9, 10}, {{4, n}, {5, n}, {6, n}}},
        {kWebList, {8, 9, 10}, {{4, n}, {5, n}, {6, n}, {7, n}}},
        {kSearchResult, {8, 9, 10}, {{4, n}, {5, n}, {6, n}, {7, n}}},
        {kWebFavourites, {8, 9, 10}, {{4, n}, {5, n}, {6, n}, {7, n}}},
        {kDownloadList, {4, 5, 6, 7}, {{8, 64}, {9, 64}, {10, n}}},
    };
    for (const Case& c : cases) {
        ColumnPlan plan;
        ASSERT_TRUE(ColumnPlanFor(c.type, n, &plan)) << c.type;
        EXPECT_EQ(plan.hidden, c.hidden) << c.type;
        EXPECT_EQ(plan.widths, c.widths) << c.type;
    }
    ColumnPlan none;
    // An unknown type is refused and the plan stays as it was, here empty after both calls.
    EXPECT_FALSE(ColumnPlanFor(5, n, &none));
    EXPECT_FALSE(ColumnPlanFor(-1, n, &none));
    EXPECT_TRUE(none.hidden.empty() && none.widths.empty());
}

TEST(SongCells, ColumnsGiveWayDownToTheirLeastWhenTheyDoNotFit) {
    // Number (40, needs 20), title 90, artist 50, album 80 (each needs 28),
    // an icon column 43 (needs 40).
    const std::vector<ColumnRoom> columns = {
        {0, 40, 20, false}, {1, 90, 28, true}, {2, 50, 28, true}, {3, 80, 28, true}, {6, 43, 40, false},
    };
    using Widths = std::vector<std::pair<int, int>>;
    // With 200 px the number and icon columns drop to 20 and 40, which leaves 140 for text. The
    // three leasts take 84 of that, and the other 56 are shared by how far each column exceeds its
    // least (62, 22 and 52 of 136): 26, 9 and 21 more, giving 54, 37 and 49.
    struct Case {
        const char* what;
        int room;
        Widths expect;
    } cases[] = {
        {"room for all: as they are", 303, {{0, 40}, {1, 90}, {2, 50}, {3, 80}, {6, 43}}},
        {"the text columns share what is left", 200, {{0, 20}, {1, 54}, {2, 37}, {3, 49}, {6, 40}}},
        {"just the least", 144, {{0, 20}, {1, 28}, {2, 28}, {3, 28}, {6, 40}}},
        {"not even the least: the least", 100, {{0, 20}, {1, 28}, {2, 28}, {3, 28}, {6, 40}}},
    };
    for (const Case& c : cases) {
        const Widths widths = FitColumns(columns, c.room);
        EXPECT_EQ(widths, c.expect) << c.what;
        int total = 0;
        for (const auto& w : widths) total += w.second;
        // The leasts add up to 144, so below that the columns cannot fit and only the widths are
        // checked.
        if (c.room >= 144) {
            EXPECT_LE(total, c.room) << c.what;
        }
    }
    // A column narrower than its least is widened to it.
    EXPECT_EQ(FitColumns({{4, 10, 30, false}}, 100), (Widths{{4, 30}}));
}

TEST(SongCells, EventsFromOtherThreadsAskForOnePostUntilTaken) {
    ListEventHandOver hand_over;
    std::atomic<int> posts{0};
    std::atomic<bool> done{false};
    constexpr int kPerThread = 5000;
    // Needs no atomic: only the taker adds to it while the threads run, and this thread touches it
    // after the join.
    size_t taken = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            // Push returns true when the caller has to post a message, false when one is already
            // on its way. The number passed is different for every event of every thread.
            for (int i = 0; i < kPerThread; ++i)
                if (hand_over.Push(PendingListEvent{nullptr, 2, t * kPerThread + i, -1})) ++posts;
        });
    // The window's thread takes while they push; every take answers one post.
    std::thread taker([&] {
        while (!done) {
            taken += hand_over.Take().size();
            std::this_thread::yield();
        }
    });
    for (auto& t : threads) t.join();
    // Set only after all pushers have ended, so the taker keeps competing with them to the last
    // event.
    done = true;
    taker.join();
    // The taker may see `done` before it takes the last events. This take collects them and also
    // leaves the queue empty for the checks below.
    taken += hand_over.Take().size();
    EXPECT_EQ(taken, static_cast<size_t>(3 * kPerThread));
    EXPECT_GE(posts.load(), 1);
    // How often a take falls between two pushes depends on scheduling, so the number of posts only
    // has bounds: one at least, one for each event at most.
    EXPECT_LE(posts.load(), 3 * kPerThread);
    // After a take the next event asks for a post again, and only that one.
    EXPECT_TRUE(hand_over.Push(PendingListEvent{nullptr, 1, 0, -1}));
    EXPECT_FALSE(hand_over.Push(PendingListEvent{nullptr, 1, 1, -1}));
    const auto events = hand_over.Take();
    ASSERT_EQ(events.size(), 2u);
    // Events come out in the order they were pushed.
    EXPECT_EQ(events[1].a, 1);
}

TEST(SongCells, RemovalsToldOneByOneGiveTheOriginalRowsAndTheirNewPlaces) {
    // A row number counts in the list as already shortened by the removals before it. In the mixed
    // case 3 removes original row 3 and 0 removes row 0, which leaves 1, 2, 4, 5; the next 3
    // therefore means row 5, and rows 1, 2 and 4 end up at 0, 1 and 2.
    struct Case {
        const char* name;
        int count;
        std::vector<int> told;  // each as numbered when it went
        std::vector<int> removed;
        std::vector<int> new_index;  // of every original row
    } cases[] = {
        {"from the back", 5, {4, 2}, {2, 4}, {0, 1, -1, 2, -1}},
        {"the same number again", 5, {1, 1, 1}, {1, 2, 3}, {0, -1, -1, -1, 1}},
        {"from the front", 4, {0, 0, 0, 0}, {0, 1, 2, 3}, {-1, -1, -1, -1}},
        {"mixed", 6, {3, 0, 3}, {0, 3, 5}, {-1, 0, 1, -1, 2, -1}},
        {"out of range ignored", 3, {3, -1, 1}, {1}, {0, -1, 1}},
        {"empty list", 0, {0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowRemovals removals(c.count);
        for (int row : c.told) removals.Remove(row);
        EXPECT_EQ(removals.Removed(), c.removed);
        EXPECT_EQ(removals.count_left(), c.count - static_cast<int>(c.removed.size()));
        std::vector<int> now;
        // Asked with original row numbers; a removed row answers -1.
        for (int row = 0; row < c.count; ++row) now.push_back(removals.NewIndex(row));
        EXPECT_EQ(now, c.new_index);
    }
}
