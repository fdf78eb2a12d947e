// The lyrics uploader against the fake lyrics service on 127.0.0.1: the file
// check, the login with the fixed account, the upload of the file's bytes, and
// every answer the service may give, with a message-only window on the test's
// thread standing for the upload dialog and the real media library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/string_conversions.h"
#include "core/media.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "lyrics/lrc_uploader.h"
#include "online/http_session.h"
#include "online/service_addresses.h"
#include "tests/base/script_server.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/test_support.h"

using namespace lyrics;
using namespace orvo_test;
using namespace std::chrono_literals;
using orvo::ComPtr;

namespace {

std::wstring W(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }

// Runs once after all tests of the program: gtest calls TearDown of a global environment when the
// last test is done, so the session stays usable across tests.
class SessionRelease : public ::testing::Environment {
    void TearDown() override { orvo::ReleaseHttpSession(); }
};
// The initializer registers the environment before main runs the tests. gtest takes ownership of
// the object and deletes it, so nothing here may.
const auto* const kSessionRelease = ::testing::AddGlobalTestEnvironment(new SessionRelease);

// Gives out a borrowed pointer. The static ComPtr is filled on the first call and keeps the
// library alive until the program exits, so callers must not release it.
orvo::IMediaLibrary* Library() {
    static ComPtr<orvo::IMediaLibrary> held = [] {
        ComPtr<orvo::IMediaLibrary> made;
        orvo::GetMediaLibrary(made.put());
        return made;
    }();
    return held.get();
}

// Makes a list with one item the library's current list; the item has the
// lyrics file `lrc` (none when empty).
ComPtr<orvo::IMediaList> CurrentListWith(const std::wstring& lrc) {
    ComPtr<orvo::IMediaList> list;
    EXPECT_EQ(orvo::CreateMediaList(list.put()), orvo::S_OK);
    ComPtr<orvo::IMedia> item;
    EXPECT_EQ(orvo::CreateMedia(item.put()), orvo::S_OK);
    item->SetProperty(L"title", L"Song");
    item->SetProperty(L"path", L"/music/Song.mp3");
    item->SetProperty(L"lrcfile", lrc.c_str());
    // The item is in the list before the list becomes current, and index 0 is chosen last, when
    // there is an item to point at.
    list->Append(item.get());
    Library()->AddList(list.get());
    Library()->SetCurrentList(list.get());
    list->SetCurrentIndex(0);
    return list;
}

// Dispatches on the calling thread, so messages for the windows the test created are handled in
// here and nowhere else. A null `ready` means run for the whole limit and return false. The
// condition is tested after the queue is drained and before the clock, so it is tested at least
// once even with a limit of zero.
bool PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        platform::MSG msg;
        while (platform::PeekMessage(&msg, platform::PM_REMOVE)) platform::DispatchMessage(&msg);
        if (ready && ready()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
}

// Receives the statuses (some on the session's thread) and plays the upload
// dialog's part: after a login it uploads the same file.
class Dialog : public sigslot::has_slots {
public:
    explicit Dialog(lrc_uploader* uploader)
        : uploader_(uploader),
          window_([this](platform::UINT msg, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
              // Comes from the posted login message, so it runs on the test's thread while
              // PumpUntil dispatches. That is why logins_told_ and path_ need no lock, unlike
              // statuses_.
              if (msg == WM_LRC_LOGGED_IN) {
                  ++logins_told_;
                  uploader_->upload(path_);
              }
              return 0;
          }) {
        hwnd_ = window_.CreateMessageOnly();
        // Connected last, when the window and the members OnStatus writes to exist.
        uploader_->status.connect(this, &Dialog::OnStatus);
    }
    // Disconnects before the members go. The has_slots base would do so only after mutex_ and
    // statuses_ are destroyed, and a status from the session's thread in between would use them.
    ~Dialog() override { uploader_->status.disconnect(this); }

