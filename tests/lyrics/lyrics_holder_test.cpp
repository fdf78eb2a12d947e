// The lyrics holder and the lookup both lyrics windows follow, against the
// fake lyrics service on 127.0.0.1, with a message-only window on the test's
// thread as the owner and the real settings store and media library.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "lyrics/lyrics_holder.h"
#include "lyrics/lyrics_lookup.h"
#include "online/http_session.h"
#include "online/service_addresses.h"
#include "tests/base/script_server.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/refusing_port.h"

using namespace lyrics;
using namespace orvo_test;
using namespace std::chrono_literals;
using orvo::ComPtr;

namespace {

std::wstring W(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }
std::string U(const std::wstring& wide) { return netbase::WideToUtf8(wide); }

// The process-wide task session stops at the end, as at the program's shut-down.
class SessionRelease : public ::testing::Environment {
    void TearDown() override { orvo::ReleaseHttpSession(); }
};
// Registered during static initialization, before main runs the tests. gtest owns the object and
// deletes it.
const auto* const kSessionRelease = ::testing::AddGlobalTestEnvironment(new SessionRelease);

// The process-wide store and library live while someone holds them, as the
// program holds them for its whole run.
template <class I>
I* HeldForTheRun(orvo::HRESULT (*get)(I**)) {
    // There is one static for each interface type, so IConfig and IMediaLibrary have a holder
    // each. The getter runs on the first call only; a later call for the same type returns the
    // held object whatever getter it passes. The pointer is borrowed.
    static ComPtr<I> held = [get] {
        ComPtr<I> made;
        get(made.put());
        return made;
    }();
    return held.get();
}
orvo::IConfig* Config() { return HeldForTheRun(&orvo::GetConfig); }
orvo::IMediaLibrary* Library() { return HeldForTheRun(&orvo::GetMediaLibrary); }

// The store is shared by the whole program run, so a value stays set for later tests. A test that
// depends on a setting has to set or clear it itself.
void SetSetting(const wchar_t* key, const std::wstring& value) { Config()->SetString(key, value.c_str()); }

// Works by prefix, so the full key must be given: "lyrics.auto" would cover both auto-match and
// auto-assign.
void ClearSetting(const wchar_t* key) { Config()->RemovePrefix(key); }

// Runs the test thread's queue until `ready` or the limit.
bool PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = 5s) {
    // The messages for the test's windows are handled inside this loop, on the calling thread.
    // With a null `ready` it runs for the whole limit and returns false; the tests use that to
    // show that nothing more arrives.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        platform::MSG msg;
        while (platform::PeekMessage(&msg, platform::PM_REMOVE)) platform::DispatchMessage(&msg);
        if (ready && ready()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(2ms);
    }
}

// The owning window: records what arrives and passes it to the lookup, when
// there is one, as a lyrics window does.
struct Owner {
    Owner()
        : window([this](platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
              if (msg == WM_LYRICS_CANDIDATES) {
                  // The message carries a pointer to the candidates in `w` and their number in
                  // `l`. The queue is copied first, so a test can look at it after the handler has
                  // returned.
                  auto* queue = reinterpret_cast<std::deque<LyricsCandidate>*>(w);
                  answers.push_back(*queue);
                  EXPECT_EQ(static_cast<size_t>(l), queue->size());
                  // OnCandidates returns the path it downloads to, or an empty string when it
                  // starts nothing. Both are recorded, so downloads has one entry per answer while
                  // a lookup is set.
                  if (lookup) downloads.push_back(lookup->OnCandidates(w, l));
              } else if (msg == WM_LYRICS_DOWNLOADED) {
                  // `l` points to the path of the stored file; the wstring made from it keeps a
                  // copy.
                  stored.push_back(reinterpret_cast<const wchar_t*>(l));
                  // Records whether the lookup took the stored file as the lines to show.
                  if (lookup) loaded.push_back(lookup->OnDownloaded(l));
              }
              return 0;
          }) {
        hwnd = window.CreateMessageOnly();
    }
    FnWindow window;
    platform::HWND hwnd = nullptr;
    // Borrowed. Null in the holder's tests, where messages are only recorded; where it is set, the
    // lookup must be alive whenever messages are pumped.
    LyricsLookup* lookup = nullptr;
    // An answer without candidates adds an empty deque, so the size counts messages and not hits.
    std::vector<std::deque<LyricsCandidate>> answers;
    std::vector<std::wstring> downloads;  // what the lookup started per answer
    std::vector<std::wstring> stored;
    std::vector<bool> loaded;
};

// The fake service with `config` (JSON), pointed at by the service table.
struct Service {
    explicit Service(const std::string& config) : server(config, "lyrics.py") {
        EXPECT_NE(server.port(), 0);
        // Later holders and lookups ask this server, until another test overrides the address.
        EXPECT_TRUE(orvo::online::OverrideServiceAddress(orvo::online::kLyricsSearch,
                                                         "http://127.0.0.1:" + std::to_string(server.port())));
    }
    // The paths in the order the requests came, query included, so back() is the latest one.
    std::vector<std::string> Paths() const {
        std::vector<std::string> paths;
        for (const auto& line : server.Requests()) paths.push_back(ScriptServer::Field(line, "path"));
        return paths;
    }
    ScriptServer server;
};

// The backslashes are doubled because the text is pasted into JSON: the service decodes \r\n
// there, and the downloaded file has real line ends.
const char kGbkFile[] = "[ti:T]\\r\\n[00:01.00]one\\r\\n[00:03.00]two\\r\\n";

// A save folder of the test's own, set as main.save-dir.
std::string UseSaveFolder() {
    const std::string dir = TempDir("save");
    // Stays in the process-wide store after the test, so a test that needs no save folder clears
    // the key.
    SetSetting(L"main.save-dir", W(dir));
    return dir;
}

