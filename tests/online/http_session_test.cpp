// The task session against scripted servers on 127.0.0.1: one done signal per
// task, silence after Abort or Remove, tasks released before and after the
// session saw them end, and downloads that never spoil the file they replace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "base/byte_stream.h"
#include "online/http_session.h"
#include "tests/base/script_server.h"
#include "tests/support/test_support.h"

using namespace orvo;
using namespace orvo_test;
using namespace std::chrono_literals;

namespace {

// The stated length of 5 is exactly the size of "hello", so the answer is complete on arrival and
// tests can compare the received body with that word.
const std::string kOk5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

// Counts done signals and wakes the test on each.
struct Watcher : sigslot::has_slots {
    // Keeps copies of the task's error and done state for the test to read later, because by then
    // the task may be released. Everything here happens under the lock, so a test woken by WaitFor
    // sees the count, both copies and the effects of on_done together.
    void OnDone(HttpTask* task) {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        last_error = task->error();
        last_done = task->done();
        // Called with the mutex held: a callback must not call Count or WaitFor on this same
        // watcher, since std::mutex cannot be locked twice by one thread. Removing tasks from the
        // session here is what several tests rely on.
        if (on_done) on_done(task);
        cv.notify_all();
    }
    // Waits for the total since the watcher was made, not for n further signals, so a signal that
    // came before the call counts too. Returns false if the limit passes with fewer than n.
    bool WaitFor(int n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, limit, [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    // Starts at -1 so that a test expecting error 0 cannot pass on a watcher that was never
    // signalled.
    int last_error = -1;
    bool last_done = false;
    std::function<void(HttpTask*)> on_done;
};

// A task that tells when it is deleted.
struct CountedTask : HttpTask {
    // The counter belongs to the test and must outlive the task, whose destructor writes to it. It
    // is atomic because the session may delete the task on its own thread while the test polls the
    // value.
    explicit CountedTask(std::atomic<int>* deleted) : HttpTask("orvo-test/1.0"), deleted_(deleted) {}
    ~CountedTask() override { ++*deleted_; }
    std::atomic<int>* deleted_;
};

// Polls every 5 ms for states that wake nobody, such as a deletion or an emptied session. The
// condition is tried before the clock is read, so one that already holds succeeds whatever the
// limit.
bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Builds a task ready to start: the request is set and the answer's body goes into the caller's
// string, which must therefore stay alive as long as the task. The raw pointer has no owner yet;
// the test passes it to a session, which deletes it later.
HttpTask* GetTask(const std::string& url, std::string* body, std::atomic<int>* deleted) {
    auto* task = new CountedTask(deleted);
    task->client().PrepareGet(url);
    task->client().response().document.reset(new netbase::StringStream(body));
    return task;
}

// Runs the same exchange twice, moving only the moment of release. In the first pass the task is
// removed from inside its done signal, in the second only after the session has dropped it from
// its pending count. Both must give one signal and one deletion.
TEST(HttpSession, OneDoneSignalThenReleasedBeforeOrAfterTheSessionSawIt) {
    ScriptServer server(Script({{"/k", {Answer(kOk5)}}}));
    ASSERT_NE(server.port(), 0);
    for (bool remove_in_signal : {true, false}) {
        HttpSession session(false);
        std::atomic<int> deleted{0};
        std::string body;
        Watcher watcher;
        HttpTask* task = GetTask(server.Url("/k"), &body, &deleted);
        // Connected before Start, because the answer could otherwise arrive before anybody
        // listens.
        task->SignalDone.connect(&watcher, &Watcher::OnDone);
        // Released from its own done signal: before the session's handler ran.
        if (remove_in_signal) watcher.on_done = [&](HttpTask* t) { EXPECT_TRUE(session.Remove(t)); };
        ASSERT_TRUE(session.Start(task));
        ASSERT_TRUE(watcher.WaitFor(1));
        EXPECT_EQ(watcher.last_error, 0);
        EXPECT_TRUE(watcher.last_done);
        if (!remove_in_signal) {
            // The done signal alone does not show that the session has finished with the task; a
            // pending count of 0 does. Only then is the Remove below a release after the fact. The
            // body is compared here while the task still exists.
            ASSERT_TRUE(WaitUntil([&] { return session.pending_count() == 0; }));
            EXPECT_EQ(body, "hello");
            EXPECT_TRUE(session.Remove(task));
        }
        // Remove may return before the task is gone, so the deletion is polled for. It also has to
        // happen before the counter and the body string leave scope.
        ASSERT_TRUE(WaitUntil([&] { return deleted == 1; }));
        std::this_thread::sleep_for(100ms);  // a closing connection reports nothing more
        EXPECT_EQ(watcher.Count(), 1);
    }
}

TEST(HttpSession, AnUnfinishedTaskRemovedOnTheSessionThread) {
    // The headers are sent at once and the body is held back by 500, which leaves the task half
    // answered while the other one completes.
    const std::string late = Answer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 1, 0}, {"hello", 1, 500}});
    ScriptServer server(Script({{"/late", {late}}, {"/k", {Answer(kOk5)}}}));
    ASSERT_NE(server.port(), 0);
    HttpSession session(false);
    std::atomic<int> deleted{0};
    std::string slow_body, fast_body;
    Watcher slow_watcher, fast_watcher;
    HttpTask* slow = GetTask(server.Url("/late"), &slow_body, &deleted);
    slow->SignalDone.connect(&slow_watcher, &Watcher::OnDone);
    ASSERT_TRUE(session.Start(slow));
    // Once the server has logged the request, the slow task is really under way and not merely
    // queued when it gets cancelled.
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    // The fast task's done signal cancels the slow one, on the session's thread.
    HttpTask* fast = GetTask(server.Url("/k"), &fast_body, &deleted);
    fast->SignalDone.connect(&fast_watcher, &Watcher::OnDone);
    // Runs on the session's thread while that thread is still delivering the fast task's signal.
    // It removes a different, unfinished task first and then the very task that is signalling.
    fast_watcher.on_done = [&](HttpTask* t) {
        EXPECT_TRUE(session.Remove(slow));
        EXPECT_TRUE(session.Remove(t));
    };
    ASSERT_TRUE(session.Start(fast));
    ASSERT_TRUE(fast_watcher.WaitFor(1));
    // Both tasks share one counter, so 2 means that the cancelled task and the finished one were
    // each deleted.
    ASSERT_TRUE(WaitUntil([&] { return deleted == 2; }));
    // Outlasts the 500 of the late body, so a signal caused by its arrival would be counted by the
    // check that follows.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(slow_watcher.Count(), 0);
    EXPECT_EQ(session.pending_count(), 0u);
}

