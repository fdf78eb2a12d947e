// The options dialog and its five pages on real windows (Qt's offscreen
// platform) over the real settings store: what reaches the store and when,
// the page list, the choosers answered as a user would, the recommended
// lists from the fake music service, and file types in a private
// freedesktop environment with the real xdg-mime.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <map>
#include <optional>

#include "core/config.h"
#include "core/media_library.h"
#include "online/list_mnger.h"
#include "online/service_addresses.h"
#include "platform/dialog/common_dialogs.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/shell/file_types.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "tests/app/settings_recorder.h"
#include "tests/base/script_server.h"
#include "tests/support/private_xdg.h"
#include "ui/lyrics/lyrics_style.h"
#include "ui/options/association_choices.h"
#include "ui/options/option_dialog.h"
#include "ui/options/option_pages.h"
#include "ui/options/page_controls.h"

using namespace orvo;
using namespace orvo::ui;
using namespace platform;

namespace {

ComPtr<IConfig> Config() {
    ComPtr<IConfig> config;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function has to return one.
    EXPECT_EQ(GetConfig(config.put()), S_OK);
    return config;
}

// Runs the UI thread's loop until `done` or ten seconds pass.
template <class Done>
bool WaitFor(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds without
        // running any events. False means only that time ran out.
        if (timer.elapsed() > 10000) return false;
        QTest::qWait(5);
    }
    return true;
}

// A click on a check box of a page: the box flips and tells its page.
void ClickCheck(COptionPage* page, int id) {
    const bool checked = GetCheckState(page->hwnd(), id) == CheckState::kChecked;
    // The box is flipped before the page is told, since the page reports the state it finds when
    // the command arrives. SetCheck sends no notification, hence the WM_COMMAND by hand; its zero
    // high word is BN_CLICKED.
    SetCheck(page->hwnd(), id, !checked);
    platform::SendMessage(page->hwnd(), WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Each test gets its own freedesktop environment but shares the settings store with the others, so
// SetUp puts back to "0" the keys whose starting value matters here. Tests that need other keys
// set them before opening the dialog, because the pages read the store as they are made.
class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        xdg_ = orvo_test::MakePrivateXdg("options-dialog");
        config_ = Config();
        for (const wchar_t* key : {L"main.hide-startup", L"main.startup-play", L"lyrics.auto-assign"}) {
            config_->SetString(key, L"0");
        }
    }
    void Open(int page) {
        // Any earlier dialog is destroyed by the assignment. The ASSERT below leaves only this
        // helper, not the test that called it.
        dialog_ = std::make_unique<COptionDlg>(page);
        ASSERT_NE(dialog_->Create(nullptr), nullptr);
    }
    // Goes through the list's selection, as a click does, so the page changes because the dialog
    // hears from its list.
    void ShowPage(int index) { dialog_->page_list().SetSelection(index); }
    COLORREF ListPixel(int x, int y) {
        HWND list = dialog_->page_list().hwnd();
        // Paints what is still pending, so that the pixel read below shows the current selection.
        UpdateWindow(list);
        HDC dc = GetDC(list);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(list, dc);
        return c;
    }

    orvo_test::PrivateXdg xdg_;
    ComPtr<IConfig> config_;
    // Declared last and therefore destroyed first, while the store and the private environment
    // still exist.
    std::unique_ptr<COptionDlg> dialog_;
};

TEST_F(OptionsDialog, OpenedAtTheAboutPageShowsItSelected) {
    Open(4);
    EXPECT_EQ(dialog_->page_list().selection(), 4);
    EXPECT_EQ(dialog_->shown_page(), 4);
    ASSERT_NE(dialog_->page(4), nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog_->page(4)->hwnd()));
    EXPECT_EQ(dialog_->page(0), nullptr) << "pages are made when first shown";
    // Rows are 24 high, so y = 4 * 24 + 12 = 108 is the middle of the fifth row. There x = 0 lies
    // on the border and x = 5 on the fill, while y = 12 in the first row stays white.
    EXPECT_EQ(ListPixel(5, 4 * 24 + 12), RGB(0x30, 0x6B, 0xC6));
    EXPECT_EQ(ListPixel(0, 4 * 24 + 12), RGB(0x78, 0x96, 0xE2));
    EXPECT_EQ(ListPixel(5, 0 * 24 + 12), RGB(255, 255, 255));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_->hwnd(), COptionDlg::kApply)));
}

