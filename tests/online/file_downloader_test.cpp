// The download manager against the fake song server on 127.0.0.1: the
// cookie request, the five running downloads, the lists, progress, stop,
// resume and the answers that must not become a song. Tick is called by
// the tests themselves.
#include "online/file_downloader.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/base/script_server.h"
#include "tests/online/download_recorder.h"
#include "tests/support/fake_server_process.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::Exists;
using orvo_test::FakeServerProcess;
using orvo_test::Pattern;
using orvo_test::ReadFileBytes;
using orvo_test::Recorder;

namespace {

// Given to the manager as part of its DownloadService; the first test expects it back as the
// Referer of the cookie request and of the song request alike, while the requests themselves go to
// 127.0.0.1.
constexpr char kHome[] = "http://www.kelda.test/";

// Returns -1 for a missing file, so that a test can tell it from an empty one, whose size is 0.
int64_t FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Polls for what the recorder does not announce, such as the manager's counts or the removal of a
// file: 2000 tries 10 ms apart, about 20 s, then false.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Each test gets its own folder, server, manager and recorder. The usual path is Download, which
// queues, then Tick, which starts one queued download, then a wait on the recorder for the state
// that the transfer ends in. Finished files and the server's request log are read after such a
// wait, because the transfer runs beside the test.
class Downloads : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = orvo_test::TempDir("downloads_" + name) + "/";
        log_ = folder_ + "requests.jsonl";
        // The server has to be up before the URLs can be built, since they contain its port. It
        // hands out sid first and lang second; the jar lists the newest first, so a song request
        // is expected to carry lang=zh; sid=42;.
        server_ = std::make_unique<FakeServerProcess>(
            "songs.py", std::vector<std::string>{log_, "--cookie", "sid=42; domain=127.0.0.1; path=/", "--cookie",
                                                 "lang=zh; domain=127.0.0.1; path=/"});
        ASSERT_NE(server_->port(), 0);
        base_ = "http://127.0.0.1:" + std::to_string(server_->port()) + "/";
        // The song server's own address is the cookie domain here.
        manager_ = std::make_unique<FileDownloader>(DownloadService{base_ + "script", kHome, "127.0.0.1"});
        // Connected before any request is made, so that no report is missed.
        recorder_ = std::make_unique<Recorder>(manager_.get());
    }
    // The manager reports from its own thread, so it has to be gone before the recorder that
    // receives the reports.
    void TearDown() override {
        manager_.reset();
        recorder_.reset();
    }
    std::string Url(const std::string& song) const { return base_ + song; }
    std::string Target(const std::string& name) const { return folder_ + name; }
    // The request log's lines that mention `text`.
    std::vector<std::string> Requests(const std::string& text) const {
        // Opened anew on each call, so the answer holds just what the server has logged by then.
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }
    // Starts every waiting download, one tick each.
    void TickAll() {
        // Ten ticks bound the loop: with all places taken a tick starts nothing, and the waiting
        // count could stay above zero for a long time.
        for (int i = 0; i < 10 && manager_->waiting_count() > 0; ++i) manager_->Tick(1.0f);
    }

    std::string folder_;
    std::string log_;
    std::string base_;
    std::unique_ptr<FakeServerProcess> server_;
    std::unique_ptr<FileDownloader> manager_;
    std::unique_ptr<Recorder> recorder_;
};