// The first pass aborts, sits out the late body and then removes; the second removes straight away
// and waits afterwards. Neither may produce a done signal.
TEST(HttpSession, AbortOrRemoveBeforeALateAnswerSilencesTheTask) {
    const std::string late = Answer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 1, 0}, {"hello", 1, 800}});
    ScriptServer server(Script({{"/late", {late}}}));
    ASSERT_NE(server.port(), 0);
    for (bool abort_first : {true, false}) {
        HttpSession session(false);
        std::atomic<int> deleted{0};
        std::string body;
        Watcher watcher;
        HttpTask* task = GetTask(server.Url("/late"), &body, &deleted);
        task->SignalDone.connect(&watcher, &Watcher::OnDone);
        ASSERT_TRUE(session.Start(task));
        ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() >= 1; }));
        if (abort_first) {
            // Abort silences the task but does not release it: the test goes on reading it and
            // must still call Remove to have it deleted.
            EXPECT_TRUE(session.Abort(task));
            EXPECT_TRUE(task->aborted());
            std::this_thread::sleep_for(1000ms);
        }
        EXPECT_TRUE(session.Remove(task));
        ASSERT_TRUE(WaitUntil([&] { return deleted == 1; }));
        EXPECT_EQ(session.pending_count(), 0u);
        // The abort pass has already waited 1000 ms, past the 800 of the late body, and needs only
        // a short margin. The remove pass has not waited yet, so it takes the full 1000 ms here.
        std::this_thread::sleep_for(abort_first ? 100ms : 1000ms);
        EXPECT_EQ(watcher.Count(), 0);
    }
}

