// The open-URL dialog on Qt's offscreen platform, driven with real input from
// inside its modal loop, and the play-URL command around it on a real list:
// the re-entry question for an address that is no URL, the browse button
// handing over to the file dialog, the new entry becoming the current item.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/media.h"
#include "core/media_list.h"
#include "online/service_addresses.h"
#include "platform/msgbox/message_box.h"
#include "tests/support/dialog_driver.h"
#include "ui/dialogs/open_url_dlg.h"

using namespace platform;
using namespace orvo;
using namespace orvo_test;

namespace {

// A loopback address that SetUp puts in place of the real example stream, so a test knows exactly
// what the prompt must mention and what a click on it must fill in.
constexpr char kExample[] = "http://127.0.0.1:9/";

// The message box hook is cleared after each test because it captures locals of the test by
// reference, and a later box would call into variables that are gone.
class OpenUrl : public ::testing::Test {
protected:
    void SetUp() override { online::OverrideServiceAddress(online::kExampleStream, kExample); }
    void TearDown() override { SetMessageBoxHook(nullptr); }
};

// Every case gets a fresh dialog. Its steps run inside the modal loop, and the code that RunModal
// hands back is the id of the button that ended it, with Enter counting as IDOK and Escape as
// IDCANCEL.
TEST_F(OpenUrl, PromptTypingBrowseAndCancelEndTheDialogAsTheUserChose) {
    struct Case {
        const char* what;
        // Each sequence finishes with the action that ends the dialog, since RunModal comes back
        // only once the modal loop is over.
        std::function<void(HWND)> steps;
        INT_PTR result;
        std::wstring url;
    };
    const std::vector<Case> cases = {
        {"a click on the prompt fills in the example, OK takes it",
         [](HWND d) {
             ClickControl(d, COpenURLDlg::kPrompt);
             ClickControl(d, IDOK);
         },
         IDOK, Wide(kExample)},
        {"typed, then Enter",
         [](HWND d) {
             TypeInto(d, COpenURLDlg::kUrl, L"http://127.0.0.1:9/电台.mp3");
             PressKey(d, COpenURLDlg::kUrl, Qt::Key_Return);
         },
         IDOK, L"http://127.0.0.1:9/电台.mp3"},
        {"browse", [](HWND d) { ClickControl(d, COpenURLDlg::kBrowse); }, COpenURLDlg::kBrowse, L""},
        {"Escape", [](HWND d) { PressKey(d, COpenURLDlg::kUrl, Qt::Key_Escape); }, IDCANCEL,
         L""},
        {"cancel after typing",
         [](HWND d) {
             TypeInto(d, COpenURLDlg::kUrl, L"http://x/");
             ClickControl(d, IDCANCEL);
         },
         IDCANCEL, L""},
    };
    for (const Case& c : cases) {
        COpenURLDlg dialog;
        std::wstring prompt;
        EXPECT_EQ(RunModal(dialog,
                           [&](HWND d) {
                               // Copied out while the dialog's controls exist; the check on it
                               // comes after the loop has ended.
                               prompt = GetDlgItemText(d, COpenURLDlg::kPrompt);
                               EXPECT_EQ(GetDlgItemText(d, COpenURLDlg::kUrl), L"") << c.what;
                               c.steps(d);
                           }),
                  c.result)
            << c.what;
        EXPECT_EQ(dialog.url(), c.url) << c.what;
        EXPECT_NE(prompt.find(Wide(kExample)), std::wstring::npos) << c.what;
    }
}

ComPtr<IMediaList> ListWithOneItem() {
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    ComPtr<IMedia> item;
    CreateMedia(item.put());
    item->SetProperty(L"url", L"http://127.0.0.1:9/first.mp3");
    list->Append(item.get());
    // With item 0 current, an added entry that starts playing shows as index 1 and an untouched
    // list as index 0.
    list->SetCurrentIndex(0);
    return list;
}

// Follow the second case: "电台" is no URL, so the question comes up and IDYES shows the dialog
// again; the mms address is then accepted, leaving two showings, one question, two entries and
// current index 1. IDNO would have added the text unchanged, and IDCANCEL nothing.
TEST_F(OpenUrl, TheNewEntryPlaysAndAnAddressThatIsNoUrlIsAskedAbout) {
    struct Case {
        const char* what;
        std::vector<std::wstring> typed;  // one per showing of the dialog
        std::vector<int> answers;         // of the question, in turn
        bool browse;
        std::vector<std::wstring> urls;  // of the list afterwards
        int current;
        int questions;
        int files_dialogs;
    };
    const std::wstring first = L"http://127.0.0.1:9/first.mp3";
    const std::vector<Case> cases = {
        {"a URL", {L"http://127.0.0.1:9/a.mp3"}, {}, false, {first, L"http://127.0.0.1:9/a.mp3"}, 1, 0, 0},
        {"no URL, yes: the dialog again",
         {L"电台", L"mms://127.0.0.1/live"},
         {IDYES},
         false,
         {first, L"mms://127.0.0.1/live"},
         1,
         1,
         0},
        {"no URL, no: taken as it is", {L"not a url"}, {IDNO}, false, {first, L"not a url"}, 1, 1, 0},
        {"no URL, cancel: nothing", {L"not a url"}, {IDCANCEL}, false, {first}, 0, 1, 0},
        {"an empty address is no URL either", {L""}, {IDCANCEL}, false, {first}, 0, 1, 0},
        {"browse: the files dialog instead", {}, {}, true, {first}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        ComPtr<IMediaList> list = ListWithOneItem();
        // Both are counters and positions in the case's scripts, so they start from zero for each
        // case.
        size_t shown = 0, asked = 0;
        SetMessageBoxHook([&](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
            EXPECT_EQ(std::wstring(text), L"需要重新输入吗？您输入的URL不合法，如果继续，可能导致程序问题\n");
            EXPECT_EQ(std::wstring(caption), L"音乐Orvo");
            // The low four bits hold the button set; masking drops the icon bits that the caller
            // adds with MB_ICONQUESTION.
            EXPECT_EQ(type & 0xF, MB_YESNOCANCEL);
            // A question too many makes at() throw instead of reading past the scripted answers.
            return c.answers.at(asked++);
        });
        // Called for each showing of the dialog, so a case that is asked again types its next text
        // on the second call.
        SetModalDialogHook([&](HWND d) {
            if (c.browse) {
                ClickControl(d, COpenURLDlg::kBrowse);
                return;
            }
            TypeInto(d, COpenURLDlg::kUrl, c.typed.at(shown++));
            ClickControl(d, IDOK);
        });
        OpenUrlDialog dialog(nullptr);
        int files_dialogs = 0;
        // The question and the file dialog are passed in as callables. The question goes through
        // the real MessageBox so that the hook above sees its text, caption and buttons.
        AddUrlAndPlay(
            list.get(), dialog,
            [](const std::wstring& text, const std::wstring& caption) {
                return MessageBox(nullptr, text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
            },
            [&] { ++files_dialogs; });
        // The hook refers to this round's counters, so it is removed before they go out of scope.
        SetModalDialogHook(nullptr);
        std::vector<std::wstring> urls;
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            ComPtr<IMedia> item;
            list->GetItem(static_cast<int>(i), item.put());
            urls.push_back(item->GetUrl());
        }
        EXPECT_EQ(urls, c.urls) << c.what;
        EXPECT_EQ(list->GetCurrentIndex(), c.current) << c.what;
        EXPECT_EQ(static_cast<int>(asked), c.questions) << c.what;
        EXPECT_EQ(files_dialogs, c.files_dialogs) << c.what;
        // Every scripted text must have been used. The browse case returns before counting, so
        // both sides are 0 there.
        EXPECT_EQ(shown, c.typed.size()) << c.what;
    }
}

// The address is a proper URL accepted with OK, so neither the question nor the file dialog is
// needed and both callables can be null. What makes the call return false is the null list.
TEST_F(OpenUrl, WithoutACurrentListNothingIsAdded) {
    SetModalDialogHook([](HWND d) {
        TypeInto(d, COpenURLDlg::kUrl, L"http://127.0.0.1:9/a.mp3");
        ClickControl(d, IDOK);
    });
    OpenUrlDialog dialog(nullptr);
    EXPECT_FALSE(AddUrlAndPlay(nullptr, dialog, nullptr, nullptr));
    SetModalDialogHook(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this has to come first. A value
    // already in the environment is kept, which lets the test run on a real screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