TEST_F(Downloads, CookiesFirstThenEveryDownloadCarriesThem) {
    // The cookies must have arrived before the song is requested, or its request would go out
    // without them.
    manager_->FetchCookies();
    ASSERT_TRUE(recorder_->WaitState(manager_->CookieUrl(), kDownloadDone));
    EXPECT_FALSE(manager_->fetching_cookies());
    EXPECT_EQ(manager_->running_count(), 0u);
    const std::string url = Url("size=1000/song.mp3");
    ASSERT_TRUE(manager_->Download(url, Target("song.mp3")));
    // Download queues without starting, so until the tick the only state reported is waiting.
    EXPECT_EQ(recorder_->Values("state", url), (std::vector<double>{kDownloadWaiting}));
    manager_->Tick(1.0f);
    ASSERT_TRUE(recorder_->WaitState(url, kDownloadDone));
    EXPECT_EQ(ReadFileBytes(Target("song.mp3")), Pattern(0, 1000));
    EXPECT_FALSE(Exists(Target("song.mp3.zv")));
    // 0 is waiting and 5 is done, as the checks above show; 4 is reported in between, after the
    // tick.
    EXPECT_EQ(recorder_->Values("state", url), (std::vector<double>{0, 4, 5}));
    EXPECT_EQ(recorder_->Values("size", url), (std::vector<double>{1000}));

    const auto bootstrap = Requests("\"path\": \"/\"");
    ASSERT_EQ(bootstrap.size(), 1u);
    // The cookie request goes to the root path under a different agent from the song's, and has no
    // cookie to send yet.
    EXPECT_NE(bootstrap[0].find("\"agent\": \"kelda\""), std::string::npos) << bootstrap[0];
    EXPECT_NE(bootstrap[0].find("\"referer\": \"http://www.kelda.test/\""), std::string::npos) << bootstrap[0];
    EXPECT_NE(bootstrap[0].find("\"cookie\": null"), std::string::npos) << bootstrap[0];
    const auto song = Requests("song.mp3");
    ASSERT_EQ(song.size(), 1u);
    EXPECT_NE(song[0].find("\"agent\": \"orvo\""), std::string::npos) << song[0];
    EXPECT_NE(song[0].find("\"cookie\": \"lang=zh; sid=42;\""), std::string::npos) << song[0];
    EXPECT_NE(song[0].find("\"referer\": \"http://www.kelda.test/\""), std::string::npos) << song[0];
    EXPECT_NE(song[0].find("\"range\": null"), std::string::npos) << song[0];
}

TEST_F(Downloads, FiveRunAtOnceAndEachTickStartsOne) {
    std::vector<std::string> urls;
    for (int i = 0; i < 7; ++i) {
        // 400 pieces of 1000 bytes 20 ms apart take about 8 s, so the downloads should not end by
        // themselves while the counts are being checked.
        urls.push_back(Url("size=400000/piece=1000/trickle=20/s" + std::to_string(i) + ".mp3"));
        ASSERT_TRUE(manager_->Download(urls.back(), Target("s" + std::to_string(i) + ".mp3")));
    }
    for (int i = 0; i < 5; ++i) manager_->Tick(1.0f);
    EXPECT_EQ(manager_->running_count(), 5u);
    EXPECT_EQ(manager_->waiting_count(), 2u);
    manager_->Tick(1.0f);  // no room: the sixth waits
    EXPECT_EQ(manager_->waiting_count(), 2u);
    // 0.5 % of 400000 is 2000 bytes; each of the five has to get that far, which shows that all of
    // them receive data and none merely holds a place.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(recorder_->WaitPercent(urls[static_cast<size_t>(i)], 0.5)) << i;
    // Two places free up; one tick starts one of the two waiting.
    ASSERT_TRUE(manager_->Cancel(urls[0]));
    ASSERT_TRUE(manager_->Stop(urls[1]));
    manager_->Tick(1.0f);
    // Five less the cancelled and the stopped one is three, and the tick adds one.
    EXPECT_EQ(manager_->running_count(), 4u);
    EXPECT_EQ(manager_->waiting_count(), 1u);
    manager_->Tick(1.0f);
    EXPECT_EQ(manager_->running_count(), 5u);
    EXPECT_EQ(manager_->waiting_count(), 0u);
    ASSERT_TRUE(recorder_->WaitPercent(urls[6], 0.5));
    EXPECT_TRUE(recorder_->WaitState(urls[0], kDownloadCancelled));
    // Cancelling deletes the partial file, while stopping keeps it for a later resume.
    EXPECT_FALSE(Exists(Target("s0.mp3.zv")));
    EXPECT_TRUE(recorder_->WaitState(urls[1], kDownloadStopped));
    EXPECT_TRUE(Exists(Target("s1.mp3.zv")));
    // Six connections were served at once at the end (five running, and the
    // server still answering the one stopped a moment ago, at most).
    EXPECT_EQ(Requests("trickle").size(), 7u);
}

