// The lyrics dialogs of the controller on Qt's offscreen platform, driven
// with real input from inside their modal loops against the fake lyrics
// service: the upload dialog's statuses and button, the search dialog's
// candidates, download and binding, and the assign dialog on a real list.
#include <gtest/gtest.h>

#include <QApplication>
#include <mutex>

#include "core/config.h"
#include "core/media.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/http_session.h"
#include "online/service_addresses.h"
#include "platform/dialog/common_dialogs.h"
#include "platform/msgbox/message_box.h"
#include "tests/base/script_server.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/lrc_upload_dlg.h"
#include "ui/dialogs/lyrics_dialogs.h"

using namespace platform;
using namespace orvo;
using namespace orvo_test;

namespace {

// The services live while a reference is held: one for the whole run.
IMediaLibrary* Library() {
    // The first call makes the service and the static pointer keeps its reference, so later calls
    // return the same object. Callers borrow the raw pointer and must not release it.
    static ComPtr<IMediaLibrary> held = [] {
        ComPtr<IMediaLibrary> made;
        GetMediaLibrary(made.put());
        return made;
    }();
    return held.get();
}

// Held in the same way as the library. Settings therefore outlast a test, and a test that depends
// on one has to write it itself.
IConfig* Config() {
    static ComPtr<IConfig> held = [] {
        ComPtr<IConfig> made;
        GetConfig(made.put());
        return made;
    }();
    return held.get();
}

// The library's current list, holding one item that is its current one.
struct CurrentList {
    // The item goes in before index 0 is made current, since an empty list has no such row. The
    // list joins the library before it becomes the library's current one. An empty lrc leaves the
    // item without lyrics.
    CurrentList(const std::wstring& title, const std::wstring& artist, const std::wstring& lrc = L"") {
        CreateMediaList(list.put());
        CreateMedia(item.put());
        item->SetProperty(L"title", title.c_str());
        item->SetProperty(L"artist", artist.c_str());
        item->SetProperty(L"path", L"/music/song.mp3");
        item->SetProperty(L"lrcfile", lrc.c_str());
        list->Append(item.get());
        Library()->AddList(list.get());
        Library()->SetCurrentList(list.get());
        list->SetCurrentIndex(0);
    }
    // Takes the list out again so that the next case starts without it. The members still hold
    // their references while this runs.
    ~CurrentList() { Library()->RemoveList(list.get()); }
    ComPtr<IMediaList> list;
    ComPtr<IMedia> item;
};

struct LyricsService {
    // The server has to be up before the body runs, because its port is part of the address.
    explicit LyricsService(const std::string& config) : server(config, "lyrics.py") {
        const std::string address = "http://127.0.0.1:" + std::to_string(server.port());
        // Upload and search both go to the same fake server. Nothing here puts the addresses back,
        // so a test that needs another address sets its own.
        EXPECT_TRUE(online::OverrideServiceAddress(online::kLyricsUpload, address));
        EXPECT_TRUE(online::OverrideServiceAddress(online::kLyricsSearch, address));
    }
    ScriptServer server;
};

// The file gets a temporary folder named after it. The path comes back as UTF-8, and callers widen
// it before typing it into a dialog.
std::string LyricsFile(const std::string& name, const std::string& bytes) {
    const std::string path = TempDir("lrc-" + name) + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
}

// The server records a request as JSON with each header as a pair, so the search text must match
// that spelling, including the space after the comma. Nothing is escaped here, so a name or value
// with a quote in it would not be found.
bool HasHeader(const std::string& request, const std::string& name, const std::string& value) {
    return request.find("[\"" + name + "\", \"" + value + "\"]") != std::string::npos;
}

// The upload dialog, noting each status line as the dialog shows it.
class WatchedUploadDlg : public CLrcUploadDlg {
public:
    // Returns a copy made under the lock, so the caller can compare it while the dialog goes on
    // adding lines.
    std::vector<std::wstring> Shown() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }

protected:
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        // The base class handles the message first, because that is what puts the new text into
        // the control. Read earlier, the control would still show the previous status.
        const BOOL handled = CLrcUploadDlg::DialogProc(msg, wparam, lparam, result);
        if (msg == WM_UPLOAD_STATUS) {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.push_back(GetDlgItemText(hwnd(), kStatus));
        }
        return handled;
    }

private:
    std::mutex mutex_;
    std::vector<std::wstring> shown_;
};

