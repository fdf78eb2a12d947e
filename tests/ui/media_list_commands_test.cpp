// The play-list window's list commands and button menus on Qt's offscreen
// platform, over the real media library and settings in a temporary folder,
// the default theme and files the tests make: the four button menus with
// the play-mode marks, adding files, folders and list files, the removals
// (the playing item under a real UI player on ALSA's null output), deleting
// files into a private trash, new, saved, deleted and renamed lists, and the
// commands passed on to the controller. Dialogs, boxes and menus are
// answered through the platform's hooks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "core/media_files.h"
#include "core/media_list.h"
#include "core/media_paths.h"
#include "platform/dialog/common_dialogs.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/message_beep.h"
#include "platform/menu/track_popup.h"
#include "platform/msgbox/message_box.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_text.h"
#include "skin/skin_mgr.h"
#include "tests/support/test_support.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/controller_messages.h"
#include "ui/commands/list_menus.h"
#include "ui/dialogs/open_files_dialog.h"
#include "ui/dialogs/open_url_dlg.h"
#include "ui/medialist/frame_media_list.h"
#include "ui/player/ui_player.h"

using namespace platform;
using namespace orvo;
using namespace orvo::ui;
namespace fs = std::filesystem;

namespace {

// Paths and names are kept as UTF-8 in the tests and widened just where the program's interfaces
// take wide text.
std::wstring Wide(const std::string& s) { return netbase::Utf8ToWide(s); }
// The way back: recorded texts are stored as UTF-8, so they compare directly with plain literals.
std::string N(const std::wstring& w) { return netbase::WideToUtf8(w); }

ComPtr<IConfig> Config() {
    // The pointer is set once, on the first call, and the object behind it is never deleted. The
    // settings thus stay usable until the process ends, whatever the order in which statics are
    // destroyed.
    static ComPtr<IConfig>* kept = [] {
        auto* config = new ComPtr<IConfig>;
        GetConfig(config->put());
        return config;
    }();
    return *kept;
}

// Stands in for the program's controller window: records its commands and,
// with a UI player, carries out the ones the player needs.
class Controller : public WindowImpl {
public:
    // The window must go while the override and the recorded commands still exist, since
    // destruction itself can send messages.
    ~Controller() override { DestroyWindow(); }
    // Borrowed, never owned. A test points it at a local UIPlayer and sets it back to null before
    // that player ends, because this window lives longer. While it is null, commands are just
    // recorded.
    UIPlayer* player = nullptr;
    std::vector<int> commands;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_COMMAND) {
            // The low word is the command id. It is recorded before it is carried out, and the
            // return below ends the handling of the message, so commands without an effect here
            // still show up in the record.
            commands.push_back(LOWORD(wparam));
            if (player && LOWORD(wparam) == ID_NEXT) player->PlayNext();
            return 0;
        }
        // The player reports through messages to this window, so they have to be handed back to it
        // or it would not learn of its own progress. Without a player they take the default route.
        if (player && msg == WM_PLAYER_NOTIFY) return player->OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam));
        if (player && msg == WM_PLAYER_ERROR) return player->OnPlayError(static_cast<int>(wparam), nullptr);
        if (player && msg == WM_TIMER_TICK) return player->OnPositionTick();
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

// Deriving from has_slots disconnects the slot when the recorder is destroyed, so a recorder local
// to a test may end before the window whose signal it is connected to.
struct TrashRecorder : sigslot::has_slots {
    std::vector<std::pair<std::string, bool>> files;
    void OnTrashed(const std::wstring& path, bool moved) { files.push_back({N(path), moved}); }
};

using OpenUrlButtons = COpenURLDlg;

// What is kept of a menu after it closes. A line gives the item's position from 0, its command id,
// its marks and its label: "-" means no mark, "c" checked, and "cr" checked with the radio mark.
struct SeenMenu {
    HWND owner = nullptr;
    POINT at{0, 0};
    std::vector<std::string> lines;
};

// One message box as it was asked for; the type holds both the buttons and the icon.
struct SeenBox {
    std::string text, caption;
    UINT type = 0;
};