    // The upload button: check, then log in.
    void Upload(const std::string& path) {
        // Kept before the check, since the window's handler reads it later for the upload.
        path_ = W(path);
        // A file that fails the check stops here: no login is tried.
        if (uploader_->check_file(path_)) uploader_->login(hwnd_, L"mossy", L"mossy");
    }
    void OnStatus(upload_status s) {
        // The lock covers the writes from the session's thread against the reads by the test's
        // thread.
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_.push_back(s);
    }
    // Returns a copy taken under the lock, so the caller can compare it while further statuses
    // arrive.
    std::vector<int> Statuses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return statuses_;
    }
    // The last status is one after which the dialog's button comes back.
    bool Finished() {
        // One copy serves both the empty test and back(). Only the last status counts: file_valid
        // and logged_in leave the sequence open, so the pump goes on.
        const auto s = Statuses();
        if (s.empty()) return false;
        switch (s.back()) {
        case file_invalid: case login_failed: case uploaded: case upload_failed:
        case bad_answer: case already_exists: case size_out_of_range:
            return true;
        default:
            return false;
        }
    }
    int logins_told() const { return logins_told_; }
    platform::HWND hwnd() const { return hwnd_; }

private:
    lrc_uploader* uploader_;
    FnWindow window_;
    platform::HWND hwnd_ = nullptr;
    std::wstring path_;
    std::mutex mutex_;
    std::vector<int> statuses_;
    int logins_told_ = 0;
};

// The fake service with `config` (a JSON object's members), storing uploads.
struct Service {
    // Puts the upload folder first and the test's own members behind it. A config of "rst": "fail"
    // gives an object with the two members upload_dir and rst; an empty config adds no comma,
    // which would break the JSON.
    explicit Service(const std::string& config = "")
        : uploads(TempDir("uploads")),
          server("{\"upload_dir\": \"" + uploads + "\"" + (config.empty() ? "" : ", " + config) + "}", "lyrics.py") {
        EXPECT_NE(server.port(), 0);
        // The address is put together after the server is constructed, because its port is known
        // only then. The override is process-wide, so the service constructed last is the one
        // asked.
        EXPECT_TRUE(orvo::online::OverrideServiceAddress(orvo::online::kLyricsUpload,
                                                         "http://127.0.0.1:" + std::to_string(server.port())));
    }
    std::vector<std::string> Requests() const { return server.Requests(); }
    // Reads the file stored under the number `n`; the first upload is 1.lrc.
    std::string Uploaded(int n) const { return ReadFileBytes(uploads + "/" + std::to_string(n) + ".lrc"); }
    // Must stay declared before `server`, whose constructor argument contains it: members are
    // initialized in the order of declaration.
    std::string uploads;
    ScriptServer server;
};

// Searches the recorded request line for the JSON pair, so the spacing and the case of the name
// must match. For act and login it looks for ["act", "login"]. An empty value finds a header that
// was sent empty, while a header left out does not match.
bool HasHeader(const std::string& request, const std::string& name, const std::string& value) {
    return request.find("[\"" + name + "\", \"" + value + "\"]") != std::string::npos;
}

// GBK text, as lyrics files of the service usually are: sent byte for byte.
const std::string kLyrics = "[ti:\xb8\xe8]\r\n[00:01.00]\xd2\xbb\r\n[00:03.00]two\r\n";

// Puts each name into a folder of its own, so song.lrc and own.lrc of one test lie apart. The
// bytes are written as given, with no conversion.
std::string LyricsFile(const std::string& bytes, const std::string& name = "song.lrc") {
    const std::string path = TempDir("lrc-" + name) + "/" + name;
    WriteFileBytes(path, bytes);
    return path;
}

// A current list whose item has no lyrics file, for every test.
class LrcUploader : public ::testing::Test {
protected:
    void SetUp() override { list_ = CurrentListWith(L""); }
    // The library outlives the test, so the list has to be taken out again or it would stay there
    // for the tests that follow.
    void TearDown() override { Library()->RemoveList(list_.get()); }
    ComPtr<orvo::IMediaList> list_;
};