TEST(HttpSession, ADiscardedTaskIsSilencedAndDeletedWithoutWaiting) {
    const std::string late = Answer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 1, 0}, {"hello", 1, 500}});
    ScriptServer server(Script({{"/late", {late}}}));
    ASSERT_NE(server.port(), 0);
    HttpSession session(false);
    EXPECT_FALSE(session.Discard(nullptr));
    std::atomic<int> deleted{0};
    std::string body;
    Watcher watcher;
    HttpTask* task = GetTask(server.Url("/late"), &body, &deleted);
    task->SignalDone.connect(&watcher, &Watcher::OnDone);
    ASSERT_TRUE(session.Start(task));
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));
    // Discard takes the place of Abort and Remove together: no other release call follows, yet the
    // task must be deleted and stay silent.
    EXPECT_TRUE(session.Discard(task));
    ASSERT_TRUE(WaitUntil([&] { return deleted == 1; }));
    EXPECT_EQ(session.pending_count(), 0u);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(watcher.Count(), 0);
}

TEST(HttpSession, NullTasksAndAThreadlessSessionAreRefused) {
    HttpSession session(false);
    std::atomic<int> deleted{0};
    // This task lives on the stack, so each call below has to refuse it; a session that accepted
    // it for removal would end up deleting memory that was never allocated with new.
    CountedTask task(&deleted);
    EXPECT_FALSE(session.Start(nullptr));
    EXPECT_FALSE(session.Remove(&task));  // nothing started yet: no thread
    EXPECT_FALSE(session.Abort(&task));
    EXPECT_FALSE(session.Remove(nullptr));
}

TEST(HttpSession, ASessionThatDeletesItsTasksLeavesNoneBehind) {
    const std::string never = Answer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 1, 0}, {"hello", 1, 5000}});
    ScriptServer server(Script({{"/k", {Answer(kOk5)}}, {"/never", {never}}}));
    ASSERT_NE(server.port(), 0);
    // The counter and the body strings are declared outside the block because the session's
    // destructor still deletes a task that refers to them.
    std::atomic<int> deleted{0};
    std::string body1, body2, body3;
    {
        // With true the session deletes its tasks by itself once they are done, so Remove is never
        // called in this test.
        HttpSession session(true);
        Watcher watcher;
        for (auto* body : {&body1, &body2}) {
            HttpTask* task = GetTask(server.Url("/k"), body, &deleted);
            task->SignalDone.connect(&watcher, &Watcher::OnDone);
            ASSERT_TRUE(session.Start(task));
        }
        ASSERT_TRUE(watcher.WaitFor(2));
        ASSERT_TRUE(WaitUntil([&] { return deleted == 2; }));
        // One still running when the session goes.
        ASSERT_TRUE(session.Start(GetTask(server.Url("/never"), &body3, &deleted)));
        // A count of 1 shows that the two finished tasks are no longer held and that the one with
        // the slow body is what the destructor will meet.
        ASSERT_TRUE(WaitUntil([&] { return session.pending_count() == 1; }));
    }
    // Checked without polling: the destructor must have deleted the running task before it
    // returns, making 2 + 1 = 3.
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(body1, "hello");
}

TEST(HttpSession, TheProcessWideSessionComesAndGoes) {
    HttpSession* first = GetHttpSession();
    EXPECT_EQ(GetHttpSession(), first);
    ScriptServer server(Script({{"/k", {Answer(kOk5)}}}));
    std::atomic<int> deleted{0};
    std::string body;
    Watcher watcher;
    HttpTask* task = GetTask(server.Url("/k"), &body, &deleted);
    task->SignalDone.connect(&watcher, &Watcher::OnDone);
    ASSERT_TRUE(first->Start(task));
    ASSERT_TRUE(watcher.WaitFor(1));
    EXPECT_TRUE(first->Remove(task));
    ReleaseHttpSession();  // the thread stops; the posted deletion still happens
    // No wait here either, so the release may return only after the deletion has run. The pointer
    // in first must not be used from here on.
    EXPECT_EQ(deleted, 1);
}

// One scripted answer and its outcome. The stored flag decides both what the task must report and
// which text the target must hold afterwards.
struct DownloadCase {
    const char* what;
    std::string answer;
    bool stored;
};