// Clicks only collect pending values and the button decides whether they are written. Two clicks
// on 2088 leave "0" pending, which is written although the store already holds "0": what counts is
// that the key was reported, not that its value differs.
TEST_F(OptionsDialog, WhatReachesTheStore) {
    struct Case {
        const char* name;
        // An id without a table entry, such as 1017 + 9000 = 10017, leaves nothing pending.
        std::vector<int> clicks;  // on the general page
        // 1 is IDOK and 2 is IDCANCEL; the dialog gives the same number back as its result.
        int button;
        std::vector<std::wstring> written;
    } cases[] = {
        {"cancel writes nothing", {2088}, 2, {}},
        {"OK writes exactly the changed key", {2088}, 1, {L"main.hide-startup=1"}},
        {"ticked and unticked writes 0", {2088, 2088}, 1, {L"main.hide-startup=0"}},
        {"OK without a change writes nothing", {}, 1, {}},
        {"a control not in the table", {1017 + 9000}, 1, {}},
    };
    for (const Case& c : cases) {
        config_->SetString(L"main.hide-startup", L"0");
        Open(0);
        for (int id : c.clicks) ClickCheck(dialog_->page(0), id);
        // Attached after the store has been primed, so that the priming is not counted as a write
        // by the dialog.
        orvo_test::SettingsRecorder recorder(config_.get());
        dialog_->Press(c.button);
        EXPECT_EQ(recorder.sets, c.written) << c.name;
        EXPECT_EQ(dialog_->result(), c.button) << c.name;
        dialog_.reset();
    }
}

// The general page is changed first, yet its key is written second: the pending values of all
// pages are kept together, sorted by key, and "lyrics." comes before "main.". The hook hears of
// pages 0 and 1 only, as the other three were never shown and so never made.
TEST_F(OptionsDialog, ApplyWritesEveryPageInKeyOrderAndRunsEveryPagesOwnWork) {
    Open(0);
    ClickCheck(dialog_->page(0), 2127);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_->hwnd(), COptionDlg::kApply)));
    ShowPage(1);
    ClickCheck(dialog_->page(1), 2126);
    std::vector<int> applied;
    dialog_->set_page_applied_hook([&](int index) { applied.push_back(index); });
    orvo_test::SettingsRecorder recorder(config_.get());
    dialog_->Press(COptionDlg::kApply);
    EXPECT_EQ(recorder.sets, (std::vector<std::wstring>{L"lyrics.auto-assign=1", L"main.startup-play=1"}));
    EXPECT_EQ(applied, (std::vector<int>{0, 1}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog_->hwnd(), COptionDlg::kApply)));
    EXPECT_EQ(dialog_->result(), 0) << "Apply keeps the dialog open";
    // The pairs stay pending after Apply, so the recorder is emptied to show that OK goes by the
    // modified flag and does not write them a second time.
    recorder.sets.clear();
    dialog_->Press(1);
    EXPECT_TRUE(recorder.sets.empty()) << "nothing modified since";
}

TEST_F(OptionsDialog, AClickBelowTheFifthRowChangesNothing) {
    Open(1);
    HWND list = dialog_->page_list().hwnd();
    // y = 5 * 24 + 2 = 122 is past the last row, which ends at 119. The second click, at 3 * 24 +
    // 2 = 74, lands in row 3.
    platform::SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5 * 24 + 2));
    EXPECT_EQ(dialog_->shown_page(), 1);
    platform::SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 3 * 24 + 2));
    EXPECT_EQ(dialog_->shown_page(), 3);
    // The page left behind is hidden, not destroyed, so its controls and choices survive until the
    // dialog closes.
    EXPECT_FALSE(IsWindowVisible(dialog_->page(1)->hwnd()));
}

