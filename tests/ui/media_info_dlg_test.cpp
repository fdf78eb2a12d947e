// The file-properties dialog on Qt's offscreen platform over the real media
// library and media files made by the fixture: the fields per kind of item,
// stepping, Save into the list item only, and removals of the shown row.
#include "ui/dialogs/media_info_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/genre_index.h"
#include "core/media.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/service_addresses.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/window.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/test_support.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;

namespace {

// Converts in one place, so the path given to an item and the file name expected in the field are
// the same string.
std::wstring Media(const char* name) { return netbase::Utf8ToWide(orvo_test::MediaPath(name)); }

// The view's part: it owns the dialog and is told when it closes.
class Owner : public WindowImpl {
public:
    // Destroys the window while this class's WindowProc can still answer. Left to the base
    // destructor, messages sent during destruction would no longer reach the override.
    ~Owner() override { DestroyWindow(); }
    // A count and not a flag, so a close that is reported twice fails the test as well.
    int closed = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_INFODLG_CLOSED) ++closed;
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// An empty argument leaves its property unset instead of setting it to empty text, so an item made
// from a URL has no path property of its own and the other way round.
ComPtr<IMedia> Item(const std::wstring& path, const std::wstring& url = L"") {
    ComPtr<IMedia> item;
    CreateMedia(item.put());
    if (!path.empty()) item->SetProperty(L"path", path.c_str());
    if (!url.empty()) item->SetProperty(L"url", url.c_str());
    return item;
}

// A test fills a list with AddList, hands it to the dialog with SetItem, then drives the dialog by
// control id and reads its fields back. The window and dialog are new for each test, but the
// library is fetched and not created here, so lists added to it must be taken out again.
class PropertiesDialog : public ::testing::Test {
protected:
    void SetUp() override {
        GetMediaLibrary(library.put());
        RECT place{0, 0, 500, 400};
        ASSERT_TRUE(owner.Create(L"test.properties.owner", nullptr, L"owner", 0, 0, &place));
        ShowWindow(owner.hwnd(), SW_SHOW);
        // The dialog needs the owner's handle, so the owner is created and shown first. A fatal
        // failure in SetUp keeps the test body from running without a window.
        ASSERT_NE(dialog.Create(owner.hwnd()), nullptr);
    }
    void TearDown() override {
        // The dialog is a member and still exists here, so these removals can also reach it while
        // it shows one of the lists.
        for (auto& list : lists) library->RemoveList(list.get());
    }
    // The items' tags are read as the song list's tag reader reads them.
    ComPtr<IMediaList> AddList(int type, const std::vector<ComPtr<IMedia>>& items) {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetType(type);
        for (const auto& item : items) list->Append(item.get());
        library->AddList(list.get());
        // Runs once the list is in the library and before it is returned, so the tests can compare
        // fields straight after SetItem without waiting for a reader.
        for (int row = 0; row < static_cast<int>(list->GetCount()); ++row) library->RefreshItem(list.get(), row, nullptr);
        lists.push_back(list);
        return list;
    }
    std::wstring Field(int id) { return GetDlgItemText(dialog.hwnd(), id); }
    bool Enabled(int id) { return IsWindowEnabled(dialog.GetDlgItem(id)); }
    void Click(int id) { orvo_test::ClickControl(dialog.hwnd(), id); }