TEST_F(LrcUploader, LogsInWithTheFixedAccountThenPostsTheFileBytes) {
    Service service;
    lrc_uploader uploader;
    Dialog dialog(&uploader);
    dialog.Upload(LyricsFile(kLyrics));
    // Everything runs inside this pump: the login's answer, the posted message, the upload started
    // by the window's handler, and its answer.
    ASSERT_TRUE(PumpUntil([&] { return dialog.Finished(); }));
    EXPECT_EQ(dialog.Statuses(), (std::vector<int>{checking, file_valid, logging_in, logged_in, uploading, uploaded}));
    EXPECT_EQ(dialog.logins_told(), 1);
    EXPECT_EQ(uploader.sid(), "S1");
    const auto requests = service.Requests();
    // An ASSERT, since the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(ScriptServer::Field(requests[0], "method"), "GET");
    EXPECT_EQ(ScriptServer::Field(requests[0], "path"), "/LrcService.do");
    // The login carries the account in request headers; the path has no query.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"user", "mossy"}, {"pwd", "mossy"}, {"act", "login"}, {"User-Agent", "orvo"}})
        EXPECT_TRUE(HasHeader(requests[0], name, value)) << name << " in " << requests[0];
    EXPECT_EQ(ScriptServer::Field(requests[1], "method"), "POST");
    EXPECT_EQ(ScriptServer::Field(requests[1], "path"), "/LrcService.do");
    // The sid from the login's answer goes back with the upload. The length is that of the raw GBK
    // bytes, 38; the same text in UTF-8 would take 40, three bytes instead of two for both Chinese
    // characters.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"act", "upld"}, {"sid", "S1"}, {"Content-Type", "text"},
             {"Content-Length", std::to_string(kLyrics.size())}})
        EXPECT_TRUE(HasHeader(requests[1], name, value)) << name << " in " << requests[1];
    EXPECT_EQ(service.Uploaded(1), kLyrics);
}

// Calls check_file alone, without a service. The size bounds are 1 and 51200 bytes, both included,
// and a file in that range also needs at least one time tag.
TEST_F(LrcUploader, FileCheckTable) {
    const std::string timed = "[00:01.00]x\n";
    // Fills up with spaces behind a valid timed line of 12 bytes, so only the size decides: 51200
    // means 12 bytes and 51188 spaces. `size` must be at least 12, or the subtraction wraps
    // around.
    auto padded = [&](size_t size) { return timed + std::string(size - timed.size(), ' '); };
    struct Case {
        const char* what;
        std::string path;
        std::vector<int> statuses;
    };
    const std::string folder = TempDir("a_folder");
    const std::vector<Case> cases = {
        {"empty", LyricsFile("", "empty.lrc"), {checking, size_out_of_range}},
        {"51200 bytes", LyricsFile(padded(51200), "limit.lrc"), {checking, file_valid}},
        {"51201 bytes", LyricsFile(padded(51201), "over.lrc"), {checking, size_out_of_range}},
        {"id tags only", LyricsFile("[ti:Song]\n[ar:Someone]\n", "tags.lrc"), {checking, file_invalid}},
        {"plain text", LyricsFile("no time tags here\n", "plain.lrc"), {checking, file_invalid}},
        {"missing", folder + "/missing.lrc", {checking, file_invalid}},
        {"a folder", folder, {checking, file_invalid}},
    };
    for (const auto& c : cases) {
        // A fresh uploader and dialog for each row, so the recorded statuses start empty.
        lrc_uploader uploader;
        Dialog dialog(&uploader);
        // The expected result is derived from the row: true exactly when its last status is
        // file_valid.
        EXPECT_EQ(uploader.check_file(W(c.path)), c.statuses.back() == file_valid) << c.what;
        // Read without pumping, because check_file emits its statuses before it returns.
        EXPECT_EQ(dialog.Statuses(), c.statuses) << c.what;
    }
}

TEST_F(LrcUploader, ExactlyTheLimitIsSentWhole) {
    Service service;
    lrc_uploader uploader;
    Dialog dialog(&uploader);
    // The timed line has 12 bytes, so 51188 more reach the limit of 51200 exactly.
    const std::string bytes = "[00:01.00]x\n" + std::string(51200 - 12, 'y');
    dialog.Upload(LyricsFile(bytes));
    ASSERT_TRUE(PumpUntil([&] { return dialog.Finished(); }));
    EXPECT_EQ(dialog.Statuses().back(), uploaded);
    // Compares all the bytes, so a cut at a buffer's end or a lost last byte would show.
    EXPECT_EQ(service.Uploaded(1), bytes);
}