// Builds one JSON object for the candidates array. {port} stays in the text as it is and the
// service puts its own port in, since the port is not known when the config is written. The names
// are not escaped, so they must hold no quotes or backslashes.
std::string Candidate(const std::string& title, const std::string& artist, const std::string& path) {
    return R"({"title": ")" + title + R"(", "artist": ")" + artist + R"(", "url": "http://127.0.0.1:{port})" + path +
           R"("})";
}

TEST(LyricsHolder, SearchAsksTheServiceAndHandsTheCandidatesOver) {
    Service service(R"({"candidates": [)" + Candidate("Song Name", "A", "/lrc/1.lrc") + ", " +
                    Candidate("Other", "B", "/lrc/2.lrc") + "]}");
    Owner owner;
    lyrics_holder holder;
    // With neither title nor artist there is nothing to ask for, so the search is refused; the
    // count of one request below includes this call.
    EXPECT_FALSE(holder.search(L"", L"", owner.hwnd));
    ASSERT_TRUE(holder.search(L"03.Song Name", L"Some Artist Name", owner.hwnd));
    // Waits for both: the message has been handled and the holder counts its request as ended.
    ASSERT_TRUE(PumpUntil([&] { return !owner.answers.empty() && !holder.busy(); }));
    ASSERT_EQ(owner.answers.size(), 1u);
    ASSERT_EQ(owner.answers[0].size(), 2u);
    EXPECT_EQ(owner.answers[0][0].title, L"Song Name");
    // Shows that {port} was replaced by the real port in the answer.
    EXPECT_EQ(owner.answers[0][1].url, W("http://127.0.0.1:" + std::to_string(service.server.port()) + "/lrc/2.lrc"));
    const auto requests = service.server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The track number "03." is cut off and the title goes in quotes, percent-encoded. This artist
    // of three words is sent as an empty value; the lookup test below shows the one-word artist z
    // sent in quotes.
    EXPECT_EQ(ScriptServer::Field(requests[0], "path"), "/musicservice.aspx?title=%22Song%20Name%22&artist=");
    EXPECT_NE(requests[0].find(R"(["User-Agent", "orvo"])"), std::string::npos) << requests[0];
}

struct AnswerCase {
    const char* what;
    // The whole JSON config of the service, unlike the fragments used for single answers further
    // down.
    std::string config;
    size_t candidates;
};

// Each kind of answer, failed ones included, must end in exactly this message with a queue, empty
// if need be. A window that got none would go on waiting.
TEST(LyricsHolder, EveryAnswerReachesTheWindowTable) {
    const std::string one = Candidate("one", "x", "/1.lrc");
    // A malformed answer keeps the candidates read before the break, while one cut off in transfer
    // or over 1 MiB gives none. The last row repeats a body of more than 30 characters 40000
    // times, which is over 1.2 million bytes against the limit of 1048576.
    const std::vector<AnswerCase> cases = {
        {"no res", R"({"candidates": []})", 0},
        {"malformed after one res",
         R"({"answers": {"/musicservice.aspx": {"body": "<r><res><title>one</title><url>http://h/1</url></res><res><ti"}}})", 1},
        {"indented", R"({"indent": true, "candidates": [)" + one + "]}", 1},
        {"chunked", R"({"chunked": true, "candidates": [)" + one + "]}", 1},
        {"error page", R"({"answers": {"/musicservice.aspx": {"status": 404, "body": "<html>no</html>"}}})", 0},
        {"dropped", R"({"candidates": [)" + one + R"(], "answers": {"/musicservice.aspx": {"drop": 20}}})", 0},
        {"over 1 MiB", R"({"answers": {"/musicservice.aspx": {"body": "<r>                              </r>", "repeat": 40000}}})", 0},
    };
    for (const auto& c : cases) {
        Service service(c.config);
        Owner owner;
        lyrics_holder holder;
        ASSERT_TRUE(holder.search(L"t", L"a", owner.hwnd));
        ASSERT_TRUE(PumpUntil([&] { return !owner.answers.empty() && !holder.busy(); })) << c.what;
        EXPECT_EQ(owner.answers[0].size(), c.candidates) << c.what;
        // Guarded, because indexing an empty deque is undefined.
        if (c.candidates) {
            EXPECT_EQ(owner.answers[0][0].title, L"one") << c.what;
        }
    }
}

TEST(LyricsHolder, OnlyACompleteDownloadReplacesTheFileAndIsTold) {
    const std::string dir = TempDir("downloads");
    struct Case {
        const char* what;
        std::string answer;  // of /lrc/1.lrc
        // Whether the new bytes must replace the old file and the window be told; the two go
        // together.
        bool stored;
    };
    // The last row is a text of 12 bytes repeated 100000 times, 1200000 bytes in all, so it passes
    // the limit of 1048576 although each line of it is valid.
    const std::vector<Case> cases = {
        {"complete", "{}", true},
        {"chunked", R"({"chunked": true})", true},
        {"not found", R"({"status": 404})", false},
        {"dropped mid-body", R"({"drop": 10})", false},
        {"over 1 MiB", R"({"body": "[00:01.00]x\n", "repeat": 100000})", false},
    };
    for (const auto& c : cases) {
        // Two parts of the config work together: "files" gives the content, "answers" changes how
        // that same path is served.
        Service service(std::string(R"({"files": {"/lrc/1.lrc": {"text": ")") + kGbkFile +
                        R"(", "encoding": "gbk"}}, "answers": {"/lrc/1.lrc": )" + c.answer + "}}");
        const std::string target = dir + "/old.lrc";
        // Written anew for each row, so a row that fails must show these old bytes and not those
        // of the row before.
        WriteFileBytes(target, "[00:09.00]old\n");
        Owner owner;
        lyrics_holder holder;
        EXPECT_TRUE(holder.download(W(service.server.Url("/lrc/1.lrc")), W(target), owner.hwnd));
        EXPECT_EQ(holder.download_path(), W(target));
        ASSERT_TRUE(PumpUntil([&] { return !holder.busy(); })) << c.what;
        // busy() alone does not prove that the window heard nothing; this gives a message still
        // under way the time to arrive.
        PumpUntil(nullptr, 50ms);
        if (c.stored) {
            ASSERT_EQ(owner.stored.size(), 1u) << c.what;
            EXPECT_EQ(owner.stored[0], W(target));
            EXPECT_EQ(ReadFileBytes(target), "[ti:T]\r\n[00:01.00]one\r\n[00:03.00]two\r\n") << c.what;
        } else {
            EXPECT_TRUE(owner.stored.empty()) << c.what;
            EXPECT_EQ(ReadFileBytes(target), "[00:09.00]old\n") << c.what;
        }
        // The folder holds nothing but the target, so no partial file is left behind by a failed
        // or a finished download.
        EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"old.lrc"}) << c.what;
    }
}