// The tests compare these texts exactly, so a change of wording in the dialog has to be made here
// too.
const std::wstring kCheck = L"验证歌词文件格式...", kValid = L"歌词文件格式正确.", kInvalid = L"歌词文件格式错误.",
                   kLogin = L"发送登录信息...", kLoggedIn = L"登录成功.", kLoginFailed = L"登录失败.",
                   kUploading = L"上传歌词文件...", kUploaded = L"上传成功, 等待审核.", kFailed = L"上传失败.",
                   kBadAnswer = L"服务器应答错误.", kExists = L"歌词已经存在.", kSize = L"文件大小超过限制.";

TEST(LrcUploadDialog, ShowsEachStatusAndGivesTheButtonBackWhenItEnds) {
    // This is 14 bytes long, so the padded cases below add 51186 and 51187 spaces to reach their
    // sizes.
    const std::string timed = "[00:01.00]one\n";
    // The last field is how many requests the server must have seen: 0 when the file is turned
    // down locally, 1 when things end at the login, and 2 when the upload is sent as well.
    struct Case {
        const char* what;
        std::string config;
        std::string bytes;
        std::wstring current_lrc;
        std::vector<std::wstring> shown;
        size_t requests;
    };
    // The limit is inclusive: 51200 bytes pass and 51201 do not, while an empty file gets the same
    // size message. Size, format and existing lyrics are settled before anything is sent. Missing
    // headers, a dropped connection and silence at the login all end in the same bad-answer
    // status.
    const std::vector<Case> cases = {
        {"uploaded", "{}", timed, L"", {kCheck, kValid, kLogin, kLoggedIn, kUploading, kUploaded}, 2},
        {"51200 bytes pass", "{}", timed + std::string(51200 - timed.size(), ' '), L"",
         {kCheck, kValid, kLogin, kLoggedIn, kUploading, kUploaded}, 2},
        {"51201 bytes", "{}", timed + std::string(51201 - timed.size(), ' '), L"", {kCheck, kSize}, 0},
        {"empty", "{}", "", L"", {kCheck, kSize}, 0},
        {"tags only", "{}", "[ti:歌]\n[ar:人]\n", L"", {kCheck, kInvalid}, 0},
        {"the current item has lyrics", "{}", timed, L"/lyrics/own.lrc", {kCheck, kValid, kExists}, 0},
        {"login refused", R"({"sid": "error"})", timed, L"", {kCheck, kValid, kLogin, kLoginFailed}, 1},
        {"upload refused", R"({"rst": "exists"})", timed, L"",
         {kCheck, kValid, kLogin, kLoggedIn, kUploading, kFailed}, 2},
        {"no headers", R"({"sid": null})", timed, L"", {kCheck, kValid, kLogin, kBadAnswer}, 1},
        {"the connection drops", R"({"answers": {"/LrcService.do": {"drop": 0}}})", timed, L"",
         {kCheck, kValid, kLogin, kBadAnswer}, 1},
        {"the login is never answered", R"({"answers": {"/LrcService.do": {"silence": true}}})", timed, L"",
         {kCheck, kValid, kLogin, kBadAnswer}, 1},
    };
    // A silent server fails the login after the session's idle time-out,
    // lowered here from its 30 seconds.
    GetHttpSession()->set_idle_timeout(1000);
    for (const Case& c : cases) {
        // A fresh server, list and dialog for each case keep requests and status lines from
        // carrying over.
        LyricsService service(c.config);
        CurrentList current(L"Song", L"A", c.current_lrc);
        const std::string path = LyricsFile("up.lrc", c.bytes);
        WatchedUploadDlg dialog;
        bool disabled_while_running = false;
        // The steps run inside the modal loop, so they can use the controls while the dialog is
        // open. What has to be checked after it closes is kept in variables outside.
        RunModal(dialog, [&](HWND d) {
            EXPECT_EQ(GetDlgItemText(d, CLrcUploadDlg::kStatus), L"") << c.what;
            TypeInto(d, CLrcUploadDlg::kPath, Wide(path));
            ClickControl(d, CLrcUploadDlg::kUpload);
            // A case that sends nothing may be over before the click returns, so the button is
            // only required to be disabled when a request is expected.
            disabled_while_running = c.requests == 0 || !ControlEnabled(d, CLrcUploadDlg::kUpload);
            EXPECT_TRUE(WaitUntil([&] { return dialog.Shown().size() >= c.shown.size(); })) << c.what;
            // The last status line can show before the button comes back, so this waits on its
            // own. The result is ignored because the next line checks the same thing.
            WaitUntil([&] { return ControlEnabled(d, CLrcUploadDlg::kUpload); });
            EXPECT_TRUE(ControlEnabled(d, CLrcUploadDlg::kUpload)) << c.what;
        });
        EXPECT_TRUE(disabled_while_running) << c.what;
        EXPECT_EQ(dialog.Shown(), c.shown) << c.what;
        const auto requests = service.server.Requests();
        // The checks below index the requests, so a wrong count stops here.
        ASSERT_EQ(requests.size(), c.requests) << c.what;
        if (c.requests >= 1) {
            // The login travels in request headers, not in the address or a body.
            for (const char* header : {"[\"user\", \"mossy\"]", "[\"pwd\", \"mossy\"]", "[\"act\", \"login\"]"})
                EXPECT_NE(requests[0].find(header), std::string::npos) << c.what << " " << header;
        }
        if (c.requests == 2) {
            EXPECT_EQ(ScriptServer::Field(requests[1], "method"), "POST") << c.what;
            EXPECT_TRUE(HasHeader(requests[1], "act", "upld")) << c.what;
            // This is the session id from the login's answer, so the upload depends on the login
            // having been read. The length below is the file's own: 51200 for the padded case.
            EXPECT_TRUE(HasHeader(requests[1], "sid", "S1")) << c.what;
            EXPECT_TRUE(HasHeader(requests[1], "Content-Type", "text")) << c.what;
            EXPECT_TRUE(HasHeader(requests[1], "Content-Length", std::to_string(c.bytes.size()))) << c.what;
        }
    }
}