// Commands are sent straight to the list window, and whatever they open lands in one of the hooks.
// A hook first records the request, then takes the next answer from its queue, so a test must
// queue its answers before sending the command. An empty queue gives the answer that changes
// nothing: no menu choice, No, or a cancelled dialog. This way no test waits for a user.
class PlaylistCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Named after the running test, so tests do not find each other's files.
        dir = orvo_test::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // List files with a bare name are saved in this folder, which is where the saving and
        // deleting tests look for them.
        Config()->SetString(L"run.data", Wide(dir + "/data").c_str());
        fs::create_directories(dir + "/data");
        ASSERT_EQ(Skin::GetSkinMgr(skins.put()), S_OK);
        ASSERT_EQ(skins->LoadTheme(ORVO_DEFAULT_THEME), S_OK);
        ASSERT_EQ(GetMediaLibrary(library.put()), S_OK);
        // The library is fetched and not created by the fixture, so it is emptied here whatever
        // ran before, and again in TearDown.
        ClearLibrary();
        // Settings changed by an earlier test would otherwise carry over; with the keys gone the
        // defaults apply.
        for (const wchar_t* key : {L"ui.place-medialist", L"ml.nextpolicy", L"ml.autoswitchlist", L"ui.staytop"})
            Config()->RemovePrefix(key);
        Config()->SetString(L"ml.query-rss-time", std::to_wstring(std::time(nullptr)).c_str());
        SetPopupMenuHook([this](const PopupRequest& request) -> UINT {
            // The menu is turned into text while it is open, so the record does not depend on the
            // menu handle afterwards.
            menus.push_back({request.owner, request.at, MenuListing(request.menu)});
            // Zero is the result of a popup menu closed without a choice.
            if (menu_answers.empty()) return 0;
            const UINT id = menu_answers.front();
            menu_answers.pop_front();
            return id;
        });
        SetMessageBoxHook([this](HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
            boxes.push_back({N(text), N(caption), type});
            // A question that no test foresaw is declined, so it cannot delete or overwrite
            // anything.
            if (box_answers.empty()) return IDNO;
            const int answer = box_answers.front();
            box_answers.pop_front();
            return answer;
        });
        SetCommonDialogHook([this](const CommonDialogRequest& request) -> std::optional<CommonDialogAnswer> {
            // Title and filter are joined by a bar; tests that need just the title cut the text at
            // the first bar.
            dialogs.push_back(N(request.title) + "|" + N(request.filter));
            dialog_folders.push_back(N(request.directory));
            CommonDialogAnswer answer;
            // Decided before an answer is taken: popping the last one empties the queue, and a
            // check made after that would report the answered dialog as cancelled.
            answer.cancelled = dialog_answers.empty();
            if (!dialog_answers.empty()) {
                answer.paths = dialog_answers.front();
                dialog_answers.pop_front();
            }
            return answer;
        });
        SetBeepHook([this](UINT) { ++beeps; });
        RECT place{0, 0, 200, 100};
        ASSERT_TRUE(owner.Create(L"test.listcommands.owner", nullptr, L"owner", 0, 0, &place));
    }
    void TearDown() override {
        // The window goes first, while the lists it shows and the hooks it may call are still in
        // place.
        frame.reset();
        ClearLibrary();
        // The hooks captured this fixture. Left installed, a menu or box opened later would call
        // into a destroyed object.
        SetPopupMenuHook({});
        SetMessageBoxHook({});
        SetCommonDialogHook({});
        SetBeepHook({});
    }
    void ClearLibrary() {
        // Starts the removals with no list current, so emptying does not begin by taking the
        // current list away.
        library->SetCurrentIndex(-1);
        while (library->GetCount() > 0) {
            ComPtr<IMediaList> list;
            library->GetList(0, list.put());
            // Index 0 is removed each time because the rest move up; the loop ends since each
            // removal lowers the count.
            library->RemoveList(list.get());
        }
    }
    // Builds the whole list before the library gets it, so the tree and the views first meet it
    // with its name, type and rows in place.
    ComPtr<IMediaList> AddList(int type, const wchar_t* name, const std::vector<std::wstring>& paths = {}) {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetName(name);
        list->SetType(type);
        // A bare file name, with no folder, is looked up under the data folder: the list "甲" is
        // saved as data/甲.m3u.
        list->SetFileName((std::wstring(name) + L".m3u").c_str());
        for (const std::wstring& path : paths) list->AppendPath(path.c_str());
        // The rows were put in by hand and no file was read, so the list has to be told that it
        // counts as loaded.
        list->MarkLoaded();
        library->AddList(list.get());
        return list;
    }
    // Paths(2) gives "/music/0.mp3" and "/music/1.mp3". The files are not created, so these lists
    // suit tests that just need rows.
    static std::vector<std::wstring> Paths(int n) {
        std::vector<std::wstring> paths;
        for (int i = 0; i < n; ++i) paths.push_back(L"/music/" + std::to_wstring(i) + L".mp3");
        return paths;
    }
    // The window acts on `player`, else on the one the owner runs.
    void Open(ISyncPlayer* player = nullptr) {
        frame = std::make_unique<FrameMediaList>(owner.hwnd());
        // A player passed in wins over the owner's. A test that relies on the owner's must
        // therefore set owner.player before calling Open; with neither, the window gets a null
        // player.
        ASSERT_NE(frame->CreateLibraryWindow(player ? player : owner.player), nullptr);
        Spin();
    }
    void Show(IMediaList* list) {
        // The list is shown the way a user would do it, by selecting its tree item, and the last
        // check confirms that the view followed. A failed ASSERT here leaves just this helper, not
        // the calling test.
        HTREEITEM item = frame->tree().FindListItem(list);
        ASSERT_NE(item, nullptr);
        TreeView_SelectItem(frame->tree().hwnd(), item);
        ASSERT_EQ(frame->view().list(), list);
    }
    void Select(const std::vector<int>& rows) {
        HWND control = GetDlgItem(frame->hwnd(), FrameMediaList::kListControl);
        // Row -1 addresses all rows at once, so the old selection is cleared before the given rows
        // are added to it.
        ListView_SetItemState(control, -1, 0, LVIS_SELECTED);
        for (int row : rows) ListView_SetItemState(control, row, LVIS_SELECTED, LVIS_SELECTED);
    }
    int ViewCount() {
        return static_cast<int>(SendMessage(GetDlgItem(frame->hwnd(), FrameMediaList::kListControl), LVM_GETITEMCOUNT, 0, 0));
    }
    // The high word is 0, as it is for a menu command. SendMessage returns once the window has
    // handled the message, but work posted from there still needs Spin.
    void Command(unsigned id) { SendMessage(frame->hwnd(), WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(id), 0), 0); }
    static std::vector<std::string> ItemPaths(IMediaList* list) {
        std::vector<std::string> paths;
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            ComPtr<IMedia> item;
            list->GetItem(static_cast<int>(i), item.put());
            // Items added by URL have an empty path, so their URL stands in; both kinds can then
            // be compared in one list.
            paths.push_back(N(*item->GetPath() ? item->GetPath() : item->GetUrl()));
        }
        return paths;
    }
    // Creates the parent folders as needed. The default content is a single byte and not playable
    // audio, which is enough where just the name and place of the file matter.
    std::string MakeFile(const std::string& relative, const std::string& bytes = "x") {
        const std::string path = dir + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        orvo_test::WriteFileBytes(path, bytes);
        return path;
    }
    // Runs the event loop for the given time, so posted messages, timers and focus changes take
    // effect before the next check.
    void Spin(int ms = 30) { QTest::qWait(ms); }
    // The label editor of the tree, when one is open.
    QLineEdit* TreeEditor() {
        // An open label editor has the keyboard focus. A focused line edit outside the tree does
        // not count, and null means that no label is being edited.
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QWidget* tree = WidgetOfWindow(frame->tree().hwnd());
        return editor && tree && tree->isAncestorOf(editor) ? editor : nullptr;
    }

    std::string dir;
    ComPtr<Skin::ISkinMgr> skins;
    ComPtr<IMediaLibrary> library;
    // Declared before the frame, which is created as its child and so must be destroyed before it.
    Controller owner;
    std::unique_ptr<FrameMediaList> frame;
    std::vector<SeenMenu> menus;
    std::deque<UINT> menu_answers;
    std::vector<SeenBox> boxes;
    std::deque<int> box_answers;
    std::vector<std::string> dialogs;
    std::vector<std::string> dialog_folders;  // where each dialog opened
    std::deque<std::vector<std::wstring>> dialog_answers;
    int beeps = 0;
};