TEST(LyricsHolder, DownloadToAFileThatCannotBeMadeDoesNothing) {
    Service service(R"({"files": {"/1.lrc": {"text": "[00:01.00]x"}}})");
    Owner owner;
    lyrics_holder holder;
    // The result is true here as well, so it does not tell that a download runs; busy() does.
    EXPECT_TRUE(holder.download(W(service.server.Url("/1.lrc")), L"/no/such/folder/x.lrc", owner.hwnd));
    EXPECT_TRUE(holder.download(W(service.server.Url("/1.lrc")), L"", owner.hwnd));
    EXPECT_FALSE(holder.busy());
    PumpUntil(nullptr, 100ms);
    EXPECT_TRUE(owner.stored.empty());
    // A target that cannot be made stops the download before the service is asked.
    EXPECT_TRUE(service.server.Requests().empty());
}

TEST(LyricsHolder, AWindowBusyPastTheTimeOutNeverGetsTheLateAnswer) {
    Service service(R"({"candidates": [)" + Candidate("one", "x", "/1.lrc") + "]}");
    Owner owner;
    lyrics_holder holder;
    ASSERT_TRUE(holder.search(L"t", L"a", owner.hwnd));
    // The window's thread does other work for 600 ms while the answer comes.
    const auto start = std::chrono::steady_clock::now();
    while (holder.busy() && std::chrono::steady_clock::now() - start < 5s) std::this_thread::sleep_for(10ms);
    // Fills up to 600 ms since the start. If the loop took longer, the duration is negative and
    // the sleep returns at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(600) - (std::chrono::steady_clock::now() - start));
    EXPECT_FALSE(holder.busy());
    // Only now could the window take a message. It carries a pointer to the candidates and not a
    // copy, so one that comes after the time-out must not be delivered.
    PumpUntil(nullptr, 300ms);
    EXPECT_TRUE(owner.answers.empty());
}

TEST(LyricsHolder, ANewSearchSilencesTheOneBefore) {
    // The first request is held back for 400 ms and the second is answered at once, so the older
    // answer would arrive last.
    Service service(R"({"candidates": [)" + Candidate("one", "x", "/1.lrc") +
                    R"(], "answers": {"/musicservice.aspx": [{"delay": 400}, {}]}})");
    Owner owner;
    lyrics_holder holder;
    ASSERT_TRUE(holder.search(L"first", L"", owner.hwnd));
    // The first search has to reach the service before the second starts, as the answers are given
    // out in the order of the requests.
    ASSERT_TRUE(PumpUntil([&] { return service.server.Requests().size() == 1; }));
    ASSERT_TRUE(holder.search(L"second", L"", owner.hwnd));
    ASSERT_TRUE(PumpUntil([&] { return !holder.busy(); }));
    // Longer than the 400 ms delay, so the silenced answer has had its chance to come.
    PumpUntil(nullptr, 600ms);
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(service.Paths().back(), "/musicservice.aspx?title=%22second%22&artist=");
}

TEST(LyricsHolder, TheWindowReplacesARunningDownloadWhileTakingAnAnswer) {
    const std::string dir = TempDir("replace");
    // The search is answered after 200 ms and the slow file after 1500 ms, so the candidates
    // arrive while the slow download is still running.
    Service service(R"({"candidates": [)" + Candidate("one", "x", "/1.lrc") +
                    R"(], "files": {"/slow.lrc": {"text": "[00:01.00]slow"}, "/1.lrc": {"text": "[00:01.00]one"}},
                        "answers": {"/musicservice.aspx": {"delay": 200}, "/slow.lrc": {"delay": 1500}}})");
    lyrics_holder holder;
    bool replaced = false;
    std::vector<std::wstring> stored;
    FnWindow window([&](platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
        if (msg == WM_LYRICS_CANDIDATES) {
            const auto* queue = reinterpret_cast<std::deque<LyricsCandidate>*>(w);
            // Calls back into the holder from inside the handling of its own message. The new
            // download takes the place of the slow one, and the holder must be ready for that at
            // this point.
            holder.download(queue->front().url, W(dir + "/one.lrc"), window.hwnd());
            replaced = true;
        } else if (msg == WM_LYRICS_DOWNLOADED) {
            stored.push_back(reinterpret_cast<const wchar_t*>(l));
        }
        return 0;
    });
    window.CreateMessageOnly();
    ASSERT_TRUE(holder.search(L"t", L"a", window.hwnd()));
    holder.download(W(service.server.Url("/slow.lrc")), W(dir + "/slow.lrc"), window.hwnd());
    // Both conditions are needed: `replaced` shows that the handler ran, and busy() then speaks of
    // the second download.
    ASSERT_TRUE(PumpUntil([&] { return replaced && !holder.busy(); }));
    // Goes past the slow file's 1500 ms, so a download that was not stopped would store slow.lrc
    // and be told to the window.
    PumpUntil(nullptr, 1800ms);
    EXPECT_EQ(stored, std::vector<std::wstring>{W(dir + "/one.lrc")});
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"one.lrc"});
}

