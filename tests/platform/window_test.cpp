/*
 * Follows windows through their whole life: registering a class, creating, finding and messaging
 * windows, watching changes and destroying them. The test of message order points g_log at a local
 * vector that LoggingProc fills, while tests needing a window tied to an object use FnWindow,
 * which hands its messages to a lambda. Class names differ between tests because several
 * registrations are not undone.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "platform/window/window_observer.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "tests/platform/window_test_support.h"

using namespace platform;
using orvo_test::FnWindow;

namespace {

// Null switches logging off. A test that points this at its own vector must set it back to null
// before the vector goes away.
std::vector<UINT>* g_log = nullptr;
void* g_create_param = nullptr;

// Logs first, so a refused WM_CREATE still shows up in the log. The creation parameter is stored
// on both creation messages, and the later one wins.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (g_log) g_log->push_back(msg);
    if (msg == WM_NCCREATE || msg == WM_CREATE)
        g_create_param = reinterpret_cast<CREATESTRUCT*>(lparam)->lpCreateParams;
    // The whole style is compared, so only a window created with exactly WS_CHILD is refused. A
    // window with a parent but style 0 gets through.
    if (msg == WM_CREATE && reinterpret_cast<CREATESTRUCT*>(lparam)->style == WS_CHILD) return -1;  // refuse
    return DefWindowProc(hwnd, msg, wparam, lparam);
}

void RegisterLoggingClass(const wchar_t* name) {
    WNDCLASS wc;
    wc.lpfnWndProc = &LoggingProc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

}  // namespace

TEST(Window, ClassesAreUniqueAndFoundWithoutRegardToCase) {
    WNDCLASS wc;
    wc.lpfnWndProc = &LoggingProc;
    wc.lpszClassName = L"test.Unique";
    EXPECT_NE(RegisterClass(&wc), 0);
    wc.lpszClassName = L"TEST.unique";
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WNDCLASS no_proc;
    no_proc.lpszClassName = L"test.noproc";
    EXPECT_EQ(RegisterClass(&no_proc), 0);

    EXPECT_EQ(CreateWindowEx(0, L"test.nosuchclass", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

    HWND w = CreateWindowEx(0, L"test.UNIQUE", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    wchar_t name[64];
    // The length leaves out the terminator: "test.Unique" has 11 characters. The name comes back
    // as it was registered, not as CreateWindowEx spelled it.
    EXPECT_EQ(GetClassName(w, name, 64), 11);
    EXPECT_STREQ(name, L"test.Unique");
    EXPECT_FALSE(UnregisterClass(L"test.unique"));  // a window of it is alive
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_TRUE(UnregisterClass(L"test.unique"));
    EXPECT_FALSE(GetClassInfo(L"test.unique", &wc));
}

TEST(Window, FindWindowSeesTopLevelAndFindWindowExMessageOnly) {
    RegisterLoggingClass(L"test.find");
    HWND top = CreateWindowEx(0, L"test.find", L"top", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // HWND_MESSAGE as the parent makes a message-only window. FindWindow passes over it even when
    // class and title both match, and GetParent reports null for it.
    HWND hidden = CreateWindowEx(0, L"test.find", L"msg", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(top && hidden);

    EXPECT_EQ(FindWindow(L"TEST.FIND", nullptr), top);
    EXPECT_EQ(FindWindow(L"test.find", L"msg"), nullptr);
    EXPECT_EQ(FindWindowEx(HWND_MESSAGE, nullptr, L"test.find", nullptr), hidden);
    // The search resumes after the window given, and there is no second one of this class.
    EXPECT_EQ(FindWindowEx(HWND_MESSAGE, hidden, L"test.find", nullptr), nullptr);
    EXPECT_EQ(GetParent(hidden), nullptr);

    // Found from another thread too.
    HWND seen = nullptr;
    std::thread([&] { seen = FindWindowEx(HWND_MESSAGE, nullptr, L"test.find", nullptr); }).join();
    EXPECT_EQ(seen, hidden);

    DestroyWindow(hidden);
    EXPECT_EQ(FindWindowEx(HWND_MESSAGE, nullptr, L"test.find", nullptr), nullptr);
    DestroyWindow(top);
    EXPECT_EQ(FindWindow(L"test.find", nullptr), nullptr);
}

TEST(Window, DeadHandlesFailEverywhereAndAreNotReused) {
    std::set<HWND> seen;
    HWND last = nullptr;
    // The window is destroyed at the end of each round, before the next one is created. A layer
    // that recycled handles would repeat a value, and the set's insert would fail.
    for (int i = 0; i < 50; ++i) {
        FnWindow w;
        last = w.CreateMessageOnly();
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(seen.insert(last).second) << "handle handed out twice";
    }
    // `last` is dead now: every use is refused.
    EXPECT_FALSE(IsWindow(last));
    // Cleared so that the error read below can only come from SendMessage, whose 0 could also be a
    // real answer.
    SetLastError(0);
    EXPECT_EQ(SendMessage(last, WM_USER, 1, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessage(last, WM_USER, 1, 2));
    // The odd starting value shows that the failed call sets the result to 0 instead of leaving
    // it.
    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeout(last, WM_USER, 0, 0, SMTO_BLOCK, 500, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(DestroyWindow(last));
    EXPECT_EQ(SetTimer(last, 1, 10), 0u);
    EXPECT_EQ(GetWindowLongPtr(last, GWLP_USERDATA), 0);
    EXPECT_EQ(GetWindowThreadProcessId(last, nullptr), 0u);
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345))));
}

TEST(Window, CreationAndDestructionMessagesInOrder) {
    RegisterLoggingClass(L"test.log");
    std::vector<UINT> log;
    g_log = &log;
    int param = 0;
    // The last argument travels through CREATESTRUCT to LoggingProc, which stores it for the check
    // below.
    HWND parent = CreateWindowEx(0, L"test.log", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, &param);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(g_create_param, &param);
    // Style 0 keeps LoggingProc from refusing this window, though it has a parent.
    HWND child = CreateWindowEx(0, L"test.log", L"", 0, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_EQ(log, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_NCCREATE, WM_CREATE}));

    log.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    // The parent's WM_DESTROY, then the child's whole destruction, then the parent's WM_NCDESTROY.
    EXPECT_EQ(log, (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(child));

    // A window that refuses WM_CREATE is destroyed and not handed out.
    log.clear();
    // Exactly WS_CHILD makes LoggingProc answer -1 to WM_CREATE. The destruction messages still
    // arrive, so a procedure can free what it set up earlier.
    EXPECT_EQ(CreateWindowEx(0, L"test.log", L"", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(log, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    g_log = nullptr;
}

TEST(Window, OnlyTheOwnerDestroysAndAWindowMayDestroyItself) {
    FnWindow w;
    HWND hwnd = w.CreateMessageOnly();
    BOOL destroyed = TRUE;
    DWORD error = 0;
    std::thread([&] {
        destroyed = DestroyWindow(hwnd);
        // The last error is kept per thread, so it has to be read here and carried out. The join
        // makes both captured variables ready to read.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(IsWindow(hwnd));

    int destroys = 0;
    // The lambda refers to the object it is passed to, which works because it is not called until
    // the window exists. Its window is destroyed while the WM_CLOSE call is still running, so the
    // handler must not count on a live handle afterwards.
    FnWindow self_closing([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CLOSE) ::platform::DestroyWindow(self_closing.hwnd());
        if (msg == WM_DESTROY) ++destroys;
        return 0;
    });
    HWND closing = self_closing.CreateMessageOnly();
    SendMessage(closing, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(closing));
    EXPECT_EQ(self_closing.hwnd(), nullptr);
    EXPECT_EQ(destroys, 1);
}

TEST(Window, WindowImplClassBelongsToItsKind) {
    RegisterLoggingClass(L"test.taken");
    FnWindow w;
    // The name already belongs to a class with another procedure, so Create fails instead of
    // making a window whose messages would never reach the object.
    EXPECT_EQ(w.Create(L"test.taken", HWND_MESSAGE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    // The object is reachable from the handle and forgets it at the end.
    std::vector<UINT> seen;
    struct Final : FnWindow {
        using FnWindow::FnWindow;
        bool final_seen = false;
        void OnFinalMessage(HWND) override { final_seen = true; }
    } f([&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        seen.push_back(msg);
        return msg == WM_USER ? 42 : 0;
    });
    HWND hwnd = f.CreateMessageOnly();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(f.hwnd(), hwnd);
    EXPECT_EQ(f.SendMessage(WM_USER), 42);
    f.DestroyWindow();
    // DestroyWindow has run OnFinalMessage by the time it returns, and the object's handle is
    // already cleared.
    EXPECT_TRUE(f.final_seen);
    EXPECT_EQ(f.hwnd(), nullptr);
    // WM_NCCREATE is missing because FnWindow answers it before its handler is asked.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_USER, WM_DESTROY, WM_NCDESTROY}));
}

TEST(Window, AChangeWatchSeesEachChangeWhileItLives) {
    FnWindow w;
    HWND hwnd = w.CreateMessageOnly();
    std::vector<std::wstring> seen;
    {
        WindowChangeWatch watch([&](HWND changed) {
            // Text and enabled state are read inside the callback, so each entry shows that the
            // change was already in force when it was announced. The comparison leaves out other
            // windows.
            if (changed == hwnd) seen.push_back(GetWindowText(hwnd) + (IsWindowEnabled(hwnd) ? L"+" : L"-"));
        });
        SetWindowText(hwnd, L"一");
        SetWindowText(hwnd, L"二");
        EnableWindow(hwnd, FALSE);
        EnableWindow(hwnd, FALSE);  // no change
        EnableWindow(hwnd, TRUE);
    }
    // The watch ended with its block, so this change leaves no entry. The four entries are two
    // texts, one disable and one enable; the repeated disable adds none.
    SetWindowText(hwnd, L"三");
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"一+", L"二+", L"二-", L"二+"}));
}