// ---- button menus -----------------------------------------------------------

TEST_F(PlaylistCommands, EachButtonOpensItsMenuUnderItsLeftCorner) {
    Open();
    struct Case {
        int button;
        // The last line also fixes the length of the menu: positions start at 0, so "item 4" means
        // five entries.
        std::string first, last;
    } cases[] = {
        {FrameMediaList::kAddMenu, "item 0 40001 - 文件(&F)...", "item 2 40005 - 添加 &URL..."},
        {FrameMediaList::kRemoveMenu, "item 0 40014 - 选中的文件(&S)", "item 4 40011 - 从硬盘删除(&P)"},
        {FrameMediaList::kListMenu, "item 0 40017 - 新建列表(&N)", "item 6 40022 - 保存所有列表..."},
        {FrameMediaList::kModeMenu, "item 0 50034 - 单曲播放(&S)", "item 5 50039 - 自动切换列表(&A)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        menus.clear();
        Command(static_cast<unsigned>(c.button));
        ASSERT_EQ(menus.size(), 1u);
        // The menu has to belong to the list window itself, since the choice comes back to the
        // menu's owner.
        EXPECT_EQ(menus[0].owner, frame->hwnd());
        EXPECT_EQ(menus[0].lines.front(), c.first);
        EXPECT_EQ(menus[0].lines.back(), c.last);
        // The shape's rectangle is in client coordinates while a popup is placed in screen
        // coordinates, so the corner is converted before it is compared.
        const RECT button = frame->FindShape(c.button)->rect();
        POINT corner{button.left, button.bottom};
        ClientToScreen(frame->hwnd(), &corner);
        EXPECT_EQ(menus[0].at.x, corner.x);
        EXPECT_EQ(menus[0].at.y, corner.y);
    }
}

TEST_F(PlaylistCommands, TheModeMenuMarksThePlayOrderAndTheListSwitch) {
    Open();
    // The stored numbers do not follow the menu order: "3" marks position 2 and "4" marks position
    // 4. A missing value marks position 3, and so does 99999999999, which does not fit into 32
    // bits. The number 7 has no item, so no radio mark appears.
    struct Case {
        const wchar_t* policy;  // null: missing
        const wchar_t* autoswitch;
        const char* radio;      // the item with the radio mark, or none
        bool checked;
    } cases[] = {
        {nullptr, nullptr, "item 3 50036 cr", false}, {L"99999999999", L"1", "item 3 50036 cr", true},
        {L"0", L"0", "item 0 50034 cr", false},       {L"1", nullptr, "item 1 50035 cr", false},
        {L"3", nullptr, "item 2 50037 cr", false},    {L"4", nullptr, "item 4 50038 cr", false},
        {L"7", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy ? N(c.policy) : "missing");
        // Both keys are removed before each case, so a null in the table really means a missing
        // setting and not the value of the case before.
        Config()->RemovePrefix(L"ml.nextpolicy");
        Config()->RemovePrefix(L"ml.autoswitchlist");
        if (c.policy) Config()->SetString(L"ml.nextpolicy", c.policy);
        if (c.autoswitch) Config()->SetString(L"ml.autoswitchlist", c.autoswitch);
        menus.clear();
        Command(FrameMediaList::kModeMenu);
        ASSERT_EQ(menus.size(), 1u);
        int radios = 0;
        for (const std::string& line : menus[0].lines) {
            // The blanks around the mark matter: a plain check mark is written " c ", so it is not
            // counted as a radio mark.
            const bool radio = line.find(" cr ") != std::string::npos;
            radios += radio;
            if (radio && c.radio) {
                // Compares just the start of the line, up to the mark, because the table does not
                // repeat the labels.
                EXPECT_EQ(line.substr(0, std::string(c.radio).size()), c.radio);
            }
        }
        // The comparison above is skipped when nothing is marked, so the count is what catches a
        // missing mark, a second one, or one that should not be there.
        EXPECT_EQ(radios, c.radio ? 1 : 0) << ::testing::PrintToString(menus[0].lines);
        EXPECT_EQ(menus[0].lines.back(), c.checked ? "item 5 50039 c 自动切换列表(&A)" : "item 5 50039 - 自动切换列表(&A)");
    }
}

TEST_F(PlaylistCommands, AMenuChoiceComesBackAsTheWindowsCommand) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲", {L"/m/a.mp3", L"/m/b.mp3", L"/m/a.mp3"});
    Open();
    Show(shown.get());
    // Queued before the menu opens, because the hook asks for it while the command is still
    // running.
    menu_answers.push_back(ID_LIST_REMOVE_DUPLICATES);
    Command(FrameMediaList::kRemoveMenu);
    // The choice may come back as a posted message, so events are run before the list is checked.
    Spin();
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3"}));
    EXPECT_EQ(ViewCount(), 2);
}