    ComPtr<IMediaLibrary> library;
    std::vector<ComPtr<IMediaList>> lists;
    // Declared before the dialog: members are destroyed in reverse order, so the dialog goes
    // before the window that owns it.
    Owner owner;
    CMediaInfoDlg dialog;
};

TEST_F(PropertiesDialog, FieldsByKindOfItem) {
    const std::string domain = online::ServiceAddress(online::kCookieDomain);
    // Built from the configured domain because the host decides the result: an item at this
    // address shows an empty file name, while a URL elsewhere is shown in full.
    const std::wstring service_url = L"http://" + netbase::Utf8ToWide(domain) + L"/song/1.mp3";
    struct Case {
        const char* what;
        int list_type;
        ComPtr<IMedia> item;
        // The expected texts in the order of the checks below. The byte rate has no column, since
        // just its form is checked.
        std::wstring file_name, title, artist, album, coding, channels, rate, bits, length;
    };
    const std::vector<Case> cases = {
        {"stereo 44100 Hz MP3", kUserList, Item(Media("l3_id3v1.mp3")), Media("l3_id3v1.mp3"), L"Tone 440",
         L"Orvo Tests", L"Fixtures", L"MPEG 1 Layer 3", L"双声道", L"44100 Hz", L"16 Bits", L"0:03"},
        {"untagged mono MP3", kUserList, Item(Media("l3_cbr64_44k_mono.mp3")), Media("l3_cbr64_44k_mono.mp3"), L"", L"",
         L"", L"MPEG 1 Layer 3", L"单声道", L"44100 Hz", L"16 Bits", L"0:03"},
        {"mono 22050 Hz WMA", kUserList, Item(Media("wma1_22k_mono.wma")), Media("wma1_22k_mono.wma"), L"", L"", L"",
         L"Windows Media Audio V8", L"单声道", L"22050 Hz", L"16 Bits", L"0:03"},
        {"tagged WMA", kUserList, Item(Media("wma2_44k_stereo.wma")), Media("wma2_44k_stereo.wma"), L"测试音",
         L"测试歌手", L"测试专辑", L"Windows Media Audio 9", L"双声道", L"44100 Hz", L"16 Bits", L"0:03"},
        {"a URL of the music service", kUserList, Item(L"", service_url), L"", L"", L"", L"", L"", L"", L"", L"",
         L"0:00"},
        {"another URL", kUserList, Item(L"", L"http://127.0.0.1:9/radio"), L"http://127.0.0.1:9/radio", L"", L"", L"",
         L"", L"", L"", L"", L"0:00"},
        {"a web list's item", kWebList, Item(Media("l3_id3v1.mp3")), L"", L"Tone 440", L"Orvo Tests", L"Fixtures",
         L"MPEG 1 Layer 3", L"双声道", L"44100 Hz", L"16 Bits", L"0:03"},
    };
    for (const auto& c : cases) {
        // With one row in the list, row 0 is both the first and the last, which is why both step
        // buttons must be disabled. The same dialog serves the whole table, so the URL cases,
        // which follow the tagged WMA, also show that old values are cleared.
        const auto list = AddList(c.list_type, {c.item});
        dialog.SetItem(list.get(), 0);
        EXPECT_EQ(Field(CMediaInfoDlg::kFileName), c.file_name) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kTitle), c.title) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kArtist), c.artist) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kAlbum), c.album) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kCoding), c.coding) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kChannels), c.channels) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kSampleRate), c.rate) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kBits), c.bits) << c.what;
        EXPECT_EQ(Field(CMediaInfoDlg::kLength), c.length) << c.what;
        const std::wstring rate = Field(CMediaInfoDlg::kByteRate);
        // Without a coding the rate must be empty too. Otherwise it must end in " KBps" with
        // something before it: "128 KBps" has 8 characters, so substr(3) is compared. The size
        // test comes first because size() - 5 would wrap around on shorter text.
        EXPECT_TRUE(c.coding.empty() ? rate.empty() : rate.size() > 5 && rate.substr(rate.size() - 5) == L" KBps")
            << c.what << ": " << netbase::WideToUtf8(rate);
        EXPECT_FALSE(Enabled(CMediaInfoDlg::kSave)) << c.what;
        EXPECT_FALSE(Enabled(CMediaInfoDlg::kPrevious)) << c.what;
        EXPECT_FALSE(Enabled(CMediaInfoDlg::kNext)) << c.what;
    }
    // Checked after the whole table: if SetItem added the genres again for each item, the count
    // would be a multiple of kGenreCount.
    EXPECT_EQ(SendDlgItemMessage(dialog.hwnd(), CMediaInfoDlg::kGenre, CB_GETCOUNT, 0, 0), kGenreCount);
}

