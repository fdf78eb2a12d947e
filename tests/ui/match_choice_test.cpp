// The match dialog's decisions without its widgets: the countdown's texts
// and its self-close, the edit's name, and what OK downloads.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "ui/dialogs/match_choice.h"

using namespace orvo::ui;

namespace {

TEST(MatchChoice, TheCountdownShowsTenToZeroThenCloses) {
    MatchCountdown countdown;
    // Ten calls show 10 down to 1 without closing; the number shown is the one before the step
    // down.
    for (int shown = 10; shown >= 1; --shown) {
        const MatchCountdown::Tick tick = countdown.Next();
        EXPECT_EQ(tick.text, L"（" + std::to_wstring(shown) + L" 秒后自动关闭）");
        EXPECT_FALSE(tick.close) << shown;
    }
    // The eleventh call shows 0 and asks for the close. Later calls return close as false, so a
    // further tick can't close the dialog twice.
    const MatchCountdown::Tick last = countdown.Next();
    EXPECT_EQ(last.text, L"（0 秒后自动关闭）");
    EXPECT_TRUE(last.close);
    EXPECT_FALSE(countdown.running());
    EXPECT_FALSE(countdown.Next().close);  // closes once

    MatchCountdown stopped;
    stopped.Next();
    stopped.Stop();
    // Twenty calls are more than the eleven of a full countdown, so a Stop that only delayed the
    // close would show.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(stopped.Next().close);
    EXPECT_EQ(stopped.Next().text, L"");
}

TEST(MatchChoice, OkDownloadsAnotherRowOrAnEditedName) {
    const std::deque<lyrics::LyricsCandidate> candidates = {
        {L"Song X", L"B", L"", L"http://h/1.lrc"}, {L"Song Y", L"C", L"", L"http://h/2.lrc"}};
    EXPECT_EQ(MatchFileName(candidates[1]), L"Song Y - C");
    struct Case {
        const char* name;
        int row;
        std::wstring edit;
        int chosen;
        std::wstring file_name;
    };
    // A changed row or a changed name is enough to download, and the edit's text becomes the file
    // name. Row 0 with its own name "Song X - B" gives -1, as does row 2, which is past the two
    // candidates.
    const Case cases[] = {
        {"the first row untouched", 0, L"Song X - B", -1, L""},
        {"the first row renamed", 0, L"Mine", 0, L"Mine"},
        {"another row", 1, L"Song Y - C", 1, L"Song Y - C"},
        {"another row renamed", 1, L"Y", 1, L"Y"},
        {"no row", -1, L"Song X - B", -1, L""},
        {"a row out of range", 2, L"Z", -1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MatchChoice choice = ChooseOnOk(candidates, c.row, c.edit);
        EXPECT_EQ(choice.row, c.chosen);
        // Row 0 is a valid choice, so only a negative row means no download.
        EXPECT_EQ(choice.download(), c.chosen >= 0);
        EXPECT_EQ(choice.file_name, c.file_name);
    }
}

}  // namespace