// ---- adding -------------------------------------------------------------------

TEST_F(PlaylistCommands, FilesAndFoldersJoinTheShownListInOrder) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲");
    Open();
    // Nothing is shown: no dialog at all.
    frame->view().SetList(nullptr);
    // The dialog is not even opened, because what it returned would have no list to go to.
    Command(ID_LIST_ADD_FILES);
    Command(ID_LIST_ADD_FOLDER);
    EXPECT_TRUE(dialogs.empty());
    Show(shown.get());

    const std::string c = MakeFile("pick/c.mp3"), a = MakeFile("pick/a.wma"), b = MakeFile("pick/b.mp3");
    // Deliberately not in name order: picked files must join as c, a, b, in the order the dialog
    // returned them.
    dialog_answers.push_back({Wide(c), Wide(a), Wide(b)});
    Command(ID_LIST_ADD_FILES);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].substr(0, dialogs[0].find('|')), "打开媒体文件");
    EXPECT_NE(dialogs[0].find("媒体文件(所有格式) (*.wma *.rm *.mp3 *.ape *.aac *.ogg *.wav *.asf *.ra *.mp2)"), std::string::npos);
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{c, a, b}));

    // The folder's own files and its subfolders', in name order; not deeper.
    const std::string root = dir + "/music";
    // The subfolder "a" sorts before "z.mp3", so its file 1.ogg is expected first although it lies
    // one level down.
    const std::string top = MakeFile("music/z.mp3"), sub = MakeFile("music/a/1.ogg");
    // Two levels below the chosen folder, so it must stay out.
    MakeFile("music/a/deep/2.mp3");
    // Has the ending in capitals and is missing from the expected rows, as notes.txt is: the
    // ending is compared with its case.
    MakeFile("music/a/3.MP3");
    MakeFile("music/notes.txt");
    dialog_answers.push_back({Wide(root)});
    Command(ID_LIST_ADD_FOLDER);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].substr(0, dialogs[1].find('|')), "选择包含媒体文件的目录");
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{c, a, b, sub, top}));
    EXPECT_EQ(ViewCount(), 5);

    // Cancelled dialogs add nothing.
    Command(ID_LIST_ADD_FILES);
    Command(ID_LIST_ADD_FOLDER);
    EXPECT_EQ(shown->GetCount(), 5u);
}

TEST_F(PlaylistCommands, TheFolderAndFileChoosersOpenWhereTheUserWasOrInTheMusicOrHomeFolder) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲");
    Open();
    Show(shown.get());
    const std::string music = dir + "/音乐", chosen = dir + "/chosen";
    fs::create_directories(chosen);
    const char* old_home = std::getenv("HOME");
    // Copied into a string, because the pointer from getenv may no longer hold the old value once
    // the variable is set again.
    const std::string home = old_home ? old_home : "";
    // Makes the temporary folder the home folder, so the fallback can be told apart and the user's
    // own folders play no part.
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_MUSIC_DIR");
    NoteAddedFolder(L"");  // forgets what another test chose
    // No music folder: the home folder. Then the music folder, once it is there.
    Command(ID_LIST_ADD_FOLDER);
    setenv("XDG_MUSIC_DIR", music.c_str(), 1);
    fs::create_directories(music);
    Command(ID_LIST_ADD_FOLDER);
    // The folder chosen last, while it exists.
    dialog_answers.push_back({Wide(chosen)});
    Command(ID_LIST_ADD_FOLDER);
    // Finds the queue empty and is cancelled. It still opens in the chosen folder, and the dialogs
    // after it do too, so cancelling does not forget the choice.
    Command(ID_LIST_ADD_FOLDER);
    // The file choosers of 添加 and of 播放文件 start there too.
    Command(ID_LIST_ADD_FILES);
    ShowOpenFilesDialog(GetMediaFileFilter(), L"打开媒体文件");
    // The remembered folder no longer exists, so the next two dialogs must fall back to the music
    // folder.
    fs::remove(chosen);
    Command(ID_LIST_ADD_FOLDER);
    ShowOpenFilesDialog(GetMediaFileFilter(), L"打开媒体文件");
    unsetenv("XDG_MUSIC_DIR");
    if (old_home) setenv("HOME", home.c_str(), 1);
    // One entry for each dialog, noted when it opens. The third still says music although its
    // answer is the chosen folder; the choice shows from the fourth on. Compared at the end, after
    // the variables were put back, so that a failure does not skip this.
    EXPECT_EQ(dialog_folders, (std::vector<std::string>{dir, music, music, chosen, chosen, chosen, music, music}));
}