TEST(LyricsHolder, DestroyedWhileItsRequestsRun) {
    Service service(R"({"candidates": [)" + Candidate("one", "x", "/1.lrc") +
                    R"(], "files": {"/1.lrc": {"text": "[00:01.00]x"}}, "answers": {"/musicservice.aspx": {"delay": 300}, "/1.lrc": {"delay": 300}}})");
    const std::string dir = TempDir("late");
    Owner owner;
    {
        lyrics_holder holder;
        holder.search(L"t", L"a", owner.hwnd);
        // A search and a download run side by side: neither ends the other.
        holder.download(W(service.server.Url("/1.lrc")), W(dir + "/x.lrc"), owner.hwnd);
        // Both requests are at the service, with their answers held back for 300 ms, when the
        // scope ends and destroys the holder.
        ASSERT_TRUE(PumpUntil([&] { return service.server.Requests().size() == 2; }));
    }
    // The window and the folder outlive the holder, so a late message or file would be seen here.
    PumpUntil(nullptr, 700ms);
    EXPECT_TRUE(owner.answers.empty());
    EXPECT_TRUE(owner.stored.empty());
    EXPECT_TRUE(FolderEntries(dir).empty());
}

TEST(LyricsHolder, LyricsFolderAndFileNames) {
    lyrics_holder holder;
    ClearSetting(L"main.save-dir");
    EXPECT_EQ(holder.lyrics_path(L"a.lrc"), L"");
    // The save folder must exist: its missing parents are not made, and the path comes back empty.
    SetSetting(L"main.save-dir", W(TempDir("gone") + "/missing/parent"));
    EXPECT_EQ(holder.lyrics_path(L"a.lrc"), L"");
    const std::string dir = UseSaveFolder();
    // Asking for a path also makes the "lyrics" folder inside the save folder, as the stat below
    // shows.
    EXPECT_EQ(holder.lyrics_path(L"a.lrc"), W(dir + "/lyrics/a.lrc"));
    struct stat info;
    ASSERT_EQ(stat((dir + "/lyrics").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // A name that is only ".." would lead out of the folder and is refused. In "../x.lrc" the
    // separator becomes a dash, so the result is an ordinary file name inside it.
    EXPECT_EQ(holder.lyrics_path(L".."), L"");
    EXPECT_EQ(holder.lyrics_path(L"../x.lrc"), W(dir + "/lyrics/..-x.lrc"));
    // Title and artist are cleaned separately, slash and backslash alike, and joined as "TITLE -
    // ARTIST.lrc".
    EXPECT_EQ(holder.lyrics_file_path(L"歌/名", L"..\\人"), W(dir + "/lyrics/歌-名 - ..-人.lrc"));
}

TEST(LyricsHolder, LoadsOnlyFilesThatExist) {
    const std::string dir = UseSaveFolder();
    lyrics_holder holder;
    // Written with the later line first; loading sorts by time, so lines()[0] is b at one second.
    WriteFileBytes(dir + "/a.lrc", "[00:02.00]a\n[00:01.00]b\n");
    ASSERT_TRUE(holder.load_file(W(dir + "/a.lrc")));
    ASSERT_EQ(holder.count(), 2u);
    EXPECT_EQ(holder.lines()[0].text, L"b");
    // A line becomes current only once the position is past its time: at exactly 2.0 the line
    // before still counts, at 2.01 the second one does.
    EXPECT_EQ(holder.line_at(1.5), 0u);
    EXPECT_EQ(holder.line_at(2.0), 0u);
    EXPECT_EQ(holder.line_at(2.01), 1u);
    EXPECT_FALSE(holder.load_file(W(dir + "/missing.lrc")));
    EXPECT_EQ(holder.count(), 2u);  // a missing file leaves the lines
    EXPECT_FALSE(holder.load_file(W(dir)));
    // Unlike load_file with a missing file, a local search without a hit clears the lines, so no
    // other track's lyrics stay on show.
    EXPECT_FALSE(holder.load_local(L"no", L"such"));
    EXPECT_EQ(holder.count(), 0u);
    // The bytes are GBK and not valid UTF-8, so loading has to decode them to get the character
    // compared below. Asking for the path has already made the folder.
    WriteFileBytes(U(holder.lyrics_file_path(L"歌", L"人")), "[00:01.00]\xB8\xE8\n");  // GBK
    ASSERT_TRUE(holder.load_local(L"歌", L"人"));
    EXPECT_EQ(holder.lines()[0].text, L"歌");
}

// A named pipe as a track's own lyrics file or as "TITLE - ARTIST.lrc" in the
// lyrics folder is refused at once: no writer is waited for.
TEST(LyricsHolder, NamedPipesAreRefusedWithoutWaiting) {
    const std::string dir = UseSaveFolder();
    lyrics_holder holder;
    const std::string bound = dir + "/bound.lrc";
    // Opening a pipe for reading normally blocks until a writer opens it. There is none here, so a
    // load that opened it that way would hang the test and not merely fail it.
    ASSERT_EQ(mkfifo(bound.c_str(), 0600), 0);
    const std::string in_folder = U(holder.lyrics_file_path(L"歌", L"人"));
    ASSERT_EQ(mkfifo(in_folder.c_str(), 0600), 0);
    struct Case {
        const char* what;
        // Wraps the call, so both ways of loading go through the same checks.
        std::function<bool()> load;
    };
    const Case cases[] = {
        {"the track's own file", [&] { return holder.load_file(W(bound)); }},
        {"the lyrics folder's file", [&] { return holder.load_local(L"歌", L"人"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.load());
        EXPECT_EQ(holder.count(), 0u);
    }
}

// A list item of the library's current list, as the player would have it.
ComPtr<orvo::IMedia> CurrentItem(const std::wstring& title, const std::wstring& artist,
                                 ComPtr<orvo::IMediaList>* list_out = nullptr) {
    orvo::IMediaLibrary* library = Library();
    ComPtr<orvo::IMediaList> list;
    EXPECT_EQ(orvo::CreateMediaList(list.put()), orvo::S_OK);
    ComPtr<orvo::IMedia> item;
    EXPECT_EQ(orvo::CreateMedia(item.put()), orvo::S_OK);
    item->SetProperty(L"title", title.c_str());
    item->SetProperty(L"artist", artist.c_str());
    // Derived from the title, "A" gives /music/A.mp3. No such file is needed, as the lookup works
    // from the properties.
    item->SetProperty(L"path", (L"/music/" + title + L".mp3").c_str());
    list->Append(item.get());
    library->AddList(list.get());
    // Each call puts a new list in front, which is how the tests change tracks. The earlier lists
    // stay in the library.
    library->SetCurrentList(list.get());
    if (list_out) *list_out = list;
    return item;
}

TEST(LyricsLookup, TheTracksOwnFileThenTheLyricsFolderThenTheService) {
    const std::string dir = UseSaveFolder();
    Service service(R"({"candidates": []})");
    Owner owner;
    int shown = 0;
    LyricsLookup lookup;
    lookup.set_window(owner.hwnd);
    lookup.set_show([&] { ++shown; });
    owner.lookup = &lookup;

    WriteFileBytes(dir + "/own.lrc", "[00:01.00]own\n");
    ComPtr<orvo::IMedia> a = CurrentItem(L"A", L"x");
    a->SetProperty(L"lrcfile", W(dir + "/own.lrc").c_str());
    // The track's own lrcfile comes first. Asking again for the same item does no work and does
    // not call the show callback, which the count of 2 below confirms.
    EXPECT_EQ(lookup.FindLyrics(a.get()), LyricsLookup::Found::kShown);
    EXPECT_EQ(lookup.shown_path(), W(dir + "/own.lrc"));
    EXPECT_EQ(lookup.FindLyrics(a.get()), LyricsLookup::Found::kSameItem);

    ComPtr<orvo::IMedia> b = CurrentItem(L"B", L"y");
    WriteFileBytes(U(lookup.holder().lyrics_file_path(L"B", L"y")), "[00:01.00]local\n");
    // This item has no lrcfile, so the file named after title and artist in the lyrics folder is
    // taken, still without asking the service.
    EXPECT_EQ(lookup.FindLyrics(b.get()), LyricsLookup::Found::kShown);
    EXPECT_EQ(lookup.holder().lines()[0].text, L"local");
    EXPECT_EQ(shown, 2);

    // A remembered track again after a stop: ForgetItem makes it look again.
    lookup.ForgetItem();
    EXPECT_EQ(lookup.FindLyrics(b.get()), LyricsLookup::Found::kShown);

    ComPtr<orvo::IMedia> c = CurrentItem(L"C", L"z");
    EXPECT_EQ(lookup.FindLyrics(c.get()), LyricsLookup::Found::kSearching);
    // The lines of track B go as soon as the search starts, not when its answer comes.
    EXPECT_EQ(lookup.holder().count(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return !owner.answers.empty(); }));
    // With no candidates the lookup starts no download and returns an empty path.
    EXPECT_EQ(owner.downloads, std::vector<std::wstring>{L""});
    // The only request so far: the lookups of A and B were settled from files.
    EXPECT_EQ(service.Paths(), std::vector<std::string>{"/musicservice.aspx?title=%22C%22&artist=%22z%22"});

    ComPtr<orvo::IMedia> nameless = CurrentItem(L"", L"");
    // No title and no artist, so there is no file name to look for and no search to send.
    EXPECT_EQ(lookup.FindLyrics(nameless.get()), LyricsLookup::Found::kNothing);
    EXPECT_EQ(lookup.holder().count(), 0u);  // the previous track's lines are gone
    EXPECT_EQ(lookup.FindLyrics(nameless.get()), LyricsLookup::Found::kSameItem);

    // Looked up while still opening (its tags unread), then opened with its
    // tags: the second lookup is not skipped.
    nameless->SetProperty(L"title", L"B");
    nameless->SetProperty(L"artist", L"y");
    // Once "ready" is set, an item looked up before that is looked up again. The same item is then
    // found under its new tags B and y, and after that it is skipped as before.
    nameless->SetProperty(L"ready", L"1");
    EXPECT_EQ(lookup.FindLyrics(nameless.get()), LyricsLookup::Found::kShown);
    EXPECT_EQ(lookup.holder().lines()[0].text, L"local");
    EXPECT_EQ(lookup.FindLyrics(nameless.get()), LyricsLookup::Found::kSameItem);
}

struct MatchCase {
    const char* what;
    // JSON objects made by Candidate, in the order the service lists them.
    std::vector<std::string> candidates;
    bool auto_match;
    int dialogs;           // candidates the dialog opened with, 0 for none
    std::string fetched;   // the file path asked for
    // Made from the candidate's names and not from the track's, which are T and A in all rows.
    std::wstring stored;   // file name in the lyrics folder
};

TEST(LyricsLookup, CandidateHandlingTable) {
    // An exact match, case included, is taken at once wherever it stands. Otherwise the first
    // candidate is downloaded, and the dialog opens as well if there are several and auto-match is
    // off. Separators in names become dashes: "../../../evil" and "/x" give "..-..-..-evil -
    // -x.lrc", which stays inside the lyrics folder.
    const std::vector<MatchCase> cases = {
        {"one exact among three", {Candidate("T", "b", "/1.lrc"), Candidate("T", "A", "/2.lrc"), Candidate("x", "A", "/3.lrc")},
         false, 0, "/2.lrc", L"T - A.lrc"},
        {"three inexact", {Candidate("t", "a", "/1.lrc"), Candidate("T2", "A", "/2.lrc"), Candidate("x", "y", "/3.lrc")},
         false, 3, "/1.lrc", L"t - a.lrc"},
        {"three inexact, auto-match", {Candidate("t", "a", "/1.lrc"), Candidate("u", "b", "/2.lrc")}, true, 0, "/1.lrc",
         L"t - a.lrc"},
        {"one inexact", {Candidate("t", "a", "/1.lrc")}, false, 0, "/1.lrc", L"t - a.lrc"},
        {"hostile names", {Candidate("../../../evil", "/x", "/1.lrc")}, false, 0, "/1.lrc", L"..-..-..-evil - -x.lrc"},
    };
    for (const auto& c : cases) {
        // Set for each row, since the last check expects this row's file alone in the folder.
        const std::string dir = UseSaveFolder();
        if (c.auto_match)
            SetSetting(L"lyrics.auto-match", L"1");
        else
            ClearSetting(L"lyrics.auto-match");
        SetSetting(L"lyrics.auto-assign", L"1");
        std::string list;
        for (const auto& one : c.candidates) list += (list.empty() ? "" : ", ") + one;
        const std::string file = R"({"text": "[00:01.00]one\n"})";
        // All three files have the same text, so the path asked for, and not the content, tells
        // which candidate was taken.
        Service service(R"({"candidates": [)" + list + R"(], "files": {"/1.lrc": )" + file + R"(, "/2.lrc": )" + file +
                        R"(, "/3.lrc": )" + file + "}}");
        Owner owner;
        std::vector<size_t> dialogs;
        // Stands for the factory of the match dialog: it notes how many candidates it was given
        // and returns no dialog, which the lookup has to accept.
        LyricsLookup lookup([&](LyricsLookup*, const std::deque<LyricsCandidate>& shown) {
            dialogs.push_back(shown.size());
            return std::unique_ptr<ILyricsMatchDialog>();
        });
        lookup.set_window(owner.hwnd);
        owner.lookup = &lookup;
        ComPtr<orvo::IMediaList> current;
        ComPtr<orvo::IMedia> item = CurrentItem(L"T", L"A", &current);
        // Filling the list changes it. Saving clears that mark, so the modified flag checked at
        // the end can only come from the assignment of the lyrics file.
        current->Save(W(dir + "/list.m3u").c_str(), 0);  // saved: not modified
        ASSERT_FALSE(current->IsModified()) << c.what;
        ASSERT_EQ(lookup.FindLyrics(item.get()), LyricsLookup::Found::kSearching);
        // Waits for the last step, the stored file being handed to the lookup, so all the checks
        // below see a finished run.
        ASSERT_TRUE(PumpUntil([&] { return !owner.loaded.empty(); })) << c.what;
        EXPECT_EQ(dialogs, c.dialogs ? std::vector<size_t>{size_t(c.dialogs)} : std::vector<size_t>{}) << c.what;
        // The search comes first, so the last path is that of the download.
        EXPECT_EQ(service.Paths().back(), c.fetched) << c.what;
        EXPECT_EQ(owner.stored[0], W(dir + "/lyrics/") + c.stored) << c.what;
        EXPECT_TRUE(owner.loaded[0]) << c.what;
        EXPECT_EQ(lookup.holder().lines()[0].text, L"one");
        // auto-assign: the item remembers the file, and its list must be saved.
        EXPECT_EQ(std::wstring(item->GetLrcFile()), owner.stored[0]) << c.what;
        EXPECT_TRUE(current->IsModified()) << c.what;
        EXPECT_EQ(FolderEntries(dir + "/lyrics"), std::vector<std::string>{U(c.stored)}) << c.what;
    }
}

// The user's own file for another track: a lookup shows it and never
// replaces it, not even when it appears while the download runs; the user's
// choice in a dialog replaces it and keeps its permissions.
TEST(LyricsLookup, TheUsersFileIsReplacedOnlyByTheirChoice) {
    const std::string dir = UseSaveFolder();
    SetSetting(L"lyrics.auto-assign", L"1");
    ClearSetting(L"lyrics.auto-match");
    Service service(R"({"candidates": [)" + Candidate("Old Song", "Old Artist", "/1.lrc") +
                    R"(], "files": {"/1.lrc": {"text": "[00:01.00]theirs\n"}}, "answers": {"/1.lrc": {"delay": 300}}})");
    // Keeps only the permission bits; st_mode also holds the file type.
    const auto mode_of = [](const std::string& path) {
        struct stat info = {};
        stat(path.c_str(), &info);
        return info.st_mode & 07777;
    };
    Owner owner;
    LyricsLookup lookup;
    lookup.set_window(owner.hwnd);
    owner.lookup = &lookup;
    const std::string mine = U(lookup.holder().lyrics_file_path(L"Old Song", L"Old Artist"));
    ASSERT_EQ(mine, dir + "/lyrics/Old Song - Old Artist.lrc");
    WriteFileBytes(mine, "[00:01.00]mine\n");
    // Set with chmod, because the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(mine.c_str(), 0664), 0);

    // The names differ from the file's, so the local search misses and the service is asked. Its
    // one candidate then leads to the name of the user's file.
    ComPtr<orvo::IMedia> item = CurrentItem(L"New Song", L"New Artist");
    ASSERT_EQ(lookup.FindLyrics(item.get()), LyricsLookup::Found::kSearching);
    ASSERT_TRUE(PumpUntil([&] { return !owner.answers.empty() && !lookup.holder().busy(); }));
    PumpUntil(nullptr, 100ms);
    EXPECT_EQ(ReadFileBytes(mine), "[00:01.00]mine\n");
    EXPECT_EQ(mode_of(mine), 0664u);
    EXPECT_EQ(lookup.holder().lines()[0].text, L"mine");
    // rfind from position 0 tests for the beginning: the last request is still the search, so no
    // download was started for a file that exists.
    EXPECT_EQ(service.Paths().back().rfind("/musicservice.aspx", 0), 0u);

    // A file that appears while the lookup's download runs is kept too.
    const std::string late = dir + "/lyrics/late.lrc";
    lyrics_holder holder;
    // The service holds the file back for 300 ms. The target does not exist when the download
    // starts, so kKeep has to look again when the bytes are complete.
    EXPECT_TRUE(holder.download(W(service.server.Url("/1.lrc")), W(late), owner.hwnd, lyrics_holder::Existing::kKeep));
    WriteFileBytes(late, "[00:01.00]late\n");
    ASSERT_TRUE(PumpUntil([&] { return !holder.busy(); }));
    PumpUntil(nullptr, 100ms);
    EXPECT_EQ(ReadFileBytes(late), "[00:01.00]late\n");
    // Neither the file shown by the lookup nor the dropped download sends a message about a stored
    // file.
    EXPECT_TRUE(owner.stored.empty());

    // Chosen in the match dialog: replaced, its mode kept.
    EXPECT_EQ(lookup.DownloadChoice(owner.answers[0][0], L"Old Song - Old Artist"), W(mine));
    // stored was empty until here, so its first entry belongs to the choice.
    ASSERT_TRUE(PumpUntil([&] { return !owner.stored.empty() && !lookup.holder().busy(); }));
    EXPECT_EQ(ReadFileBytes(mine), "[00:01.00]theirs\n");
    // A replacement made as a new file would have the default mode, so the old mode has to be
    // carried over.
    EXPECT_EQ(mode_of(mine), 0664u);
    EXPECT_EQ(FolderEntries(dir + "/lyrics"), (std::vector<std::string>{"Old Song - Old Artist.lrc", "late.lrc"}));
}

TEST(LyricsLookup, WithoutAutoAssignTheItemKeepsItsLyricsField) {
    UseSaveFolder();
    // Without the setting the feature is off: the lyrics are shown, but the track is left
    // unchanged.
    ClearSetting(L"lyrics.auto-assign");
    Service service(R"({"candidates": [)" + Candidate("T", "A", "/1.lrc") + R"(], "files": {"/1.lrc": {"text": "[00:01.00]x"}}})");
    Owner owner;
    LyricsLookup lookup;
    lookup.set_window(owner.hwnd);
    owner.lookup = &lookup;
    ComPtr<orvo::IMedia> item = CurrentItem(L"T", L"A");
    lookup.FindLyrics(item.get());
    // Waits for the lookup's own result, after which an assignment would already have been made.
    ASSERT_TRUE(PumpUntil([&] { return !owner.loaded.empty(); }));
    EXPECT_TRUE(owner.loaded[0]);
    EXPECT_EQ(std::wstring(item->GetLrcFile()), L"");
}

TEST(LyricsLookup, WithoutASaveFolderTheSearchIsSentAndNothingStored) {
    ClearSetting(L"main.save-dir");
    Service service(R"({"candidates": [)" + Candidate("T", "A", "/1.lrc") + R"(], "files": {"/1.lrc": {"text": "[00:01.00]x"}}})");
    Owner owner;
    LyricsLookup lookup;
    lookup.set_window(owner.hwnd);
    owner.lookup = &lookup;
    ComPtr<orvo::IMedia> item = CurrentItem(L"T", L"A");
    // The missing folder does not stop the search; it only leaves the download without a target.
    EXPECT_EQ(lookup.FindLyrics(item.get()), LyricsLookup::Found::kSearching);
    ASSERT_TRUE(PumpUntil([&] { return !owner.answers.empty() && !lookup.holder().busy(); }));
    PumpUntil(nullptr, 100ms);
    // The candidate matches exactly, yet the returned path is empty because no file name can be
    // made.
    EXPECT_EQ(owner.downloads, std::vector<std::wstring>{L""});
    EXPECT_TRUE(owner.stored.empty());
    // The search alone: the file is not fetched when there is no place to store it.
    EXPECT_EQ(service.server.Requests().size(), 1u);
}

using orvo_test::RefusingPort;

TEST(LyricsLookup, TheStatusSaysSearchingThenNotFoundOrFailedOrNotSetUp) {
    UseSaveFolder();
    Owner owner;
    LyricsLookup lookup;
    lookup.set_window(owner.hwnd);
    owner.lookup = &lookup;
    std::vector<std::wstring> told;
    // Collects each change in order, for the comparison of the whole sequence at the end.
    lookup.set_status_changed([&](const std::wstring& status) { told.push_back(status); });

    // Nothing found: the service answers with no candidates.
    {
        Service service(R"({"candidates": []})");
        ComPtr<orvo::IMedia> item = CurrentItem(L"无词", L"A");
        EXPECT_EQ(lookup.FindLyrics(item.get()), LyricsLookup::Found::kSearching);
        EXPECT_EQ(lookup.status(), kLyricsSearching);
        ASSERT_TRUE(PumpUntil([&] { return !owner.answers.empty(); }));
        // Set by the lookup while it handles the empty answer, so it is there as soon as the
        // window has recorded one.
        EXPECT_EQ(lookup.status(), kLyricsNotFound);
    }
    // Failed: the service's port refuses the connection.
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    // Takes the place of the address set by the service above, which is gone by now.
    ASSERT_TRUE(orvo::online::OverrideServiceAddress(orvo::online::kLyricsSearch, refusing.Url()));
    ComPtr<orvo::IMedia> other = CurrentItem(L"断线", L"B");
    EXPECT_EQ(lookup.FindLyrics(other.get()), LyricsLookup::Found::kSearching);
    ASSERT_TRUE(PumpUntil([&] { return owner.answers.size() == 2; }));
    // A failed search reaches the window as an empty queue, just like one without hits. Only the
    // status tells the two apart.
    EXPECT_TRUE(owner.answers.back().empty());
    EXPECT_EQ(lookup.status(), kLyricsSearchFailed);

    // Lines found clear the status.
    WriteFileBytes(U(lookup.holder().lyrics_file_path(L"有词", L"C")), "[00:01.00]line\n");
    ComPtr<orvo::IMedia> local = CurrentItem(L"有词", L"C");
    EXPECT_EQ(lookup.FindLyrics(local.get()), LyricsLookup::Found::kShown);
    EXPECT_EQ(lookup.status(), L"");
    // Two changes for each search, then the empty text that clears the failure when lines are
    // found.
    EXPECT_EQ(told, (std::vector<std::wstring>{kLyricsSearching, kLyricsNotFound, kLyricsSearching,
                                               kLyricsSearchFailed, L""}));
}

TEST(LyricsLookup, WithoutAnAddressTheServiceIsNotAskedAndTheStatusSaysSo) {
    // As in the default table: a reserved name no request reaches.
    ASSERT_TRUE(orvo::online::OverrideServiceAddress(orvo::online::kLyricsSearch, "http://lyrics-search.invalid:80"));
    // Makes sure the override counts as not set up; otherwise the lookup would try a real request.
    ASSERT_FALSE(orvo::online::ServiceSetUp(orvo::online::kLyricsSearch));
    UseSaveFolder();
    Owner owner;
    LyricsLookup lookup;
    lookup.set_window(owner.hwnd);
    owner.lookup = &lookup;
    ComPtr<orvo::IMedia> item = CurrentItem(L"T", L"A");
    // A result of its own, so the window can tell it from a search under way. Nothing runs
    // afterwards, and no answer will come.
    EXPECT_EQ(lookup.FindLyrics(item.get()), LyricsLookup::Found::kNotSetUp);
    EXPECT_EQ(lookup.status(), kLyricsServiceNotSetUp);
    EXPECT_FALSE(lookup.holder().busy());

    // A track with neither title nor artist has nothing to search for: while
    // its tags are unread the window waits, once they are read it says so.
    ComPtr<orvo::IMedia> untagged = CurrentItem(L"", L"");
    EXPECT_EQ(lookup.FindLyrics(untagged.get()), LyricsLookup::Found::kNothing);
    EXPECT_EQ(lookup.status(), L"");
    untagged->SetProperty(L"ready", L"1");
    // Setting "ready" makes the lookup go again for the same item, so the result is not kSameItem
    // and the status can change from empty to not found.
    EXPECT_EQ(lookup.FindLyrics(untagged.get()), LyricsLookup::Found::kNothing);
    EXPECT_EQ(lookup.status(), kLyricsNotFound);
}

TEST(LyricsLookup, ALateAnswerNeverLandsOnTheNextTrack) {
    const std::string dir = UseSaveFolder();
    SetSetting(L"lyrics.auto-assign", L"1");
    Service service(R"({"candidates": [)" + Candidate("A", "x", "/1.lrc") +
                    R"(], "files": {"/1.lrc": {"text": "[00:01.00]wrong"}}, "answers": {"/musicservice.aspx": {"delay": 300}}})");
    Owner owner;
    LyricsLookup lookup;
    lookup.set_window(owner.hwnd);
    owner.lookup = &lookup;
    ComPtr<orvo::IMedia> a = CurrentItem(L"A", L"x");
    ASSERT_EQ(lookup.FindLyrics(a.get()), LyricsLookup::Found::kSearching);
    // The request for A has to be at the service before the track changes, or there would be no
    // late answer to test.
    ASSERT_TRUE(PumpUntil([&] { return service.server.Requests().size() == 1; }));
    ComPtr<orvo::IMedia> b = CurrentItem(L"B", L"y");
    WriteFileBytes(U(lookup.holder().lyrics_file_path(L"B", L"y")), "[00:01.00]right\n");
    // B is settled from a file and starts no search of its own, so the lookup must silence A's
    // request by itself.
    ASSERT_EQ(lookup.FindLyrics(b.get()), LyricsLookup::Found::kShown);
    // Well past the 300 ms delay of A's answer.
    PumpUntil(nullptr, 700ms);
    EXPECT_TRUE(owner.answers.empty());
    // The search for A is the only request: its candidate was never downloaded.
    EXPECT_EQ(service.server.Requests().size(), 1u);
    EXPECT_EQ(lookup.holder().lines()[0].text, L"right");
    // auto-assign is on, so an answer that landed on the wrong track would have left its path
    // here.
    EXPECT_EQ(std::wstring(b->GetLrcFile()), L"");
}

TEST(LyricsLookup, TheDialogsChoiceReplacesTheRunningDownload) {
    const std::string dir = UseSaveFolder();
    ClearSetting(L"lyrics.auto-match");
    Service service(R"({"candidates": [)" + Candidate("t", "a", "/1.lrc") + ", " + Candidate("u", "b", "/2.lrc") +
                    R"(], "files": {"/1.lrc": {"text": "[00:01.00]first"}, "/2.lrc": {"text": "[00:01.00]second"}},
                        "answers": {"/1.lrc": {"delay": 300}}})");
    Owner owner;
    std::deque<LyricsCandidate> offered;
    LyricsLookup lookup([&](LyricsLookup*, const std::deque<LyricsCandidate>& shown) {
        // Copied, because the reference is only given for the call and the candidates are used
        // afterwards.
        offered = shown;
        return std::unique_ptr<ILyricsMatchDialog>();
    });
    lookup.set_window(owner.hwnd);
    owner.lookup = &lookup;
    ComPtr<orvo::IMedia> item = CurrentItem(L"T", L"A");
    lookup.FindLyrics(item.get());
    // Neither candidate matches exactly, so the first is already being downloaded when the choice
    // is made; its 300 ms delay keeps it running.
    ASSERT_TRUE(PumpUntil([&] { return offered.size() == 2; }));
    // Names that give no usable file are refused with an empty path.
    EXPECT_EQ(lookup.DownloadChoice(offered[1], L".."), L"");
    EXPECT_EQ(lookup.DownloadChoice(offered[1], L""), L"");
    // The name typed by the user is cleaned like the others: the slash becomes a dash and .lrc is
    // added.
    EXPECT_EQ(lookup.DownloadChoice(offered[1], L"my/name"), W(dir + "/lyrics/my-name.lrc"));
    ASSERT_TRUE(PumpUntil([&] { return !owner.loaded.empty() && !lookup.holder().busy(); }));
    // Longer than the first file's delay, so a download that went on beside the choice would be
    // told and stored by now.
    PumpUntil(nullptr, 500ms);
    EXPECT_EQ(owner.stored, std::vector<std::wstring>{W(dir + "/lyrics/my-name.lrc")});
    EXPECT_EQ(lookup.holder().lines()[0].text, L"second");
    // Only the chosen file is there: the replaced download left neither its result nor a partial
    // file.
    EXPECT_EQ(FolderEntries(dir + "/lyrics"), std::vector<std::string>{"my-name.lrc"});
}

}  // namespace