TEST_F(LrcUploader, AnswerTable) {
    struct Case {
        const char* what;
        std::string config;
        std::vector<int> statuses;
        // How many requests the service must have seen: 1 when the login already ends the
        // sequence, 2 when the upload was sent.
        size_t requests;
    };
    const std::vector<int> to_upload = {checking, file_valid, logging_in, logged_in, uploading};
    // Copies the common prefix and adds the last status, so the rows do not share a vector.
    auto then = [&](int last) {
        auto s = to_upload;
        s.push_back(last);
        return s;
    };
    // An object under "answers" holds for every request to the path; an array gives one answer per
    // request, so {} leaves the login normal and the second entry changes the upload. Only the sid
    // "error" is a refused login: an empty one is accepted and a missing one is a bad answer. The
    // upload is judged by rst and not by the HTTP status, so 500 with rst still ends in uploaded.
    const std::vector<Case> cases = {
        {"sid error", R"("sid": "error")", {checking, file_valid, logging_in, login_failed}, 1},
        {"empty sid", R"("sid": "")", then(uploaded), 2},
        {"login without sid", R"("sid": null)", {checking, file_valid, logging_in, bad_answer}, 1},
        {"rst fail", R"("rst": "fail")", then(upload_failed), 2},
        {"upload without rst", R"("rst": null)", then(bad_answer), 2},
        // A sid in the upload answer is no second login: no upload loop.
        {"sid echoed in the upload answer", R"("echo_sid": true, "rst": null)", then(bad_answer), 2},
        {"login hung up", R"("answers": {"/LrcService.do": {"hangup": true}})",
         {checking, file_valid, logging_in, bad_answer}, 1},
        {"login dropped mid-body", R"("answers": {"/LrcService.do": {"drop": 1}})",
         {checking, file_valid, logging_in, bad_answer}, 1},
        {"upload hung up", R"("answers": {"/LrcService.do": [{}, {"hangup": true}]})", then(bad_answer), 2},
        {"error status with rst", R"("answers": {"/LrcService.do": [{}, {"status": 500}]})", then(uploaded), 2},
    };
    for (const auto& c : cases) {
        Service service(c.config);
        lrc_uploader uploader;
        Dialog dialog(&uploader);
        dialog.Upload(LyricsFile(kLyrics));
        ASSERT_TRUE(PumpUntil([&] { return dialog.Finished(); })) << c.what;
        // Needed because Finished looks at the last status only: a repeated login or upload would
        // add its statuses and requests after that moment.
        PumpUntil(nullptr, 100ms);  // nothing further arrives
        EXPECT_EQ(dialog.Statuses(), c.statuses) << c.what;
        EXPECT_EQ(service.Requests().size(), c.requests) << c.what;
    }
}

TEST_F(LrcUploader, ATrackWithLyricsSendsNothing) {
    Service service;
    // Becomes the current list in place of the fixture's, with an item that has a lyrics file.
    const auto list = CurrentListWith(W(LyricsFile("[00:01.00]own\n", "own.lrc")));
    lrc_uploader uploader;
    Dialog dialog(&uploader);
    dialog.Upload(LyricsFile(kLyrics));
    // Gives a request sent by mistake the time to reach the service before the counts are read.
    PumpUntil(nullptr, 50ms);
    // The file itself is valid; the track's own lyrics stop the sequence before logging_in.
    EXPECT_EQ(dialog.Statuses(), (std::vector<int>{checking, file_valid, already_exists}));
    EXPECT_TRUE(service.Requests().empty());
    // TearDown removes only the fixture's list, so this one is removed here.
    Library()->RemoveList(list.get());
}