TEST_F(PlaylistCommands, ListFilesLoadIntoTheShownListOrBecomeNewLists) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲", {L"/m/0.mp3"});
    Open();
    Show(shown.get());
    // Each line is an item's path followed by further fields separated by bars; here the ones in
    // the middle are left empty.
    const std::string m3u = MakeFile("lists/我的歌.m3u", "/m/1.mp3||||||0|0\n/m/2.mp3||||||0|0\n");
    dialog_answers.push_back({Wide(m3u)});
    Command(ID_LIST_LOAD_FILE);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "添加列表|播放列表文件(*.m3u) (*.m3u)");
    // Loading appends: the row that was already there stays in front of the two from the file.
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{"/m/0.mp3", "/m/1.mp3", "/m/2.mp3"}));
    EXPECT_EQ(ViewCount(), 3);

    // A new list named after the file, under the user lists, selected.
    const unsigned lists = library->GetCount();
    dialog_answers.push_back({Wide(m3u)});
    Command(ID_LIST_ADD_LIST);
    ASSERT_EQ(library->GetCount(), lists + 1);
    ComPtr<IMediaList> added;
    // The name is the file name without folder and ending, and the type must be that of a user
    // list.
    ASSERT_EQ(library->FindList(L"我的歌", kUserList, added.put()), S_OK);
    EXPECT_EQ(ItemPaths(added.get()), (std::vector<std::string>{"/m/1.mp3", "/m/2.mp3"}));
    EXPECT_EQ(frame->tree().SelectedList(), added.get());
    EXPECT_EQ(frame->view().list(), added.get());
    EXPECT_TRUE(boxes.empty());

    // A file that cannot be read: the warning, and nothing added.
    const std::string unreadable = MakeFile("lists/locked.m3u", "/m/3.mp3||||||0|0\n");
    fs::permissions(unreadable, fs::perms::none);
    // Removed permission bits do not stop the superuser from reading. Opening the file shows
    // whether it is really locked; if not, that half of the test is left out.
    std::FILE* probe = std::fopen(unreadable.c_str(), "rb");
    const bool root_reads_anyway = probe != nullptr;
    if (probe) std::fclose(probe);
    // A file that does not exist fails for any user, so this half always runs.
    dialog_answers.push_back({Wide(dir + "/lists/gone.m3u")});
    Command(ID_LIST_ADD_LIST);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "文件打开错误，请稍后再试。");
    EXPECT_EQ(boxes[0].caption, "音乐Orvo");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(library->GetCount(), lists + 1);
    if (!root_reads_anyway) {
        dialog_answers.push_back({Wide(unreadable)});
        Command(ID_LIST_ADD_LIST);
        EXPECT_EQ(boxes.size(), 2u);
        EXPECT_EQ(library->GetCount(), lists + 1);
    }
}

// One run of the URL dialog: what is typed, and the button pressed.
struct UrlStep {
    const wchar_t* typed;
    int button;  // IDOK, IDCANCEL or the browse button
};

TEST_F(PlaylistCommands, AddUrlAsksAgainAboutInvalidTextAsTheAnswerSays) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲");
    Open();
    Show(shown.get());
    const std::string picked = MakeFile("pick/x.mp3");
    struct Case {
        const char* name;
        std::vector<UrlStep> steps;
        std::vector<int> answers;  // to the question about invalid text
        std::vector<std::string> added;
    } cases[] = {
        {"valid", {{L"http://127.0.0.1:9/a.mp3", IDOK}}, {}, {"http://127.0.0.1:9/a.mp3"}},
        {"invalid, again, valid", {{L"not a url", IDOK}, {L"mms://127.0.0.1/b", IDOK}}, {IDYES}, {"mms://127.0.0.1/b"}},
        {"invalid kept", {{L"127.0.0.1/c.mp3", IDOK}}, {IDNO}, {"127.0.0.1/c.mp3"}},
        {"invalid, then cancelled", {{L"nothing", IDOK}}, {IDCANCEL}, {}},
        {"cancelled", {{L"http://127.0.0.1:9/d.mp3", IDCANCEL}}, {}, {}},
        {"browse", {{L"", OpenUrlButtons::kBrowse}}, {}, {picked}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one list, so it is emptied first and the final comparison sees just what
        // this case added.
        shown->RemoveAll();
        boxes.clear();
        box_answers.assign(c.answers.begin(), c.answers.end());
        // Queued for the browse case alone, as no other case would use it up. That case has a
        // single step: the picked file is added without a further OK.
        if (c.steps.back().button == OpenUrlButtons::kBrowse) dialog_answers.push_back({Wide(picked)});
        size_t step = 0;
        // Called once for each URL dialog that opens. It captures locals by reference, so it is
        // taken out again before they end; the ASSERT stops a dialog that is asked for more often
        // than the case has steps.
        SetModalDialogHook([&](HWND dialog) {
            ASSERT_LT(step, c.steps.size());
            const UrlStep& s = c.steps[step++];
            SetDlgItemText(dialog, OpenUrlButtons::kUrl, s.typed);
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(s.button), BN_CLICKED), 0);
        });
        Command(ID_LIST_ADD_URL);
        SetModalDialogHook(nullptr);
        // Together with the next check this fixes both counts: a dialog that failed to come back
        // or a question asked too often is a failure.
        EXPECT_EQ(step, c.steps.size());
        EXPECT_EQ(boxes.size(), c.answers.size());
        for (const SeenBox& box : boxes) {
            EXPECT_EQ(box.text, "需要重新输入吗？您输入的URL不合法，如果继续，可能导致程序问题\n");
            EXPECT_EQ(box.caption, "音乐Orvo");
        }
        EXPECT_EQ(ItemPaths(shown.get()), c.added);
    }
}

