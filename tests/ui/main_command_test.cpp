// Commands reach the window the UI player names: sent at once, or posted.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/window_test_support.h"
#include "ui/commands/main_command.h"
#include "ui/player/ui_player.h"

using namespace orvo;
using namespace orvo::ui;
using namespace platform;

namespace {

TEST(MainCommand, SentAtOncePostedLaterAndNowhereWithoutAPlayer) {
    std::vector<unsigned> got;
    // The low word of wparam holds the command id. `got` is declared before the controller because
    // the lambda refers to it for as long as the window can receive messages.
    orvo_test::FnWindow controller([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg == WM_COMMAND) got.push_back(LOWORD(wparam));
        return 0;
    });
    HWND hwnd = controller.CreateMessageOnly();
    ASSERT_NE(hwnd, nullptr);
    {
        UIPlayer player(hwnd);
        SendMainCommand(&player, 32806);
        EXPECT_EQ(got, std::vector<unsigned>{32806});
        PostMainCommand(&player, 51063);
        EXPECT_EQ(got.size(), 1u) << "posted: not yet";
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
        EXPECT_EQ(got, (std::vector<unsigned>{32806, 51063}));
    }
    // Without a player neither call may deliver 32808. The queue is drained again before the count
    // is checked, since a posted command would otherwise go unnoticed.
    SendMainCommand(nullptr, 32808);
    PostMainCommand(nullptr, 32808);
    MSG msg;
    while (PeekMessage(&msg, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(got.size(), 2u);
}

}  // namespace