// A page whose window goes while it starts, the first time.
class RefusingPage : public CPageAbout {
public:
    // The counter belongs to the test, because each try makes a new page object and the count must
    // outlive them.
    explicit RefusingPage(int* attempts) : attempts_(attempts) {}

protected:
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        // The count goes up only for WM_INITDIALOG, once per page creation. On the first one the
        // window is destroyed and the base class never sees the message.
        if (msg == WM_INITDIALOG && ++*attempts_ == 1) {
            DestroyWindow();
            return TRUE;
        }
        return CPageAbout::DialogProc(msg, wparam, lparam, result);
    }

private:
    int* attempts_;
};

// A failed page must not be remembered as made. Creating the dialog tries page 0 and fails (1),
// showing page 1 succeeds (2), and going back to page 0 makes a new attempt (3) that succeeds.
TEST_F(OptionsDialog, APageThatCannotBeMadeIsTriedAgain) {
    int attempts = 0;
    dialog_ = std::make_unique<COptionDlg>(0);
    // Set before Create, which already makes the first page; that is why Open is not used here.
    dialog_->set_page_factory([&](int) { return std::make_unique<RefusingPage>(&attempts); });
    ASSERT_NE(dialog_->Create(nullptr), nullptr);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(dialog_->page(0), nullptr);
    ShowPage(1);
    ShowPage(0);
    EXPECT_EQ(attempts, 3);
    EXPECT_NE(dialog_->page(0), nullptr);
}

// Answers every common chooser while it lives, and keeps what was asked.
class ChooserAnswers {
public:
    // The hook holds a pointer to this object, and the destructor removes whatever hook is set, so
    // only one of these may live at a time. Every request gets the same answer.
    explicit ChooserAnswers(std::optional<CommonDialogAnswer> answer) : answer_(std::move(answer)) {
        SetCommonDialogHook([this](const CommonDialogRequest& request) {
            requests.push_back(request);
            return answer_;
        });
    }
    ~ChooserAnswers() { SetCommonDialogHook({}); }
    std::vector<CommonDialogRequest> requests;

private:
    std::optional<CommonDialogAnswer> answer_;
};

CommonDialogAnswer Folder(const std::wstring& path) {
    CommonDialogAnswer answer;
    answer.paths = {path};
    return answer;
}

CommonDialogAnswer Color(COLORREF color) {
    CommonDialogAnswer answer;
    answer.color = color;
    return answer;
}

CommonDialogAnswer Cancelled() {
    CommonDialogAnswer answer;
    answer.cancelled = true;
    return answer;
}

// Every box of every page's table: it shows its key and reports it; the
// hidden ones exist unshown, and the general page's 2188 is no box at all.
TEST_F(OptionsDialog, EveryCheckBoxShowsAndReportsItsKey) {
    // An id is unique only within its page: 2127 stands for main.startup-play on page 0 and for
    // lyrics.auto-match on page 1.
    struct Box {
        int page, id;
        const wchar_t* key;
        bool shown;
    } boxes[] = {
        {0, 2088, L"main.hide-startup", true},      {0, 2127, L"main.startup-play", true},
        {0, 1079, L"main.stop-error", true},        {0, 2085, L"main.show-trayicon", false},
        {0, 2086, L"main.show-balloon", false},     {0, 1076, L"ml.load-search-result", true},
        {0, 2087, L"ml.allow-repeat", false},       {1, 2126, L"lyrics.auto-assign", true},
        {1, 2062, L"lyrics.auto-load", true},       {1, 2127, L"lyrics.auto-match", true},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.id);
        // Both starting values are tried, each with a new dialog, because a box takes its state
        // from the store when its page is made.
        for (const wchar_t* value : {L"1", L"0"}) {
            config_->SetString(box.key, value);
            Open(box.page);
            COptionPage* page = dialog_->page(box.page);
            ASSERT_NE(GetDlgItem(page->hwnd(), box.id), nullptr);
            EXPECT_EQ(IsWindowVisible(GetDlgItem(page->hwnd(), box.id)) != FALSE, box.shown);
            EXPECT_EQ(GetCheckState(page->hwnd(), box.id), value[0] == L'1' ? CheckState::kChecked : CheckState::kUnchecked);
            ClickCheck(page, box.id);
            const std::wstring flipped = value[0] == L'1' ? L"0" : L"1";
            // Comparing the whole map shows two things: opening the page reported nothing by
            // itself, and the click reported this one key. With "1" stored, exactly {key, "0"} is
            // pending.
            EXPECT_EQ(dialog_->pending().pairs(), (std::map<std::wstring, std::wstring>{{box.key, flipped}}));
            dialog_.reset();
        }
    }
    // Even with the key set, the page makes no control 2188, and a command carrying that id leaves
    // nothing pending.
    config_->SetString(L"main.send_to_msn", L"1");
    Open(0);
    EXPECT_EQ(GetDlgItem(dialog_->page(0)->hwnd(), 2188), nullptr);
    platform::SendMessage(dialog_->page(0)->hwnd(), WM_COMMAND, 2188, 0);
    EXPECT_TRUE(dialog_->pending().pairs().empty());
}