TEST_F(PlaylistCommands, AnInvalidUrlKeptOnRequestFailsCleanlyWhenPlayed) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲");
    library->SetCurrentList(shown.get());
    const HWND main_window = owner.hwnd();
    UIPlayer player(main_window);
    // Set before Init and Open, so the player's messages already find it and the list window is
    // created with it.
    owner.player = &player;
    // Plays into ALSA's null device, so no sound hardware is needed. The device is chosen before
    // Init.
    player.SetOutputDevice("wave_out:null");
    player.Init();
    Open();
    Show(shown.get());
    // No to the question about invalid text keeps the address, which is what brings it into the
    // list at all.
    box_answers.push_back(IDNO);
    SetModalDialogHook([](HWND dialog) {
        SetDlgItemText(dialog, OpenUrlButtons::kUrl, L"不是:/地址");
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Command(ID_LIST_ADD_URL);
    SetModalDialogHook(nullptr);
    ASSERT_EQ(shown->GetCount(), 1u);
    // Making the row current is what sets off the attempt to play it; no play command is sent.
    shown->SetCurrentIndex(0);
    ComPtr<IMedia> item;
    shown->GetItem(0, item.put());
    // Opening fails in the background, so the test waits for the item's error mark, at most 250
    // times 20 ms, about 5 seconds, and goes on as soon as it appears.
    for (int i = 0; i < 250 && !item->IsError(); ++i) Spin(20);
    EXPECT_TRUE(item->IsError());
    int state = -1;
    player.GetState(&state);
    // State 3 is the playing state, the one the removal test waits for.
    EXPECT_NE(state, 3);
    player.Term();
    // The player is local and ends with this function, while the owner's window lives on and would
    // pass later messages to it.
    owner.player = nullptr;
}

// ---- removing -----------------------------------------------------------------

TEST_F(PlaylistCommands, DuplicatesBrokenAndAllLeaveTheShownList) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲", {L"/m/a.mp3", L"/m/b.mp3", L"/m/a.mp3", L"/m/c.mp3"});
    Open();
    Show(shown.get());
    Command(ID_LIST_REMOVE_DUPLICATES);
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}));
    ComPtr<IMedia> item;
    shown->GetItem(1, item.put());
    // Sets by hand the mark that a failed item carries, so that one row counts as broken without
    // playing anything.
    item->SetProperty(L"error", L"1");
    Command(ID_LIST_REMOVE_BROKEN);
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{"/m/a.mp3", "/m/c.mp3"}));
    EXPECT_EQ(ViewCount(), 2);
    Command(ID_LIST_REMOVE_ALL);
    EXPECT_EQ(shown->GetCount(), 0u);
    EXPECT_EQ(ViewCount(), 0);
    // With no list shown they do nothing.
    frame->view().SetList(nullptr);
    // There is nothing to compare here; it is enough that the commands return with no list to work
    // on.
    for (unsigned id : {ID_LIST_REMOVE_DUPLICATES, ID_LIST_REMOVE_BROKEN, ID_LIST_REMOVE_ALL, ID_LIST_REMOVE_SELECTED})
        Command(id);
}