TEST(LrcUploadDialog, AnEmptyPathStartsNothingAndBrowsePicksTheFile) {
    LyricsService service("{}");
    CurrentList current(L"Song", L"A");
    const std::string path = LyricsFile("picked.lrc", "[00:01.00]one\n");
    CommonDialogRequest asked;
    // The hook answers in place of the system's file dialog, which would otherwise wait for a
    // user. It also keeps the request so that it can be checked afterwards.
    SetCommonDialogHook([&](const CommonDialogRequest& request) {
        asked = request;
        CommonDialogAnswer answer;
        answer.paths = {Wide(path)};
        return std::optional<CommonDialogAnswer>(answer);
    });
    WatchedUploadDlg dialog;
    RunModal(dialog, [&](HWND d) {
        // The path is still empty, so the click must leave the button enabled and send nothing.
        ClickControl(d, CLrcUploadDlg::kUpload);
        EXPECT_TRUE(ControlEnabled(d, CLrcUploadDlg::kUpload));
        ClickControl(d, CLrcUploadDlg::kBrowse);
        EXPECT_EQ(GetDlgItemText(d, CLrcUploadDlg::kPath), Wide(path));
    });
    // The hook refers to local variables of this test and must be gone before they are.
    SetCommonDialogHook(nullptr);
    EXPECT_EQ(asked.kind, CommonDialogRequest::kOpenFile);
    EXPECT_EQ(asked.title, L"打开歌词文件");
    // The two filters are separated by a double semicolon, and the patterns of each stand in the
    // last brackets.
    EXPECT_EQ(asked.filter, L"所有歌词文件(*.lrc,*.txt) (*.lrc *.txt);;所有文件(*.*) (*.*)");
    EXPECT_TRUE(dialog.Shown().empty());
    EXPECT_TRUE(service.server.Requests().empty());
}

// The answers come while, or after, the dialog closes: nothing reaches a
// window that is gone (the sanitizer build watches the memory).
TEST(LrcUploadDialog, ClosingWhileTheAnswersArrive) {
    LyricsService service(R"({"answers": {"/LrcService.do": {"delay": 50}}})");
    CurrentList current(L"Song", L"A");
    const std::string path = LyricsFile("late.lrc", "[00:01.00]one\n");
    // The answers are delayed by 50, so waits of 0 and 40 close the dialog before the first one
    // can come, and 60 and 120 close it afterwards.
    for (int wait_ms : {0, 40, 60, 120}) {
        WatchedUploadDlg dialog;
        RunModal(dialog, [&](HWND d) {
            TypeInto(d, CLrcUploadDlg::kPath, Wide(path));
            ClickControl(d, CLrcUploadDlg::kUpload);
            QTest::qWait(wait_ms);
            ClickControl(d, IDCANCEL);
        });
    }
    // Keeps the event loop running after the last dialog is gone, so that late answers are
    // delivered while the test is still there to notice trouble.
    QTest::qWait(300);
    // How many requests get out depends on when each dialog closed, so only a minimum can be asked
    // for.
    EXPECT_GE(service.server.Requests().size(), 1u);
}