TEST_F(Downloads, AKnownUrlIsRefusedInEveryList) {
    const std::string waiting = Url("size=1000/w.mp3");
    const std::string running = Url("size=400000/piece=1000/trickle=20/r.mp3");
    const std::string stopped = Url("size=400000/piece=1000/trickle=20/st.mp3");
    const std::string failed = Url("status=404/f.mp3");
    ASSERT_TRUE(manager_->Download(running, Target("r.mp3")));
    ASSERT_TRUE(manager_->Download(stopped, Target("st.mp3")));
    ASSERT_TRUE(manager_->Download(failed, Target("f.mp3")));
    // The ticks come before the fourth download is queued, or they would start it too and leave
    // the waiting list empty.
    TickAll();
    ASSERT_TRUE(manager_->Download(waiting, Target("w.mp3")));
    ASSERT_TRUE(manager_->Stop(stopped));
    // The 404 is handled beside the test, so the counts below are settled only after this wait.
    ASSERT_TRUE(recorder_->WaitState(failed, kDownloadFailed));
    EXPECT_EQ(manager_->running_count(), 1u);
    EXPECT_EQ(manager_->waiting_count(), 1u);
    EXPECT_EQ(manager_->stopped_count(), 1u);
    EXPECT_EQ(manager_->failed_count(), 1u);
    // The target differs from the four in use, so it is the URL alone that causes the refusal.
    for (const std::string& url : {waiting, running, stopped, failed})
        EXPECT_FALSE(manager_->Download(url, Target("other.mp3"))) << url;
    // A refused download must not leave a temporary file either.
    EXPECT_FALSE(Exists(Target("other.mp3.zv")));
    // Stop and resume find only their own lists.
    EXPECT_FALSE(manager_->Stop(waiting));
    EXPECT_FALSE(manager_->Resume(running));
    EXPECT_FALSE(manager_->Cancel(Url("unknown.mp3")));
}

TEST_F(Downloads, SmallWritesReportHalfPercentSteps) {
    // Pieces of 0.3 % 10 ms apart. A busy machine (the sanitizer run beside
    // the other tests) may join a few into one read, so the count and the
    // first step are bounded loosely; the half-percent floor between two
    // reports holds whatever the reads.
    const std::string url = Url("size=1000/piece=3/trickle=10/small.mp3");
    ASSERT_TRUE(manager_->Download(url, Target("small.mp3")));
    manager_->Tick(1.0f);
    ASSERT_TRUE(recorder_->WaitState(url, kDownloadDone));
    const auto percents = recorder_->Values("percent", url);
    ASSERT_GE(percents.size(), 50u);  // about one per 0.5 %, fewer when reads join
    // The last step is left out because the closing 100 follows the report before it at whatever
    // distance is left. One piece is 0.3 %, below the floor, and two are 0.6 %, so undisturbed
    // reads give a report for about every second piece. The 1e-4 allows for rounding in the float
    // percentages.
    for (size_t i = 1; i + 1 < percents.size(); ++i)
        EXPECT_GE(percents[i] - percents[i - 1], 0.5 - 1e-4) << i;
    EXPECT_LE(percents.front(), 3.0);
    EXPECT_DOUBLE_EQ(percents.back(), 100.0);
    EXPECT_EQ(ReadFileBytes(Target("small.mp3")), Pattern(0, 1000));
}

TEST_F(Downloads, StopAndResumeAppendsFromTheCountReceived) {
    const std::string url = Url("size=300000/piece=1000/trickle=5/long.mp3");
    ASSERT_TRUE(manager_->Download(url, Target("long.mp3")));
    manager_->Tick(1.0f);
    ASSERT_TRUE(recorder_->WaitPercent(url, 10));
    ASSERT_TRUE(manager_->Stop(url));
    ASSERT_TRUE(recorder_->WaitState(url, kDownloadStopped));
    // Measured after the stopped state, when the file no longer grows, because the resumed request
    // must ask for exactly this offset: with 31000 bytes kept the range is bytes=31000-.
    const int64_t kept = FileSize(Target("long.mp3.zv"));
    EXPECT_GT(kept, 0);
    EXPECT_FALSE(Exists(Target("long.mp3")));
    // Unlike Download, Resume needs no tick here before the transfer goes on.
    ASSERT_TRUE(manager_->Resume(url));
    ASSERT_TRUE(recorder_->WaitState(url, kDownloadDone));
    // A wrong offset would leave a gap or a repeated stretch, which the pattern shows because its
    // four-byte groups count upwards.
    EXPECT_EQ(ReadFileBytes(Target("long.mp3")), Pattern(0, 300000));
    const auto asks = Requests("long.mp3");
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_NE(asks[1].find("\"range\": \"bytes=" + std::to_string(kept) + "-\""), std::string::npos) << asks[1];
}