TEST_F(PlaylistCommands, RemovingThePlayingItemPlaysTheNextOrLeavesThePlayerClosed) {
    const std::wstring a = Wide(orvo_test::MediaPath("l3_cbr128_44k_joint.mp3"));
    const std::wstring b = Wide(orvo_test::MediaPath("l3_cbr160_44k_stereo.mp3"));
    ComPtr<IMediaList> shown = AddList(kUserList, L"在播", {a, b});
    library->SetCurrentList(shown.get());
    const HWND main_window = owner.hwnd();
    UIPlayer player(main_window);
    owner.player = &player;
    player.SetOutputDevice("wave_out:null");
    player.Init();
    Open();
    Show(shown.get());
    auto state = [&] {
        int s = -1;
        player.GetState(&s);
        return s;
    };
    // With no current media the path is reported as empty text, so the comparison also works while
    // the player is closed.
    auto playing = [&]() -> std::wstring {
        ComPtr<IMedia> media;
        player.GetCurrentMedia(media.put());
        return media ? media->GetPath() : L"";
    };
    auto wait_playing = [&] {
        // Starting takes time, so the state is polled for up to 200 times 20 ms, about 4 seconds.
        // The result is returned so that the test body itself can stop on it.
        for (int i = 0; i < 200 && state() != 3; ++i) Spin(20);
        return state() == 3;
    };
    shown->SetCurrentIndex(0);
    ASSERT_TRUE(wait_playing());
    ASSERT_EQ(playing(), a);

    // Others stay: the next one plays.
    Select({0});
    // The playing row goes, so the list window sends ID_NEXT to the controller, and the owner
    // answers it with PlayNext. The row and the player thus change through two separate objects,
    // and both are checked.
    Command(ID_LIST_REMOVE_SELECTED);
    EXPECT_EQ(owner.commands, (std::vector<int>{ID_NEXT}));
    ASSERT_TRUE(wait_playing());
    EXPECT_EQ(playing(), b);
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{N(b)}));

    // The last one: the player stays closed.
    Select({0});
    Command(ID_LIST_REMOVE_SELECTED);
    // Leaves time for a command that should not come: the count must still be 1, as nothing is
    // left to play next.
    Spin(100);
    EXPECT_EQ(owner.commands.size(), 1u);
    // State 0 is the closed state, as opposed to 3 for playing.
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(shown->GetCount(), 0u);

    player.Term();
    owner.player = nullptr;
}