TEST(LyricsAssignDialog, BindsUndoesAndLeavesAMissingFileUnbound) {
    const std::string own = LyricsFile("own.lrc", "[00:01.00]x\n");
    const std::string browsed = LyricsFile("browsed.lrc", "[00:02.00]y\n");
    // The steps act on the open dialog. The other two fields are what must be true afterwards: the
    // dialog's result and the item's lyrics path.
    struct Case {
        const char* what;
        std::function<void(HWND)> steps;
        INT_PTR result;
        std::wstring lrc;
    };
    // IDOK does not by itself mean that something was bound. A missing file and a folder both
    // close with it and leave the old path in place, and the undo button also ends with it after
    // clearing the path.
    const std::vector<Case> cases = {
        {"an existing file",
         [&](HWND d) {
             TypeInto(d, CLyricsAssignDlg::kPath, Wide(own));
             ClickControl(d, IDOK);
         },
         IDOK, Wide(own)},
        {"a chosen file",
         [&](HWND d) {
             ClickControl(d, CLyricsAssignDlg::kBrowse);
             ClickControl(d, IDOK);
         },
         IDOK, Wide(browsed)},
        {"a missing file binds nothing",
         [](HWND d) {
             TypeInto(d, CLyricsAssignDlg::kPath, L"/no/such.lrc");
             ClickControl(d, IDOK);
         },
         IDOK, L"/old.lrc"},
        {"a folder binds nothing",
         [](HWND d) {
             TypeInto(d, CLyricsAssignDlg::kPath, L"/tmp");
             ClickControl(d, IDOK);
         },
         IDOK, L"/old.lrc"},
        {"undo", [](HWND d) { ClickControl(d, CLyricsAssignDlg::kUnbind); }, IDOK, L""},
        {"cancel", [](HWND d) { ClickControl(d, IDCANCEL); }, IDCANCEL, L"/old.lrc"},
    };
    CommonDialogRequest asked;
    SetCommonDialogHook([&](const CommonDialogRequest& request) {
        asked = request;
        CommonDialogAnswer answer;
        answer.paths = {Wide(browsed)};
        return std::optional<CommonDialogAnswer>(answer);
    });
    for (const Case& c : cases) {
        // Every case starts from the same bound path, so an unchanged binding can be told from a
        // cleared one.
        CurrentList current(L"歌", L"人", L"/old.lrc");
        CLyricsAssignDlg dialog(current.item.get());
        std::wstring song, path;
        EXPECT_EQ(RunModal(dialog,
                           [&](HWND d) {
                               // The texts are read before the steps run, because the steps close
                               // the dialog and its controls go with it.
                               song = GetDlgItemText(d, CLyricsAssignDlg::kSong);
                               path = GetDlgItemText(d, CLyricsAssignDlg::kPath);
                               c.steps(d);
                           }),
                  c.result)
            << c.what;
        EXPECT_EQ(song, L"歌 - 人") << c.what;
        EXPECT_EQ(path, L"/old.lrc") << c.what;
        EXPECT_EQ(std::wstring(current.item->GetLrcFile()), c.lrc) << c.what;
        // The binding is what the list file keeps.
        const std::string saved = TempDir("assign-saved") + "/list.m3u";
        // Saving the list and looking for the path between its bars shows that the change reached
        // the item's stored data and not just the dialog.
        current.list->Save(Wide(saved).c_str(), 0);
        EXPECT_NE(ReadFileBytes(saved).find("|" + netbase::WideToUtf8(c.lrc) + "|"), std::string::npos)
            << c.what << ": " << ReadFileBytes(saved);
    }
    SetCommonDialogHook(nullptr);
    EXPECT_EQ(asked.title, L"打开歌词文件");
    EXPECT_EQ(asked.directory, L"/");  // the folder of the bound file
}

// {port} stays as plain text here and is filled in by the fake server. The arguments go into the
// JSON unescaped, so they must hold no quotes or backslashes.
std::string Candidate(const std::string& title, const std::string& artist, const std::string& path) {
    return R"({"title": ")" + title + R"(", "artist": ")" + artist + R"(", "url": "http://127.0.0.1:{port})" + path +
           R"("})";
}