// One way for a server to answer the request that continues a download cut off after 5000 of 20000
// bytes.
struct ResumeCase {
    const char* name;
    const char* song;  // drops the first answer
    int after_resume;  // final state
    bool whole;        // the file equals the source
};

TEST_F(Downloads, ResumeAfterADroppedConnection) {
    const ResumeCase cases[] = {
        {"range honoured", "drop=5000/size=20000/a.mp3", kDownloadDone, true},
        {"range ignored: starts again", "range=0/drop=5000/size=20000/b.mp3", kDownloadDone, true},
        {"range of another file: failed", "total=99999/drop=5000/size=20000/c.mp3", kDownloadFailed, false},
        {"chunked, no length", "chunked=1/drop=5000/size=20000/d.mp3", kDownloadDone, true},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = Url(c.song);
        // The part after the last slash: drop=5000/size=20000/a.mp3 is saved as a.mp3.
        const std::string file = Target(std::string(c.song).substr(std::string(c.song).rfind('/') + 1));
        ASSERT_TRUE(manager_->Download(url, file));
        manager_->Tick(1.0f);
        ASSERT_TRUE(recorder_->WaitState(url, kDownloadFailed));
        // What came before the cut is kept, and is what a resume can build on.
        EXPECT_EQ(ReadFileBytes(file + ".zv"), Pattern(0, 5000));
        EXPECT_EQ(manager_->failed_count(), 1u);
        // The last state comes from the manager's thread after the count drops.
        const size_t states_before = recorder_->Values("state", url).size();
        ASSERT_TRUE(manager_->Resume(url));
        // The failed state of the first attempt is already recorded, and the third row ends in
        // failed again. Skipping the earlier reports keeps that old one from satisfying the wait.
        ASSERT_TRUE(recorder_->WaitStateAfter(url, c.after_resume, states_before));
        ASSERT_TRUE(WaitUntil([&] { return manager_->running_count() == 0; }));
        EXPECT_EQ(recorder_->LastState(url), c.after_resume);
        if (c.whole) {
            // When the range is ignored the answer begins again at byte 0, so the 5000 kept bytes
            // have to be replaced; appending would give 25000.
            EXPECT_EQ(ReadFileBytes(file), Pattern(0, 20000));
            EXPECT_FALSE(Exists(file + ".zv"));
        } else {
            EXPECT_FALSE(Exists(file));
            // A range that does not belong to this file must leave the kept bytes as they were.
            EXPECT_EQ(ReadFileBytes(file + ".zv"), Pattern(0, 5000));
            // Takes the download off the failed list, where the next row expects to find exactly
            // one entry.
            manager_->Cancel(url);
        }
        WaitUntil([&] { return manager_->failed_count() == 0; });
    }
}

TEST_F(Downloads, ErrorStatusesNeverBecomeASong) {
    for (const char* status : {"404", "500", "403"}) {
        SCOPED_TRACE(status);
        const std::string url = Url(std::string("status=") + status + "/size=1000/e.mp3");
        const std::string file = Target(std::string("e") + status + ".mp3");
        ASSERT_TRUE(manager_->Download(url, file));
        manager_->Tick(1.0f);
        ASSERT_TRUE(recorder_->WaitState(url, kDownloadFailed));
        EXPECT_FALSE(Exists(file));
        // The temporary file is there, but nothing of the error answer's body was written to it;
        // -1 would mean that the file was missing.
        EXPECT_EQ(FileSize(file + ".zv"), 0);
        EXPECT_TRUE(recorder_->Values("size", url).empty());
    }
    EXPECT_EQ(manager_->failed_count(), 3u);  // resumable
}