// Control 1015 shows the folder and 1017 opens the chooser. Cancelling must change neither the
// text nor the pending values; a chosen folder must change both.
TEST_F(OptionsDialog, TheSaveFolderComesOnlyFromTheChooser) {
    config_->SetString(L"main.save-dir", L"/music/old");
    Open(0);
    HWND page = dialog_->page(0)->hwnd();
    EXPECT_EQ(GetDlgItemText(page, 1015), L"/music/old");
    EXPECT_TRUE(GetWindowLongPtr(GetDlgItem(page, 1015), GWL_STYLE) & ES_READONLY) << "typing is not taken";
    {
        // The inner scope takes the hook away again before the next answer is installed.
        ChooserAnswers answers(Cancelled());
        SendDlgItemMessage(page, 1017, BM_CLICK, 0, 0);
        ASSERT_EQ(answers.requests.size(), 1u);
        EXPECT_EQ(answers.requests[0].kind, CommonDialogRequest::kFolder);
        EXPECT_EQ(answers.requests[0].title, L"选择保存目录");
    }
    EXPECT_TRUE(dialog_->pending().pairs().empty());
    EXPECT_EQ(GetDlgItemText(page, 1015), L"/music/old");
    {
        ChooserAnswers answers(Folder(L"/music/新"));
        SendDlgItemMessage(page, 1017, BM_CLICK, 0, 0);
    }
    EXPECT_EQ(GetDlgItemText(page, 1015), L"/music/新");
    EXPECT_EQ(dialog_->pending().pairs(), (std::map<std::wstring, std::wstring>{{L"main.save-dir", L"/music/新"}}));
}