class LyricsSearch : public ::testing::Test {
protected:
    void SetUp() override {
        save_ = TempDir("search-save");
        // The download goes into a lyrics folder below this one. A new folder for each test keeps
        // earlier files out of its checks.
        Config()->SetString(L"main.save-dir", Wide(save_).c_str());
        // The dialog opens with its box checked because of this setting, as the first search test
        // expects.
        Config()->SetString(L"lyrics.auto-assign", L"1");
    }
    std::string save_;
};

TEST_F(LyricsSearch, CandidatesInAnswerOrderAHostileTitleStaysInTheLyricsFolderAndTheBoxCountsAtTheEnd) {
    // Both candidates lead to the same file, so the title is what decides where the download is
    // stored.
    LyricsService service(R"({"files": {"/1.lrc": {"text": "[00:01.00]one\n"}}, "candidates": [)" +
                          Candidate("First", "x", "/1.lrc") + ", " + Candidate("../../evil", "y", "/1.lrc") + "]}");
    // The first flag is the state of the box when the download finishes, the second whether a
    // double click takes the place of the OK button.
    struct Case {
        const char* what;
        bool checked_at_the_end;
        bool double_click;
    };
    for (const Case& c : {Case{"checked", true, false}, Case{"unchecked", false, false}, Case{"double click", true, true}}) {
        CurrentList current(L"Song", L"Artist");
        CLyricsSearchDlg dialog(current.item.get());
        std::vector<std::wstring> rows;
        std::wstring save_as;
        RunModal(dialog, [&](HWND d) {
            EXPECT_EQ(GetDlgItemText(d, CLyricsSearchDlg::kTitle), L"Song");
            EXPECT_EQ(GetDlgItemText(d, CLyricsSearchDlg::kArtist), L"Artist");
            EXPECT_EQ(IsDlgButtonChecked(d, CLyricsSearchDlg::kAssign), static_cast<UINT>(BST_CHECKED));
            ClickControl(d, CLyricsSearchDlg::kAssign);  // off while the download runs
            ClickControl(d, CLyricsSearchDlg::kSearch);
            const HWND list = GetDlgItem(d, CLyricsSearchDlg::kCandidates);
            // A failed ASSERT leaves only this lambda. The checks after RunModal still run and may
            // report more failures.
            ASSERT_TRUE(WaitUntil([&] { return ListView_GetItemCount(list) == 2; }));
            EXPECT_TRUE(ControlEnabled(d, CLyricsSearchDlg::kSearch));
            for (int r = 0; r < 2; ++r)
                rows.push_back(ListView_GetItemText(list, r, 0) + L"|" + ListView_GetItemText(list, r, 1));
            // Selecting a row fills in the name to save under, made of title and artist with " - "
            // between them.
            ClickRow(d, CLyricsSearchDlg::kCandidates, 1);
            save_as = GetDlgItemText(d, CLyricsSearchDlg::kSaveAs);
            if (c.double_click)
                ClickRow(d, CLyricsSearchDlg::kCandidates, 1, true);
            else
                ClickControl(d, IDOK);
            // The button has to be off as soon as the download is asked for. It is read here
            // before the test waits, as waiting would let the download finish.
            EXPECT_FALSE(ControlEnabled(d, IDOK));
            // The box was cleared before the search, so this click checks it again during the
            // download. The item is bound only in the cases that do this, which shows that the
            // state at the end counts.
            if (c.checked_at_the_end) ClickControl(d, CLyricsSearchDlg::kAssign);
            // The button coming back marks the end of the download, so the file and the binding
            // can be checked after this.
            ASSERT_TRUE(WaitUntil([&] { return ControlEnabled(d, IDOK); }));
        });
        EXPECT_EQ(rows, (std::vector<std::wstring>{L"First|x", L"../../evil|y"})) << c.what;
        EXPECT_EQ(save_as, L"../../evil - y") << c.what;
        // The slashes become hyphens, so "../../evil - y" turns into "..-..-evil - y". With no
        // separator left the name cannot leave the lyrics folder, although the edit field shows
        // the title unchanged.
        const std::string stored = save_ + "/lyrics/..-..-evil - y.lrc";
        EXPECT_EQ(ReadFileBytes(stored), "[00:01.00]one\n") << c.what;
        EXPECT_EQ(std::wstring(current.item->GetLrcFile()), c.checked_at_the_end ? Wide(stored) : L"") << c.what;
    }
}