TEST_F(PropertiesDialog, SaveChangesTheListItemOnly) {
    // Works on a copy, so the shared fixture file cannot be changed and its bytes can be compared
    // at the end.
    const std::string copy = orvo_test::TempDir("save") + "/song.mp3";
    orvo_test::WriteFileBytes(copy, orvo_test::ReadFileBytes(orvo_test::MediaPath("l3_id3v1.mp3")));
    const std::string before = orvo_test::ReadFileBytes(copy);
    const auto list = AddList(kUserList, {Item(netbase::Utf8ToWide(copy))});
    dialog.SetItem(list.get(), 0);
    EXPECT_FALSE(Enabled(CMediaInfoDlg::kSave));  // filling is no edit
    orvo_test::TypeInto(dialog.hwnd(), CMediaInfoDlg::kTitle, L"新标题");
    EXPECT_TRUE(Enabled(CMediaInfoDlg::kSave));
    Click(CMediaInfoDlg::kSave);
    EXPECT_FALSE(Enabled(CMediaInfoDlg::kSave));
    ComPtr<IMedia> item;
    // Reads the item back from the list, to show that the edit arrived there and that the artist,
    // which was not edited, kept its tag value.
    list->GetItem(0, item.put());
    EXPECT_EQ(std::wstring(item->GetTitle()), L"新标题");
    EXPECT_EQ(std::wstring(item->GetArtist()), L"Orvo Tests");
    const std::string saved = orvo_test::TempDir("list") + "/list.m3u";
    // The new title must also travel with the list when it is written out; it is searched for as
    // UTF-8 bytes.
    list->Save(netbase::Utf8ToWide(saved).c_str(), 0);
    EXPECT_NE(orvo_test::ReadFileBytes(saved).find("新标题"), std::string::npos);
    EXPECT_EQ(orvo_test::ReadFileBytes(copy), before);
}

TEST_F(PropertiesDialog, StepsAndRemovals) {
    std::vector<ComPtr<IMedia>> items;
    // Four different files, so the file name field alone tells which row is shown.
    for (const char* name : {"l3_id3v1.mp3", "wma2_44k_stereo.wma", "l3_cbr128_44k_joint.mp3", "wma1_22k_mono.wma"})
        items.push_back(Item(Media(name)));
    const auto list = AddList(kUserList, items);
    dialog.SetItem(list.get(), 0);
    EXPECT_FALSE(Enabled(CMediaInfoDlg::kPrevious));
    EXPECT_TRUE(Enabled(CMediaInfoDlg::kNext));
    Click(CMediaInfoDlg::kNext);
    EXPECT_EQ(dialog.index(), 1);
    EXPECT_EQ(Field(CMediaInfoDlg::kFileName), Media("wma2_44k_stereo.wma"));
    // The shown row goes: the following one shows, and the next step goes past it.
    list->RemoveAt(1);
    // Of rows 0 to 3, row 1 is gone and the old row 2 has moved up, so the index stays 1 while the
    // file changes.
    EXPECT_EQ(dialog.index(), 1);
    EXPECT_EQ(Field(CMediaInfoDlg::kFileName), Media("l3_cbr128_44k_joint.mp3"));
    Click(CMediaInfoDlg::kNext);
    EXPECT_EQ(Field(CMediaInfoDlg::kFileName), Media("wma1_22k_mono.wma"));
    EXPECT_FALSE(Enabled(CMediaInfoDlg::kNext));
    // The last row goes: the one before it shows.
    list->RemoveAt(2);
    EXPECT_EQ(dialog.index(), 1);
    EXPECT_EQ(Field(CMediaInfoDlg::kFileName), Media("l3_cbr128_44k_joint.mp3"));
    EXPECT_FALSE(Enabled(CMediaInfoDlg::kNext));
    // A row above the shown one goes: the shown item keeps its place.
    list->RemoveAt(0);
    // Two rows were left and the shown one was row 1. With row 0 gone it becomes row 0, so the
    // index must follow the item.
    EXPECT_EQ(dialog.index(), 0);
    // Nothing was typed, so this click has no edit to store; the single remaining row must still
    // have no previous one.
    Click(CMediaInfoDlg::kSave);
    EXPECT_FALSE(Enabled(CMediaInfoDlg::kPrevious));
    // The only row goes: the fields are empty.
    list->RemoveAt(0);
    EXPECT_EQ(Field(CMediaInfoDlg::kFileName), L"");
    EXPECT_EQ(Field(CMediaInfoDlg::kCoding), L"");
}

TEST_F(PropertiesDialog, CloseTellsTheOwner) {
    const auto list = AddList(kUserList, {Item(Media("l3_id3v1.mp3"))});
    dialog.SetItem(list.get(), 0);
    Click(IDCANCEL);
    EXPECT_EQ(owner.closed, 1);
    // The dialog object is a fixture member and outlives its window, so it can still be asked for
    // its handle and its list after closing.
    EXPECT_FALSE(IsWindow(dialog.hwnd()));
    EXPECT_EQ(dialog.list(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform while it is constructed. A value
    // already in the environment wins, so the tests can be run on a visible display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt allows no widget before the application object exists, and the fixtures create windows as
    // soon as the tests run, so the call belongs between the two.
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
