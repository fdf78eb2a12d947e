// The texts and ranges the main window shows, as tables.
#include <gtest/gtest.h>

#include "ui/main/play_texts.h"

using namespace orvo::ui;

namespace {

// States 1 to 11 have a word of their own; 0 and the numbers just outside the range give the bare
// prefix.
TEST(PlayTexts, StatusTextsByState) {
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"状态: "},     {1, L"状态: 停止"}, {2, L"状态: 暂停"}, {3, L"状态: 播放"},
        {4, L"状态: 快进"}, {5, L"状态: 快退"}, {6, L"状态: 缓冲"}, {7, L"状态: 等待"},
        {8, L"状态: 完成"}, {9, L"状态: 传输"}, {10, L"状态: 就绪"}, {11, L"状态: 连接"},
        {12, L"状态: "},    {-1, L"状态: "},
    };
    for (const auto& [state, text] : cases) EXPECT_EQ(StatusText(state), text) << state;
    EXPECT_EQ(BufferingText(42), L"状态: 缓冲 42%");
}

TEST(PlayTexts, ChannelsAndCaptions) {
    EXPECT_STREQ(ChannelText(1), L"单声道");
    EXPECT_STREQ(ChannelText(2), L"双声道");
    // Null, not an empty string, stands for a channel count without a label, so a caller has to
    // check before using it.
    EXPECT_EQ(ChannelText(0), nullptr);
    EXPECT_EQ(ChannelText(6), nullptr);
    struct Case {
        const wchar_t *artist, *title, *caption;
    };
    // An empty part takes its separator with it, and the program's name closes the caption in
    // every row.
    const Case cases[] = {
        {L"Artist", L"Title", L"Artist - Title - 音乐Orvo"},
        {L"", L"Title", L"Title - 音乐Orvo"},
        {L"Artist", L"", L"Artist - 音乐Orvo"},
        {L"", L"", L"音乐Orvo"},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaCaption(c.artist, c.title), c.caption);
}

TEST(PlayTexts, TheTitleLabelNeverTurnsToABlank) {
    struct Case {
        const wchar_t *title, *display, *artist;
        std::vector<std::wstring> texts;
    };
    // The display name stands in only when the title is empty: "file" never appears beside
    // "Title".
    const Case cases[] = {
        {L"Title", L"file", L"Artist", {L"Title", L"Artist", L"音乐Orvo"}},
        // An untagged file: the name the list shows, and no empty artist.
        {L"", L"01 track", L"", {L"01 track", L"音乐Orvo"}},
        {L"", L"01 track", L"Artist", {L"01 track", L"Artist", L"音乐Orvo"}},
        {L"Title", L"file", L"", {L"Title", L"音乐Orvo"}},
        {L"", L"", L"", {L"音乐Orvo"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RotatingTitleTexts(c.title, c.display, c.artist), c.texts) << c.display;
}

TEST(PlayTexts, TimeAndWhenItMoves) {
    // Seconds are cut, not rounded, so 59.99 stays 00:59. Minutes run past 59 without turning into
    // hours: 6000 / 60 = 100. A negative time counts as zero.
    const std::pair<double, const wchar_t*> times[] = {
        {0, L"00:00"}, {59.99, L"00:59"}, {60, L"01:00"}, {754.5, L"12:34"}, {6000, L"100:00"}, {-3, L"00:00"},
    };
    for (const auto& [s, text] : times) EXPECT_EQ(TimeText(s), text) << s;
    struct Case {
        double shown, now;
        bool moved;
    };
    // The distance counts, not the change of the displayed second: 10 to 9.4 is 0.6 and stays put,
    // although the whole second differs. Exactly 1.0 in either direction is a move.
    const Case cases[] = {{10, 10.6, false}, {10, 11.0, true}, {10, 9.4, false}, {10, 9.0, true}, {0, 0.99, false}};
    for (const Case& c : cases) EXPECT_EQ(PositionMoved(c.shown, c.now), c.moved) << c.shown << " -> " << c.now;
}

TEST(PlayTexts, PositionRange) {
    struct Case {
        bool ready;
        double duration;
        int max, step;
    };
    // Until ready, the duration is ignored and the range is 2 with step 5. After that the fraction
    // is dropped, 300.7 to 300, and the step is 5 up to and including 60 seconds, 1 above.
    const Case cases[] = {{false, 300, 2, 5}, {true, 300.7, 300, 1}, {true, 60, 60, 5}, {true, 61, 61, 1}, {true, 0, 0, 5}};
    for (const Case& c : cases) {
        const PositionRange r = PositionRangeFor(c.ready, c.duration);
        EXPECT_EQ(r.max, c.max) << c.duration;
        EXPECT_EQ(r.step, c.step) << c.duration;
    }
}

}  // namespace