TEST_F(LyricsSearch, WithoutAnItemTheBoxIsOffAndTypedTextsSearch) {
    LyricsService service(R"({"candidates": []})");
    // Without an item there is nothing to bind to, so the box is disabled and the title starts
    // empty.
    CLyricsSearchDlg dialog(nullptr);
    RunModal(dialog, [&](HWND d) {
        EXPECT_EQ(GetDlgItemText(d, CLyricsSearchDlg::kTitle), L"");
        EXPECT_FALSE(ControlEnabled(d, CLyricsSearchDlg::kAssign));
        ClickControl(d, CLyricsSearchDlg::kSearch);  // nothing typed: nothing starts
        EXPECT_TRUE(ControlEnabled(d, CLyricsSearchDlg::kSearch));
        TypeInto(d, CLyricsSearchDlg::kTitle, L"typed");
        ClickControl(d, CLyricsSearchDlg::kSearch);
        // The button is off while the search runs and comes back even when the answer holds no
        // candidates.
        EXPECT_FALSE(ControlEnabled(d, CLyricsSearchDlg::kSearch));
        EXPECT_TRUE(WaitUntil([&] { return ControlEnabled(d, CLyricsSearchDlg::kSearch); }));
    });
    // One request in all shows that the click with empty fields sent nothing.
    ASSERT_EQ(service.server.Requests().size(), 1u);
    // The typed title is sent in double quotes, encoded as %22. The artist was left empty and is
    // sent without quotes.
    EXPECT_EQ(ScriptServer::Field(service.server.Requests()[0], "path"),
              "/musicservice.aspx?title=%22typed%22&artist=");
}

TEST_F(LyricsSearch, WithoutALyricsServiceTheSearchSaysSoEachTime) {
    // With this address the dialog reports that no lyrics service is set.
    ASSERT_TRUE(online::OverrideServiceAddress(online::kLyricsSearch, "http://lyrics-search.invalid:80"));
    std::vector<std::wstring> boxes;
    // The hook answers the message box at once, since a real one would block the modal loop. It
    // returns IDOK as if the user had closed the box.
    SetMessageBoxHook([&](HWND, const wchar_t* text, const wchar_t*, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    CurrentList current(L"Song", L"Artist");
    CLyricsSearchDlg dialog(current.item.get());
    RunModal(dialog, [&](HWND d) {
        ClickControl(d, CLyricsSearchDlg::kSearch);
        ClickControl(d, CLyricsSearchDlg::kSearch);
        // The search ended with the message, so the button must be usable again straight away.
        EXPECT_TRUE(ControlEnabled(d, CLyricsSearchDlg::kSearch));
    });
    SetMessageBoxHook(nullptr);
    // Two clicks give two boxes: the message is not held back after the first time.
    EXPECT_EQ(boxes, std::vector<std::wstring>(2, L"歌词服务未设置"));
}

TEST_F(LyricsSearch, AnEmptyNameOnlyDisablesTheDownload) {
    LyricsService service(R"({"candidates": [)" + Candidate("A", "b", "/1.lrc") + "]}");
    CurrentList current(L"A", L"b");
    CLyricsSearchDlg dialog(current.item.get());
    RunModal(dialog, [&](HWND d) {
        ClickControl(d, CLyricsSearchDlg::kSearch);
        ASSERT_TRUE(WaitUntil([&] { return ListView_GetItemCount(GetDlgItem(d, CLyricsSearchDlg::kCandidates)) == 1; }));
        ClickRow(d, CLyricsSearchDlg::kCandidates, 0);
        // Clearing the name takes back what the row click filled in, so the OK click below has
        // nothing to save under.
        TypeInto(d, CLyricsSearchDlg::kSaveAs, L"");
        ClickControl(d, IDOK);
        EXPECT_FALSE(ControlEnabled(d, IDOK));
    });
    // A download started by mistake gets time to reach the server before the requests are counted.
    QTest::qWait(100);
    EXPECT_EQ(service.server.Requests().size(), 1u);  // the search only
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is made, so this has to come first. A
    // platform already set in the environment is kept, so the tests can also be run on a real
    // display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // This follows the application object because Qt widgets cannot be made without one.
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The session is released while the application object still exists; at the end of main it
    // would be too late. The test result is kept first so that it is still what the program
    // returns.
    orvo::ReleaseHttpSession();
    return result;
}