TEST_F(Downloads, AnswersWithoutLengthEndDone) {
    // Neither answer states its size. One body is complete when the connection ends, the other at
    // its last chunk, and both have to count as done.
    for (const char* song : {"nolength=1/size=70000/n.mp3", "chunked=1/size=70000/c.mp3"}) {
        SCOPED_TRACE(song);
        const std::string url = Url(song);
        const std::string file = Target(std::string(song).substr(std::string(song).rfind('/') + 1));
        ASSERT_TRUE(manager_->Download(url, file));
        manager_->Tick(1.0f);
        ASSERT_TRUE(recorder_->WaitState(url, kDownloadDone));
        EXPECT_EQ(ReadFileBytes(file), Pattern(0, 70000));
    }
    EXPECT_EQ(manager_->running_count(), 0u);
}

TEST_F(Downloads, AFileThatTookTheNameMeanwhileIsKept) {
    const std::string url = Url("size=200000/piece=1000/trickle=5/taken.mp3");
    ASSERT_TRUE(manager_->Download(url, Target("taken.mp3")));
    manager_->Tick(1.0f);
    // The name is to be taken in mid-transfer: 5 % is 10 of the 200 pieces, and the other 190,
    // sent 5 ms apart, leave nearly a second for the write below.
    ASSERT_TRUE(recorder_->WaitPercent(url, 5));
    orvo_test::WriteFileBytes(Target("taken.mp3"), "the user's own song");
    ASSERT_TRUE(recorder_->WaitState(url, kDownloadFailed));
    EXPECT_EQ(ReadFileBytes(Target("taken.mp3")), "the user's own song");
    // The whole song stays in the temporary file, so the failure costs neither the user's file nor
    // the bytes received.
    EXPECT_EQ(ReadFileBytes(Target("taken.mp3.zv")), Pattern(0, 200000));
    EXPECT_EQ(recorder_->Values("state", url), (std::vector<double>{0, 4, 3}));
}

TEST_F(Downloads, CancelledWaitingDownloadLosesItsTemporaryFile) {
    const std::string url = Url("size=1000/wait.mp3");
    ASSERT_TRUE(manager_->Download(url, Target("wait.mp3")));
    // The temporary file is made by Download itself, before any tick.
    EXPECT_TRUE(Exists(Target("wait.mp3.zv")));
    ASSERT_TRUE(manager_->Cancel(url));
    ASSERT_TRUE(recorder_->WaitState(url, kDownloadCancelled));
    EXPECT_TRUE(WaitUntil([&] { return !Exists(Target("wait.mp3.zv")); }));
    EXPECT_EQ(manager_->waiting_count(), 0u);
    // Without a tick no request was sent, so cancelling had only the list entry and the file to
    // clear.
    EXPECT_TRUE(Requests("wait.mp3").empty());
    EXPECT_TRUE(manager_->Download(url, Target("wait.mp3")));  // known no more
}

TEST_F(Downloads, BadTargetsAreRefused) {
    // The path climbs out of the folder through its .. parts, and is refused although its last
    // part is an ordinary name.
    EXPECT_FALSE(manager_->Download(Url("a.mp3"), folder_ + "music/../../escape.mp3"));
    EXPECT_FALSE(manager_->Download(Url("b.mp3"), ".."));
    EXPECT_FALSE(manager_->Download("", Target("c.mp3")));
    EXPECT_FALSE(manager_->Download(Url("d.mp3"), ""));
    // A folder that is not there: the temporary file cannot be made.
    const std::string url = Url("e.mp3");
    EXPECT_FALSE(manager_->Download(url, folder_ + "missing/e.mp3"));
    // This refusal is reported, and as failed alone, without a waiting state before it.
    EXPECT_EQ(recorder_->Values("state", url), (std::vector<double>{kDownloadFailed}));
    EXPECT_EQ(manager_->waiting_count(), 0u);
}

