// Remembered places through the real settings store and real windows of the
// window layer.
#include <gtest/gtest.h>

#include <string>

#include "core/config.h"
#include "core/service.h"
#include "platform/window/window.h"
#include "ui/snap/placement.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

// Each test asks for the store anew and writes into it for real, so each test sticks to its own
// ui.place-test key.
ComPtr<IConfig> Store() {
    ComPtr<IConfig> config;
    EXPECT_EQ(GetConfig(config.put()), S_OK);
    return config;
}

// A missing key comes back as a visible marker, because a std::wstring must not be built from a
// null pointer.
std::wstring Get(IConfig* config, const wchar_t* key) {
    const wchar_t* value = config->GetString(key);
    return value ? value : L"<absent>";
}

TEST(Placement, ReadsFourNumbersAndIgnoresWhatFollows) {
    struct Case {
        const wchar_t* text;  // null: the key is missing
        bool ok;
        RECT want;
    };
    // A number ends at its first foreign character, so "40xyz" gives 40, while "abc" in third
    // place leaves too few numbers and fails the read.
    const Case cases[] = {
        {L"10 20 330 170", true, {10, 20, 330, 170}},
        {L"1 2 3 4 5", true, {1, 2, 3, 4}},
        {L"-5 7 100 200", true, {-5, 7, 100, 200}},
        {L"  10\t20 30 40xyz", true, {10, 20, 30, 40}},
        {L"10 20 30", false, {}},
        {L"10 20 abc 40", false, {}},
        {L"", false, {}},
        {nullptr, false, {}},
    };
    auto config = Store();
    for (const Case& c : cases) {
        const wchar_t* key = L"ui.place-test-read";
        // The rows share one key. Without this the null row would find the empty string of the row
        // before it.
        config->RemovePrefix(key);
        if (c.text) config->SetString(key, c.text);
        RECT got{-1, -1, -1, -1};
        EXPECT_EQ(ReadPlacementRect(config.get(), key, &got), c.ok) << (c.text ? c.text : L"(missing)");
        if (c.ok) {
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST(Placement, SavesOnlyPlacesOnTheScreen) {
    struct Case {
        RECT rect;
        const wchar_t* stored;
    };
    // Left and top decide: 0 and 31999 pass, -1 and 32000 do not. Right and bottom may lie further
    // out, as 32100 does in the third row.
    const Case cases[] = {
        {{10, 20, 330, 170}, L"10 20 330 170"},
        {{0, 0, 5, 5}, L"0 0 5 5"},
        {{5, 31999, 100, 32100}, L"5 31999 100 32100"},
        {{-1, 20, 300, 170}, L"keep"},
        {{20, -1, 300, 170}, L"keep"},
        {{32000, 5, 32100, 50}, L"keep"},
        {{-32000, -32000, -31840, -31976}, L"keep"},
    };
    auto config = Store();
    for (const Case& c : cases) {
        const wchar_t* key = L"ui.place-test-save";
        // A refused rectangle must leave the older value in place, neither cleared nor
        // overwritten.
        config->SetString(key, L"keep");
        SavePlacementRect(c.rect, config.get(), key);
        EXPECT_EQ(Get(config.get(), key), c.stored);
    }
}

TEST(Placement, SavesAWindowsRectangleAndNothingForAGoneWindow) {
    WNDCLASS wc;
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = L"test.placement";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, L"test.placement", L"", WS_POPUP, 120, 80, 300, 100, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(hwnd, nullptr);
    auto config = Store();
    SaveWindowPlacement(hwnd, config.get(), L"ui.place-test-window");
    // Edges are stored, not the size: 120 + 300 = 420 and 80 + 100 = 180.
    EXPECT_EQ(Get(config.get(), L"ui.place-test-window"), L"120 80 420 180");
    DestroyWindow(hwnd);
    // A changed value shows whether the dead handle still causes a write.
    config->SetString(L"ui.place-test-window", L"kept");
    SaveWindowPlacement(hwnd, config.get(), L"ui.place-test-window");
    EXPECT_EQ(Get(config.get(), L"ui.place-test-window"), L"kept");
    UnregisterClass(L"test.placement");
}

}  // namespace