// The store keeps colours with red in the lowest byte, so "0x563412" reads as red 0x12, green
// 0x34, blue 0x56. Going the other way, RGB(0xAA, 0xBB, 0xCC) is reported as "0xccbbaa".
TEST_F(OptionsDialog, AChosenColourIsReportedAsHexOnlyWhenItDiffers) {
    config_->SetString(L"lyrics.text-color", L"0x563412");
    Open(1);
    auto* lyrics = static_cast<CPageLyrics*>(dialog_->page(1));
    CInfoButton& text = lyrics->color_button(0);
    EXPECT_EQ(text.color(), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(text.caption(), L"普通");
    struct Case {
        std::optional<CommonDialogAnswer> answer;
        std::map<std::wstring, std::wstring> pending;
    } cases[] = {
        {Cancelled(), {}},
        {Color(RGB(0x12, 0x34, 0x56)), {}},  // the same colour
        {Color(RGB(0xAA, 0xBB, 0xCC)), {{L"lyrics.text-color", L"0xccbbaa"}}},
    };
    // All cases share one dialog and its pending values add up, so the case that really changes
    // the colour has to come last.
    for (const Case& c : cases) {
        ChooserAnswers answers(c.answer);
        // A press and a release inside the button make one click, which opens the chooser once.
        text.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        text.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_EQ(answers.requests.size(), 1u);
        EXPECT_EQ(answers.requests[0].kind, CommonDialogRequest::kColor);
        EXPECT_EQ(dialog_->pending().pairs(), c.pending);
    }
    EXPECT_EQ(text.color(), RGB(0xAA, 0xBB, 0xCC));
}

TEST_F(OptionsDialog, TheFontSampleShowsTheLyricsFont) {
    config_->SetString(L"lyrics.font-height", L"28");
    config_->SetString(L"lyrics.font-weight", L"700");
    config_->SetString(L"lyrics.font-face", L"Arial");
    Open(1);
    HWND sample = GetDlgItem(dialog_->page(1)->hwnd(), 1014);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(GetWindowText(sample), L"Abc 中文");
    const auto font = reinterpret_cast<HFONT>(platform::SendMessage(sample, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    // The sample is measured against the font the lyrics themselves would get, not against 28
    // directly, so both must come from the same settings. This handle belongs to the test and is
    // deleted below.
    HFONT expected = ui::CreateLyricsFont(config_.get());
    const QFont shown = WidgetOfWindow(sample)->font();
    EXPECT_EQ(shown.pixelSize(), FontToQFont(expected)->pixelSize());
    EXPECT_TRUE(shown.bold());
    DeleteObject(expected);
    // The dialog goes before its font keys are blanked; the store lives on, and later tests should
    // not find this Arial bold there.
    dialog_.reset();
    for (const wchar_t* key : {L"lyrics.font-height", L"lyrics.font-weight", L"lyrics.font-face"})
        config_->SetString(key, L"");
}

// Every key claims an association but only .ogg has one. The keys are rewritten from the desktop's
// real state, outside the pending values, so Cancel does not hold them back.
TEST_F(OptionsDialog, FileTypeKeysTellTheTruthEvenWhenCancelled) {
    for (const AssociationEntry& entry : kAssociationTable) config_->SetString(entry.key, L"1");
    ASSERT_TRUE(platform::AssociateExtension(kAssociationType, ".ogg", xdg_.program));
    Open(3);
    dialog_->Press(IDCANCEL);
    EXPECT_STREQ(config_->GetString(L"main.asso-wma"), L"0");
    EXPECT_STREQ(config_->GetString(L"main.asso-mp3"), L"0");
    EXPECT_STREQ(config_->GetString(L"main.asso-rm"), L"0");
    EXPECT_STREQ(config_->GetString(L"main.asso-ogg"), L"1");
}

// Choices are carried out by every page that was made, not just the visible one, so OK pressed on
// page 0 still applies those of page 3. The wma box ends unticked and was not associated before,
// so nothing happens to that type.
TEST_F(OptionsDialog, FileTypesTickedAreTakenOverEvenFromAnotherPage) {
    SetAssociationProgram(xdg_.program);
    Open(3);
    COptionPage* page = dialog_->page(3);
    ClickCheck(page, 1026);  // mp3
    ClickCheck(page, 1025);  // wma, ticked
    ClickCheck(page, 1025);  // and unticked: stays as it was
    ShowPage(0);
    dialog_->Press(IDOK);
    // This is set through a free function, not on the dialog, so it would otherwise stay in force
    // for later tests.
    SetAssociationProgram("");
    EXPECT_TRUE(platform::IsAssociated(kAssociationType, ".mp3"));
    EXPECT_FALSE(platform::IsAssociated(kAssociationType, ".wma"));
    EXPECT_STREQ(config_->GetString(L"main.asso-mp3"), L"1");
    EXPECT_STREQ(config_->GetString(L"main.asso-wma"), L"0");
}

// Two lists with different fates: the first link has songs, the second answers 404, so one run
// shows both a successful and a failed fetch.
const char kService[] = R"({
  "index": {"lists": [
    {"title": "热门", "link": "/xml/1.xml", "unique_id": "1", "count": "2"},
    {"title": "经典", "link": "/xml/gone.xml", "unique_id": "2", "count": "7"}]},
  "lists": {
    "/xml/1.xml": [{"title": "热门", "songs": [{"title": "a", "link": "m/a.mp3"}, {"title": "b", "link": "m/b.mp3"}]}]},
  "answers": {"/xml/gone.xml": {"status": 404}}
})";

// A click on a row's check box, as the user gives it.
void ClickBox(HWND list, int row) {
    auto* view = qobject_cast<QAbstractScrollArea*>(WidgetOfWindow(list));
    ASSERT_NE(view, nullptr);
    // The cell is given relative to the whole list window, while mouseClick expects viewport
    // coordinates. Subtracting the viewport's position makes up for the header above the rows;
    // without it the click would land too low.
    const RECT cell = ListView_GetSubItemRect(list, row, 0, LVIR_LABEL);
    const QPoint box(cell.left + 9, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box - view->viewport()->pos());
}

// The service address must be replaced before page 2 opens, because the page asks for the index by
// itself. Ticking a row fetches its list and unticking gives it up, each showing in the fourth
// column.
TEST_F(OptionsDialog, RecommendedListsAreShownFetchedAndGivenUp) {
    orvo_test::ScriptServer server(kService, "kelda.py");
    ASSERT_NE(server.port(), 0);
    ASSERT_TRUE(online::OverrideServiceAddress("list-index", server.Url("/")));
    Open(2);
    HWND list = GetDlgItem(dialog_->page(2)->hwnd(), 1022);
    ASSERT_NE(list, nullptr);
    // The index arrives asynchronously, so the rows exist only after the loop has run for a while.
    ASSERT_TRUE(WaitFor([&] { return ListView_GetItemCount(list) == 2; }));
    // Joins the four columns so that a whole row is compared at once, as in "1|热门|2|已获取".
    auto row = [&](int r) {
        std::wstring line;
        for (int c = 0; c < 4; ++c) line += (c ? L"|" : L"") + ListView_GetItemText(list, r, c);
        return line;
    };
    EXPECT_EQ(row(0), L"1|热门|2|已获取");
    EXPECT_EQ(row(1), L"2|经典|7|已获取");
    EXPECT_EQ(ListView_GetCheckState(list, 0), 0);
    ClickBox(list, 0);
    ClickBox(list, 1);
    EXPECT_EQ(ListView_GetCheckState(list, 0), 1);
    // Both rows are awaited in one condition, as either answer may come first.
    EXPECT_TRUE(WaitFor([&] { return ListView_GetItemText(list, 0, 3) == L"已获取" &&
                                     ListView_GetItemText(list, 1, 3) == L"获取失败"; }))
        << ListView_GetItemText(list, 0, 3) << " " << ListView_GetItemText(list, 1, 3);
    // Selecting a ticked row is no untick.
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    // There is no event to wait for when nothing should happen, so a wrong change is given a short
    // time to show up.
    QTest::qWait(50);
    EXPECT_EQ(ListView_GetItemText(list, 0, 3), L"已获取");
    ClickBox(list, 0);
    EXPECT_TRUE(WaitFor([&] { return ListView_GetItemText(list, 0, 3) == L"未获取"; }));
    dialog_.reset();  // the page leaves the manager's signals with the dialog
    online::ReleaseListManager();
    ComPtr<IMediaLibrary> library;
    ASSERT_EQ(GetMediaLibrary(library.put()), S_OK);
    // Fetched lists land in the shared library, so the web lists are taken out again. Counting
    // down keeps the indexes still to be visited valid after each removal.
    for (int i = static_cast<int>(library->GetCount()) - 1; i >= 0; --i) {
        ComPtr<IMediaList> l;
        if (SUCCEEDED(library->GetList(i, l.put())) && l->GetType() == kWebList) library->RemoveList(l.get());
    }
}

// Each page as it shows, into the build folder to be looked at.
TEST_F(OptionsDialog, EveryPageRendersAPicture) {
    const std::string dir = orvo_test::TempDir("options-pages");
    for (int index = 0; index < COptionDlg::kPageCount; ++index) {
        Open(index);
        QWidget* widget = WidgetOfWindow(dialog_->hwnd());
        ASSERT_NE(widget, nullptr);
        // Lets the events left from opening the dialog run before its picture is taken.
        QTest::qWait(20);
        const QImage image = widget->grab().toImage();
        EXPECT_EQ(image.width(), 480);
        const std::string path = dir + "/options-page-" + std::to_string(index) + ".png";
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        dialog_.reset();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, whose constructor reads the variable. One that is already set
    // wins, so the dialog can also be watched on a real screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