TEST_F(Downloads, ShutdownStopsTheThreadWithDownloadsRunning) {
    const std::string url = Url("size=400000/piece=1000/trickle=20/busy.mp3");
    ASSERT_TRUE(manager_->Download(url, Target("busy.mp3")));
    manager_->Tick(1.0f);
    ASSERT_TRUE(recorder_->WaitPercent(url, 0.5));
    // From here on Download and Stop must return false, and a tick must be harmless, although the
    // object still exists.
    manager_->Shutdown();
    EXPECT_FALSE(manager_->Download(Url("late.mp3"), Target("late.mp3")));
    EXPECT_FALSE(manager_->Stop(url));
    manager_->Tick(1.0f);
    manager_.reset();  // deletes the task that was running
    // Shutting down is not cancelling, so the partial file stays.
    EXPECT_TRUE(Exists(Target("busy.mp3.zv")));
}

// The manager against the hostile server of tests/fake, with its idle
// time-out lowered: every fault ends as a failed download within its bound.
class HostileDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = orvo_test::TempDir("hostile_" + name) + "/";
        Restart(R"({"cookies": ["sid=42; domain=127.0.0.1; path=/"]})");
    }
    // A fresh server with this configuration and a fresh manager for it.
    void Restart(const std::string& config) {
        // The manager goes before its recorder and before the old server, so that it does not run
        // on with either one gone.
        manager_.reset();
        recorder_.reset();
        server_ = std::make_unique<orvo_test::ScriptServer>(config, "faults.py");
        // A failed ASSERT leaves this function but not the test that called it.
        ASSERT_NE(server_->port(), 0);
        manager_ = std::make_unique<FileDownloader>(DownloadService{server_->Url("/script"), kHome, "127.0.0.1"});
        // Lowered limits let the faults end in seconds, and they are set before the manager is
        // given any work. A test that needs a larger cap has to raise it again after this.
        manager_->set_idle_timeout(800);
        manager_->set_cookie_deadline(1500);
        manager_->set_unknown_length_cap(200000);
        recorder_ = std::make_unique<Recorder>(manager_.get());
    }
    void TearDown() override {
        manager_.reset();
        recorder_.reset();
    }
    // Runs one download to its final state; the time it took, -1 when it
    // reached none within 20 s.
    std::chrono::milliseconds Run(const std::string& url, const std::string& file, int state) {
        // One tick is enough only when a place is free and nothing else waits ahead. The recorder
        // remembers past reports, so a URL that had reached the state before would end the wait at
        // once; callers therefore use a new URL or a new recorder.
        const auto start = std::chrono::steady_clock::now();
        if (!manager_->Download(url, file)) return std::chrono::milliseconds(-1);
        manager_->Tick(1.0f);
        if (!recorder_->WaitState(url, state)) return std::chrono::milliseconds(-1);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    std::string folder_;
    std::unique_ptr<orvo_test::ScriptServer> server_;
    std::unique_ptr<FileDownloader> manager_;
    std::unique_ptr<Recorder> recorder_;
};