TEST_F(LrcUploader, UploadChecksTheSizeAgainAndTheFileItself) {
    Service service;
    lrc_uploader uploader;
    Dialog dialog(&uploader);
    const std::string grown = LyricsFile(std::string(51201, 'x'), "grown.lrc");
    // Called without check_file, as when the file changes between the check and the upload. The
    // content has no time tag either, yet the size is what is reported.
    uploader.upload(W(grown));
    uploader.upload(W(TempDir("gone") + "/gone.lrc"));
    uploader.upload(W(LyricsFile("", "empty.lrc")));
    PumpUntil(nullptr, 50ms);
    // Three pairs, one for each call. A missing file is upload_failed here, where check_file says
    // file_invalid, and a refused call does not block the next one.
    EXPECT_EQ(dialog.Statuses(),
              (std::vector<int>{uploading, size_out_of_range, uploading, upload_failed, uploading, size_out_of_range}));
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(LrcUploader, AnUploadWithoutLoginSendsAnEmptySid) {
    Service service;
    lrc_uploader uploader;
    Dialog dialog(&uploader);
    uploader.upload(W(LyricsFile(kLyrics)));
    ASSERT_TRUE(PumpUntil([&] { return dialog.Finished(); }));
    EXPECT_EQ(dialog.Statuses(), (std::vector<int>{uploading, uploaded}));
    const auto requests = service.Requests();
    // One request: upload does not log in by itself.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(HasHeader(requests[0], "sid", "")) << requests[0];
}

// The dialog goes while answers are on their way: the statuses that still
// come find no receiver, the login's post finds no window.
TEST_F(LrcUploader, TheDialogClosingWhileAnAnswerArrives) {
    // The dialog lives about as long as the service holds its answer back, so its end falls
    // shortly before, during or after the arrival.
    for (int delay : {0, 5, 20, 60}) {
        Service service(R"("answers": {"/LrcService.do": {"delay": )" + std::to_string(delay) + "}}");
        lrc_uploader uploader;
        {
            Dialog dialog(&uploader);
            dialog.Upload(LyricsFile(kLyrics));
            // Sleeps without dispatching, so a login message posted meanwhile is not handled while
            // the dialog lives and no upload starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        PumpUntil([&] { return service.Requests().size() == 1; }, 2s);
        // Outlasts the delay by 50 ms, so the answer comes while the uploader still lives and the
        // dialog is gone. Nothing is compared here: the test fails by a crash or a sanitizer
        // report.
        PumpUntil(nullptr, std::chrono::milliseconds(delay + 50));
    }
}

// The uploader goes at any moment around the answer's arrival: its destructor
// waits for a response slot already running on the session's thread before
// anything of it goes, so no status is emitted by a torn-down uploader (the
// sanitizer builds see a use after destruction otherwise).
TEST_F(LrcUploader, TheUploaderGoingWhileItsAnswerIsHandled) {
    Service service;
    struct Statuses : sigslot::has_slots {
        // Atomic, because the slot runs on the session's thread while the test reads the count.
        std::atomic<int> count{0};
        void On(upload_status) { ++count; }
    } receiver;
    for (int round = 0; round < 60; ++round) {
        auto uploader = std::make_unique<lrc_uploader>();
        uploader->status.connect(&receiver, &Statuses::On);
        // The service is shared by the rounds, so the wait below is for one request more than
        // before this round.
        const size_t before = service.Requests().size();
        uploader->login(nullptr);
        ASSERT_TRUE(PumpUntil([&] { return service.Requests().size() > before; })) << round;
        // Spread the moment of destruction over the handling of the answer.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50 * (round % 20));
        // Spins instead of sleeping, since a sleep may overshoot by more than one 50 microsecond
        // step.
        while (std::chrono::steady_clock::now() < until) {
        }
        uploader.reset();
        // Read after the destructor has returned. From here the count must stand still; a higher
        // value below means a status came from a destroyed uploader.
        const int after_destruction = receiver.count;
        PumpUntil(nullptr, 2ms);
        EXPECT_EQ(receiver.count, after_destruction) << round;
    }
}

// A plain TEST without the fixture, as no track is needed. Repeated calls must give the same
// object, so the caller does not own it.
TEST(LrcUploaderProcess, OneUploaderOnTheProcessSession) {
    lrc_uploader* first = GetLrcUploader();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GetLrcUploader(), first);
}

}  // namespace