TEST_F(PlaylistCommands, DeletingFilesTrashesAllButTheCurrentOnesFileAndKeepsRowsWhoseFileStays) {
    const std::string data_home = dir + "/xdg";
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string old_data = old ? old : "";
    // The desktop trash lies under XDG_DATA_HOME, so the deleted files land in the test's own
    // folder and not in the user's trash.
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    fs::create_directories(data_home);
    const std::string a = MakeFile("songs/a.mp3"), b = MakeFile("songs/b.mp3"), c = MakeFile("songs/c.mp3");
    const std::string gone = dir + "/songs/gone.mp3";
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲", {Wide(a), Wide(b), Wide(c), Wide(gone)});
    // Makes b the current row; there is no player in this test, so the row's state alone has to
    // protect its file.
    shown->SetCurrentIndexQuiet(1);
    Open();
    Show(shown.get());
    TrashRecorder trashed;
    frame->SignalFileTrashed.connect(&trashed, &TrashRecorder::OnTrashed);

    // No: nothing happens.
    Select({0, 1, 3});
    box_answers.push_back(IDNO);
    Command(ID_LIST_DELETE_FILES);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "确定删除文件吗？");
    EXPECT_EQ(boxes[0].caption, "音乐Orvo");
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(shown->GetCount(), 4u);

    box_answers.push_back(IDYES);
    // The selection is still the one from above, since the declined command left the rows alone.
    Command(ID_LIST_DELETE_FILES);
    // The missing file could not move: its row stays. The current row goes, its file stays.
    EXPECT_EQ(ItemPaths(shown.get()), (std::vector<std::string>{c, gone}));
    // The reports run from the last row to the first, gone before a, an order in which a removal
    // does not shift the rows still to come. There is none for b, whose file was not to be moved.
    EXPECT_EQ(trashed.files, (std::vector<std::pair<std::string, bool>>{{gone, false}, {a, true}}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_TRUE(fs::exists(data_home + "/Trash/files/a.mp3"));
    EXPECT_EQ(ViewCount(), 2);
    if (old)
        setenv("XDG_DATA_HOME", old_data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// ---- lists ----------------------------------------------------------------------

TEST_F(PlaylistCommands, ANewListIsNumberedByTheUserListsAndItsLabelIsEdited) {
    // Two user lists and one web list: the new name must end in 2, so the web list is not counted.
    AddList(kUserList, L"甲");
    AddList(kUserList, L"乙");
    AddList(kWebList, L"网");
    Open();
    Command(ID_LIST_NEW);
    ComPtr<IMediaList> made;
    ASSERT_EQ(library->FindList(L"新建列表2", kUserList, made.put()), S_OK);
    EXPECT_TRUE(made->IsLoaded());
    // The new list has no file yet; being marked as modified shows that it still has to be saved.
    EXPECT_TRUE(made->IsModified());
    HTREEITEM item = frame->tree().FindChildByName(kUserList, L"新建列表2");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(frame->tree().ListOf(item), made.get());
    // The editor has to be open right after the command, with the focus in it, so the user can
    // type the name at once.
    QLineEdit* editor = TreeEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("晚上"));
    // Return accepts the edited label, and only then may the list take the new name.
    QTest::keyClick(editor, Qt::Key_Return);
    Spin();
    EXPECT_EQ(ListNameCopy(made.get()), L"晚上");
}

TEST_F(PlaylistCommands, RenamingEditsOnlyListsDirectlyUnderARoot) {
    ComPtr<IMediaList> mine = AddList(kUserList, L"甲");
    Open();
    HWND tree = frame->tree().hwnd();
    struct Case {
        // The root item stands for a kind of list and has no list behind it, so its label must not
        // open for editing.
        HTREEITEM item;
        bool edits;
    } cases[] = {{frame->tree().FindRootItem(kUserList), false}, {frame->tree().FindListItem(mine.get()), true}};
    for (const Case& c : cases) {
        TreeView_SelectItem(tree, c.item);
        Spin();
        Command(ID_LIST_RENAME);
        EXPECT_EQ(TreeEditor() != nullptr, c.edits);
        // TRUE ends the editing without taking over the text, so the next case starts with no
        // editor open and the names unchanged.
        SendMessage(tree, TVM_ENDEDITLABELNOW, TRUE, 0);
        Spin();
    }
}

TEST_F(PlaylistCommands, DeletingAListAsksThenHandsTheCurrentOverToListZero) {
    ComPtr<IMediaList> first = AddList(kUserList, L"甲", Paths(1));
    ComPtr<IMediaList> web = AddList(kWebList, L"网", Paths(1));
    ComPtr<IMediaList> doomed = AddList(kUserList, L"乙", Paths(2));
    // Writes the list's file first, so that its disappearance at the end proves something.
    library->SaveList(doomed.get(), 0);
    const std::string file = dir + "/data/" + N(doomed->GetFileName());
    // The doomed list is made the current one, so that deleting it has to pass that role on.
    library->SetCurrentList(doomed.get());
    Open();
    HWND tree = frame->tree().hwnd();
    const unsigned lists = library->GetCount();  // with the favourites box the window adds

    // Nothing selected: a beep.
    TreeView_SelectItem(tree, nullptr);
    Command(ID_LIST_DELETE);
    EXPECT_EQ(beeps, 1);
    // A web list is never deleted, not even asked about.
    Show(web.get());
    Command(ID_LIST_DELETE);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(library->GetCount(), lists);

    Show(doomed.get());
    // The first command is declined and must leave the count alone; the second is confirmed.
    box_answers = {IDNO, IDYES};
    Command(ID_LIST_DELETE);
    EXPECT_EQ(library->GetCount(), lists);
    Command(ID_LIST_DELETE);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "确定删除列表“乙”吗？");
    EXPECT_EQ(boxes[1].type, MB_YESNO | MB_ICONWARNING);
    EXPECT_EQ(library->GetCount(), lists - 1);
    // Index 0 exists because the other lists stay, so the library is not left pointing at the
    // removed one.
    EXPECT_EQ(library->GetCurrentIndex(), 0);
    EXPECT_EQ(frame->tree().FindChildByName(kUserList, L"乙"), nullptr);
    // The test still holds a reference to the removed list, so its address cannot have been reused
    // and the comparison is meaningful.
    EXPECT_NE(frame->view().list(), doomed.get());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(PlaylistCommands, SavingWritesTheShownListOrEveryList) {
    ComPtr<IMediaList> shown = AddList(kUserList, L"甲", Paths(2));
    ComPtr<IMediaList> other = AddList(kUserList, L"乙", Paths(1));
    Open();
    Show(shown.get());
    const std::string lists = dir + "/data/";
    Command(ID_LIST_SAVE);
    EXPECT_TRUE(fs::exists(lists + N(shown->GetFileName())));
    // Saving one list must not write its neighbour; this is checked before the command that saves
    // them all.
    EXPECT_FALSE(fs::exists(lists + N(other->GetFileName())));
    Command(ID_LIST_SAVE_ALL);
    EXPECT_TRUE(fs::exists(lists + N(other->GetFileName())));
    EXPECT_TRUE(boxes.empty());
}

// A list file that cannot be written (its folder is gone) is named in a box,
// by both commands; the lists that could be saved are.
TEST_F(PlaylistCommands, AFailedSaveSaysWhichListFileWasNotSaved) {
    ComPtr<IMediaList> fine = AddList(kUserList, L"甲", Paths(1));
    ComPtr<IMediaList> doomed = AddList(kUserList, L"乙", Paths(2));
    // A full path instead of a bare name, in a folder that was never created, so opening the file
    // for writing fails for any user.
    const std::string nowhere = dir + "/gone/乙.m3u";
    doomed->SetFileName(Wide(nowhere).c_str());
    Open();
    Show(doomed.get());
    const std::string said = "未能保存以下文件：\n" + nowhere;
    Command(ID_LIST_SAVE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, said);
    EXPECT_EQ(boxes[0].caption, "音乐Orvo");
    Command(ID_LIST_SAVE_ALL);
    // Again a single box, naming just the list that failed; the other list must have been written
    // in spite of it.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, said);
    EXPECT_TRUE(fs::exists(dir + "/data/" + N(fine->GetFileName())));
}

TEST_F(PlaylistCommands, PlayModesGoToTheControllerAndTheIgnoredOnesDoNothing) {
    const HWND main_window = owner.hwnd();
    UIPlayer player(main_window);
    // The player goes to the window alone and owner.player stays null, so the controller records
    // the commands and carries none of them out.
    Open(&player);
    // The play-mode ids are consecutive, 50034 to 50039, so the loop sends the five orders and the
    // list switch. The two ignored commands after it must add nothing to the record.
    for (unsigned id = ID_PLAYMODE_FIRST; id <= ID_AUTOSWITCH_LIST; ++id) Command(id);
    Command(ID_LIST_IGNORED_1);
    Command(ID_LIST_IGNORED_2);
    EXPECT_EQ(owner.commands, (std::vector<int>{50034, 50035, 50036, 50037, 50038, 50039}));
}

}  // namespace