TEST_F(HostileDownloads, EachFaultFailsTheDownloadWithinItsBound) {
    struct {
        const char* path;
        std::chrono::milliseconds bound;
    } cases[] = {
        {"/endless-headers", std::chrono::seconds(10)},
        {"/silence", std::chrono::seconds(5)},
        {"/stall", std::chrono::seconds(5)},
        {"/drip?ms=50", std::chrono::seconds(5)},
        {"/huge-length", std::chrono::seconds(5)},
        {"/over-length", std::chrono::seconds(5)},
        {"/negative-length", std::chrono::seconds(5)},
        {"/cr-location", std::chrono::seconds(5)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new name for each row, since a failed download can leave its .zv behind.
        const std::string file = folder_ + "f" + std::to_string(n++) + ".mp3";
        const auto took = Run(server_->Url(c.path), file, kDownloadFailed);
        // Checked first because the -1 of a refusal or of a missed state would pass as being under
        // the bound.
        ASSERT_GE(took.count(), 0);
        EXPECT_LT(took, c.bound);
        EXPECT_FALSE(Exists(file));
    }
    // Failed, not lost: each can be resumed.
    EXPECT_EQ(manager_->failed_count(), std::size(cases));
    EXPECT_EQ(manager_->running_count(), 0u);
}

// A song without length stops at its cap (lowered here) as a failure that
// leaves no partial file.
TEST_F(HostileDownloads, ASongWithoutLengthStopsAtItsCap) {
    int n = 0;
    for (const char* path : {"/endless-body", "/endless-chunked"}) {
        SCOPED_TRACE(path);
        const std::string file = folder_ + "u" + std::to_string(n++) + ".mp3";
        const auto took = Run(server_->Url(path), file, kDownloadFailed);
        ASSERT_GE(took.count(), 0);
        // Data keeps coming in both rows, so it is the cap and not the idle time-out that has to
        // end them.
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_TRUE(WaitUntil([&] { return !Exists(file + ".zv"); }));
        EXPECT_FALSE(Exists(file));
    }
    EXPECT_EQ(manager_->running_count(), 0u);
}

// Legal answers that once failed or held a slot for good: each becomes the
// song, and five of them at once leave room for a sixth.
TEST_F(HostileDownloads, OddButLegalAnswersBecomeTheSong) {
    struct {
        const char* path;
        // What the saved file must hold. In the redirect rows this is the body of the target,
        // /song?size=3000 once %3F and %3D are decoded, and nothing of the redirect's own body.
        std::string body;
    } cases[] = {
        {"/redirect?body=chunked&to=/song%3Fsize%3D3000", std::string(3000, 'x')},
        {"/redirect?body=close&to=/song%3Fsize%3D3000", std::string(3000, 'x')},
        {"/redirect?body=drip&to=/song%3Fsize%3D3000", std::string(3000, 'x')},
        {"/a/relative?to=song%3Fsize%3D3000", std::string(3000, 'x')},
        {"/chunk-ext?size=3000", std::string(3000, 'c')},
        {"/song?size=2000", std::string(2000, 'x')},
    };
    // All six are queued before the first tick, one more than can run at once.
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(manager_->Download(server_->Url(cases[i].path), folder_ + std::to_string(i) + ".mp3"));
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        // Repeated ticks are needed, since each starts one download and the sixth can start only
        // after another has ended.
        ASSERT_TRUE(recorder_->TickUntilState(manager_.get(), server_->Url(cases[i].path), kDownloadDone));
        EXPECT_EQ(ReadFileBytes(folder_ + std::to_string(i) + ".mp3"), cases[i].body);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(manager_->failed_count(), 0u);
}

// A cookie request that fails, by any fault, ends within its deadline, takes
// no slot, and the downloads go on without cookies.
TEST_F(HostileDownloads, AFailedCookieRequestLetsTheDownloadsGoOn) {
    const char* faults[] = {
        "/endless-body",                          // beyond the cap at once
        "/endless-chunked",                       // the same, chunked
        "/drip?ms=100&chunk=1100&size=10000000",  // a trickle: the deadline
        "/redirect?body=drip&to=/endless-body",
        "/silence",                               // the idle time-out
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        // The cookie request goes to /, so the alias puts the fault there, as in {"alias": {"/":
        // "/silence"}}. The new manager starts without cookies, and the new recorder without the
        // failed report of the round before.
        Restart(std::string(R"({"alias": {"/": ")") + fault + R"("}})");
        const auto start = std::chrono::steady_clock::now();
        manager_->FetchCookies();
        ASSERT_TRUE(recorder_->WaitState(manager_->CookieUrl(), kDownloadFailed));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_FALSE(manager_->fetching_cookies());
        EXPECT_EQ(manager_->running_count(), 0u);
        // A failed cookie request is not kept among the downloads that can be resumed.
        EXPECT_EQ(manager_->failed_count(), 0u);
        const std::string song = server_->Url("/song?size=100");
        ASSERT_GE(Run(song, folder_ + "after.mp3", kDownloadDone).count(), 0);
        for (const std::string& line : server_->Requests()) EXPECT_EQ(line.find("Cookie"), std::string::npos) << line;
        // Frees the name for the next round, whose download would otherwise fail on finding it
        // taken.
        std::remove((folder_ + "after.mp3").c_str());
    }
}

TEST_F(HostileDownloads, FiveStalledDownloadsGiveTheirPlacesBack) {
    // The n makes five different URLs, because a URL that is already known is refused.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(manager_->Download(server_->Url("/stall?n=" + std::to_string(i)), folder_ + std::to_string(i)));
    const std::string song = server_->Url("/song?size=3000");
    ASSERT_TRUE(manager_->Download(song, folder_ + "song.mp3"));
    for (int i = 0; i < 5; ++i) manager_->Tick(1.0f);
    EXPECT_EQ(manager_->running_count(), 5u);
    // No ticks here: the stalled transfers have to time out and give up their places by
    // themselves.
    ASSERT_TRUE(WaitUntil([&] { return manager_->failed_count() == 5; }));
    // A free place is not filled until a tick comes, so the song has been waiting up to here.
    manager_->Tick(1.0f);
    ASSERT_TRUE(recorder_->WaitState(song, kDownloadDone));
    EXPECT_EQ(ReadFileBytes(folder_ + "song.mp3"), std::string(3000, 'x'));
}

TEST_F(HostileDownloads, TheCookieGoesOnlyToHostsWithinItsDomain) {
    manager_->FetchCookies();
    ASSERT_TRUE(recorder_->WaitState(manager_->CookieUrl(), kDownloadDone));
    // The same server reached through another loopback address, which is a different host to the
    // cookie rule.
    const std::string second_host =
        "http://127.0.0.2:" + std::to_string(server_->port()) + "/song?size=10&direct=1";
    for (const std::string& url : {server_->Url("/song?size=10&home=1"), server_->Url("/away"), second_host}) {
        SCOPED_TRACE(url);
        // A URL contains slashes and cannot serve as a file name, so its hash is used.
        ASSERT_GE(Run(url, folder_ + std::to_string(std::hash<std::string>()(url)), kDownloadDone).count(), 0);
    }
    int with_cookie = 0;
    for (const std::string& line : server_->Requests()) {
        // With one cookie in the jar the header value is exactly sid=42;, and the brackets and
        // quotes belong to the log's form.
        const bool cookie = line.find("[\"Cookie\", \"sid=42;\"]") != std::string::npos;
        const std::string local = orvo_test::ScriptServer::Field(line, "local");
        const std::string path = orvo_test::ScriptServer::Field(line, "path");
        if (local == "127.0.0.2") {
            EXPECT_FALSE(cookie) << line;
        }
        with_cookie += cookie;
        if (path == "/song?size=10&home=1" || path == "/away") {
            EXPECT_TRUE(cookie) << line;
        }
    }
    EXPECT_EQ(with_cookie, 2);
}

// A tiny file system filled by an endless body: the download fails and its
// partial file goes, so that the disk is not left full.
TEST_F(HostileDownloads, AFullDiskLeavesNoPartialFile) {
    if (geteuid() != 0) {
        // A skip could go unnoticed in CI, so there the lack of root is a failure.
        if (std::getenv("CI")) FAIL() << "CI runs as root";
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const std::string small = folder_ + "small";
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    // 256k is 262144 bytes, more than the 200000 cap set by Restart, so that cap would end the
    // download before the disk was full; this is why it is raised below.
    ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k"), 0) << errno;
    // The destructor also runs when an ASSERT below returns early. MNT_DETACH takes the mount away
    // even if the manager, which lives until TearDown, still has a file open on it.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    // The disk fills before the cap on a body without length.
    manager_->set_unknown_length_cap(kMaxUnknownLengthSong);
    const std::string url = server_->Url("/endless-body");
    const std::string file = small + "/big.mp3";
    const auto took = Run(url, file, kDownloadFailed);
    ASSERT_GE(took.count(), 0);
    EXPECT_LT(took, std::chrono::seconds(10));
    // The removal is what gives the space back. It may come shortly after the failed report, hence
    // the polling.
    EXPECT_TRUE(WaitUntil([&] { return !Exists(file + ".zv"); }));
    EXPECT_FALSE(Exists(file));
    // The failed download can still be resumed, from nothing.
    EXPECT_EQ(manager_->failed_count(), 1u);
}

}  // namespace