TEST(HttpDownloadFile, OnlyACompleteGoodAnswerReplacesTheFile) {
    const std::vector<DownloadCase> cases = {
        {"200", Answer("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nnew text"), true},
        {"404", Answer("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"), false},
        {"dropped mid-body", Answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true), false},
    };
    const std::string dir = TempDir("download_file");
    for (const auto& c : cases) {
        ScriptServer server(Script({{"/f", {c.answer}}}));
        ASSERT_NE(server.port(), 0);
        const std::string target = dir + "/song.lrc";
        // Written anew for each case, since the successful one leaves "new text" behind and the
        // failing ones must be seen to keep the old content.
        WriteFileBytes(target, "old text");
        HttpSession session(false);
        Watcher watcher;
        auto* task = new HttpDownloadFile("orvo-test/1.0");
        ASSERT_TRUE(task->Open(server.Url("/f"), target)) << c.what;
        task->SignalDone.connect(&watcher, &Watcher::OnDone);
        ASSERT_TRUE(session.Start(task));
        ASSERT_TRUE(watcher.WaitFor(1)) << c.what;
        EXPECT_EQ(task->stored(), c.stored) << c.what;
        // Read right after the done signal, so the replacement has to be complete before the task
        // signals. In the dropped case 100 bytes were promised and 7 came, and the file must still
        // say "old text".
        EXPECT_EQ(ReadFileBytes(target), c.stored ? "new text" : "old text") << c.what;
        EXPECT_TRUE(session.Remove(task));
        ASSERT_TRUE(WaitUntil([&] { return session.pending_count() == 0; }));
    }
    // Nothing but the target is left behind.
    size_t files = 0;
    // Each regular file adds 1, so a partial download left beside the target would raise the sum
    // to 2.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// Open must fail on the target path alone. The task is never started, so nothing is fetched from
// the address given.
TEST(HttpDownloadFile, AFolderThatDoesNotExistOpensNothing) {
    HttpDownloadFile task("orvo-test/1.0");
    EXPECT_FALSE(task.Open("http://127.0.0.1:1/f", TempDir("download_missing") + "/no/such/x.lrc"));
}

}  // namespace

namespace {

// Hostile answers end every task with its done signal and an error, each
// within its bound, and legal odd ones without; the session's idle time-out
// and deadline are lowered for the stalls.
TEST(HttpSession, EveryFaultEndsTheTaskWithinItsBound) {
    ScriptServer server("{}", "faults.py");
    ASSERT_NE(server.port(), 0);
    struct {
        const char* path;
        int error;
        std::chrono::milliseconds bound;
    } cases[] = {
        {"/endless-headers", netbase::HE_OVERFLOW, 10s},
        {"/silence", netbase::HE_TIMEOUT, 5s},
        {"/stall", netbase::HE_TIMEOUT, 5s},
        {"/drip?ms=50", netbase::HE_TIMEOUT, 5s},
        {"/huge-length", netbase::HE_PROTOCOL, 5s},
        {"/negative-length", netbase::HE_PROTOCOL, 5s},
        {"/cr-location", netbase::HE_PROTOCOL, 5s},
        // A trickle that keeps the idle time-out away meets the deadline.
        {"/drip?ms=100&chunk=1100&size=10000000", netbase::HE_TIMEOUT, 5s},
        // Legal answers that must not fail, nor hold the task.
        {"/redirect?body=chunked", netbase::HE_NONE, 5s},
        {"/redirect?body=close", netbase::HE_NONE, 5s},
        {"/redirect?body=drip", netbase::HE_NONE, 5s},
        {"/relative", netbase::HE_NONE, 5s},
        {"/chunk-ext", netbase::HE_NONE, 5s},
    };
    HttpSession session(true);
    // The defaults are checked before they are lowered for the cases.
    EXPECT_EQ(session.idle_timeout(), 30000);
    EXPECT_EQ(session.deadline(), 60000);
    session.set_idle_timeout(800);
    // With chunks every 100 ms the 800 ms idle limit is not reached, so it is this 1500 ms
    // deadline that ends the trickle, well inside its 5 s bound.
    session.set_deadline(1500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new watcher for each case starts again with count 0 and error -1, so no result carries
        // over from the case before.
        Watcher watcher;
        auto* task = new HttpTask("orvo-test/1.0");
        task->client().PrepareGet(server.Url(c.path));
        task->client().response().document.reset(new netbase::MemoryStream);
        task->SignalDone.connect(&watcher, &Watcher::OnDone);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(session.Start(task));
        ASSERT_TRUE(watcher.WaitFor(1, c.bound));
        EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound);
        // Taken from the watcher's copy and not from the task, which this session may already have
        // deleted.
        EXPECT_EQ(watcher.last_error, c.error);
        EXPECT_TRUE(WaitUntil([&] { return session.pending_count() == 0; }));
    }
}

}  // namespace
