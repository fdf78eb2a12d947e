// The update worker in the process, against the fake update server on
// 127.0.0.1: a download that completes, and an AutoUpdate that goes away
// while its request still waits for a silent server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "online/auto_update.h"
#include "platform/private_profile.h"
#include "tests/base/script_server.h"
#include "tests/support/fake_server_process.h"
#include "tests/support/test_support.h"

namespace {

// Stands in for the owner's event loop. The update posts its work here from whatever thread it is
// on, and the test thread runs that work inside RunUntil, one item at a time and in the order
// posted.
class OwnerQueue {
public:
    void Post(std::function<void()> work) {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(work));
        changed_.notify_all();
    }
    // Runs posted work until done turns true, or returns false once the queue is still empty at
    // the deadline. The flag is read without the lock and looked at again only after an item has
    // run, so it should be set by work that runs in this loop. The deadline limits the wait for
    // work, not the time an item takes.
    bool RunUntil(const bool& done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> hold(lock_);
                // The predicate covers both work posted before the wait began and spurious
                // wake-ups.
                if (!changed_.wait_until(hold, deadline, [this] { return !queue_.empty(); })) return false;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // The lock is released before the call, so the work may itself call Post without a
            // deadlock.
            work();
        }
        return true;
    }
    size_t waiting() {
        std::lock_guard<std::mutex> hold(lock_);
        return queue_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
};

// A fixed clock, so that the time written to the ini file can be compared exactly.
constexpr uint64_t kNow = 1700000000;

TEST(AutoUpdate, ANewerVersionIsDownloadedAndRecorded) {
    const std::string served = orvo_test::TempDir("auto_update_served");
    const std::string folder = orvo_test::TempDir("auto_update_install");
    // The length must agree with the size=300000 in the description written below.
    const std::string package(300000, 'p');
    orvo_test::WriteFileBytes(served + "/pkg.mar", package);
    orvo_test::FakeServerProcess server("update.py", {served});
    ASSERT_GT(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    ::mkdir((served + "/update").c_str(), 0755);
    ::mkdir((served + "/update/1.45").c_str(), 0755);
    // sha256 of 300000 'p' bytes, worked out by the test's own tool below.
    const std::string digest_command = "sha256sum " + served + "/pkg.mar";
    FILE* pipe = popen(digest_command.c_str(), "r");
    // Room for the 64 hex digits of a SHA-256 and the terminating NUL; the %64s width stops the
    // read before the file name that sha256sum prints next.
    char digest[65] = {};
    ASSERT_EQ(std::fscanf(pipe, "%64s", digest), 1);
    pclose(pipe);
    orvo_test::WriteFileBytes(served + "/update/1.45/update.ini",
                              "[update]\nversion=1.46\nfile=" + base + "/pkg.mar\nsize=300000\nsha256=" + digest + "\n");

    // The queue and the flag are declared before the update because its callbacks hold references
    // to them, and locals are destroyed in reverse order.
    OwnerQueue owner;
    bool done = false;
    orvo::AutoUpdate update(
        folder, orvo::UpdateDescriptionUrl(base), [&owner](std::function<void()> w) { owner.Post(std::move(w)); },
        [] { return kNow; }, [&done] { done = true; });
    update.Check();
    // Nothing completes unless this thread runs the posted work, so the outcome and the files are
    // read only after this returns.
    ASSERT_TRUE(owner.RunUntil(done, 60));
    EXPECT_EQ(update.outcome().status, 200);
    EXPECT_EQ(update.outcome().version, L"1.46");
    EXPECT_TRUE(update.outcome().downloaded);
    EXPECT_EQ(orvo_test::ReadFileBytes(folder + "/update/update.mar"), package);
    const std::string ini = folder + "/orvo.ini";
    EXPECT_EQ(platform::GetPrivateProfileString("UPDATE", "Download", "", ini), "1");
    EXPECT_EQ(platform::GetPrivateProfileString("UPDATE", "Last", "", ini), std::to_string(kNow));
    EXPECT_EQ(platform::GetPrivateProfileString("UPDATE", "Sha256", "", ini), digest);
}

TEST(AutoUpdate, GoingAwayCancelsARequestThatStillWaits) {
    // A server that takes the connection and never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The port in addr is still zero, so the system picks a free one, and getsockname reads it
    // back for the URL.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
    // The kernel completes connections into the backlog without an accept call, so the client
    // connects and then waits for an answer.
    ASSERT_EQ(::listen(silent, 8), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string folder = orvo_test::TempDir("auto_update_cancel");

    OwnerQueue owner;
    bool done = false;
    {
        orvo::AutoUpdate update(
            folder, orvo::UpdateDescriptionUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))),
            [&owner](std::function<void()> w) { owner.Post(std::move(w)); }, [] { return kNow; },
            [&done] { done = true; });
        update.Check();
        // A second check while one waits is ignored.
        update.Check();
        // Gives the worker time to connect and send, so that the destructor meets a request in
        // progress and not one yet to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // ~AutoUpdate cancels here; it must not wait for the request's time-out.
    }
    // Runs whatever was posted before or during the destruction. Such late work must cope with the
    // update being gone and must not report completion.
    EXPECT_FALSE(owner.RunUntil(done, 1));
    EXPECT_FALSE(done);
    // The check never completed: nothing was recorded.
    EXPECT_EQ(platform::GetPrivateProfileString("UPDATE", "Last", "", folder + "/orvo.ini"), "");
    ::close(silent);
}

// The update worker against the hostile server of tests/fake: a check or a
// download that meets a fault ends, within its bound, as a failure that
// installs nothing.
struct HostileUpdate {
    // Starts the server with a config that says how it answers. One object serves one case: Run
    // fills in folder, outcome and took, which the test reads afterwards.
    explicit HostileUpdate(const std::string& config) : server(config, "faults.py") {}
    // Runs a check (and the download it leads to) until the worker is let
    // go; false when that took longer than `seconds`.
    bool Run(const orvo::UpdateTimeouts* timeouts, int seconds) {
        // The folder is kept in a member because Ini and the tests look into it after the update
        // is gone.
        folder = orvo_test::TempDir("hostile_update");
        bool done = false;
        orvo::AutoUpdate update(
            folder, orvo::UpdateDescriptionUrl("http://127.0.0.1:" + std::to_string(server.port())),
            [this](std::function<void()> w) { owner.Post(std::move(w)); }, [] { return kNow; },
            [&done] { done = true; });
        // Set before Check so that the limits hold from the first request on; a null pointer
        // leaves the defaults in force.
        if (timeouts) update.set_timeouts(*timeouts);
        const auto start = std::chrono::steady_clock::now();
        update.Check();
        const bool ended = owner.RunUntil(done, seconds);
        took = std::chrono::steady_clock::now() - start;
        // Copied out here since the update is destroyed on return. It is filled in even when the
        // wait ran out, so check the return value first.
        outcome = update.outcome();
        return ended;
    }
    // Looks for an exact match in the server's request log. The query string counts as part of the
    // path, as in "/drip?ms=50".
    bool Asked(const std::string& path) {
        for (const std::string& line : server.Requests())
            if (orvo_test::ScriptServer::Field(line, "path") == path) return true;
        return false;
    }
    std::string Ini(const char* key) {
        return platform::GetPrivateProfileString("UPDATE", key, "", folder + "/orvo.ini");
    }
    orvo_test::ScriptServer server;
    OwnerQueue owner;
    std::string folder;
    orvo::AutoUpdate::Outcome outcome;
    std::chrono::steady_clock::duration took{};
};

// Has to equal the path the update asks for its description, or the configured answers would not
// apply to the check.
const char kDescriptionPath[] = "/update/1.45/update.ini";
const char kDigest[] = "0000000000000000000000000000000000000000000000000000000000000000";

// The {port} mark stays as literal text, because the config is handed over before the server's
// port can be read. The size is a string so that a case can give any number it likes.
std::string Description(const std::string& version, const std::string& file, const std::string& size) {
    return "[update]\nversion=" + version + "\nfile=http://127.0.0.1:{port}" + file + "\nsize=" + size +
           "\nsha256=" + kDigest + "\n";
}

// Wraps a description as JSON that serves it at the description path. Only newlines are escaped,
// so the text must hold no quotes or backslashes.
std::string DescribedAs(const std::string& description) {
    std::string json;
    for (char c : description) json += c == '\n' ? std::string("\\n") : std::string(1, c);
    return std::string(R"({"files": {")") + kDescriptionPath + R"(": ")" + json + R"("}})";
}

TEST(AutoUpdate, HostileAnswersEndAsFailuresWithinTheirBound) {
    // The first six cases must end before a package is requested, through the description's
    // delivery, size or version. The last three pass that stage and fail during the download. The
    // size 1073741825 is 1024 * 1024 * 1024 + 1, a single byte over the limit.
    struct {
        const char* name;
        std::string config;
        bool download_ran;
        const char* package;  // asked for, or ""
        int bound_s;
    } cases[] = {
        {"endless description headers", std::string(R"({"alias": {")") + kDescriptionPath + R"(": "/endless-headers"}})",
         false, "", 10},
        {"dripping description", std::string(R"({"alias": {")") + kDescriptionPath + R"(": "/drip?ms=50"}})", false,
         "", 10},
        {"trickling description",
         std::string(R"({"alias": {")") + kDescriptionPath + R"(": "/drip?ms=100&chunk=1100&size=10000000"}})", false,
         "", 10},
        {"a package of 999999999999999999 bytes", DescribedAs(Description("1.46", "/pkg", "999999999999999999")),
         false, "", 10},
        {"a package over 1 GB", DescribedAs(Description("1.46", "/pkg", "1073741825")), false, "", 10},
        {"version nan", DescribedAs(Description("nan", "/pkg", "1000")), false, "", 10},
        {"stalled package", DescribedAs(Description("1.46", "/stall", "1000000")), true, "/stall", 10},
        {"dripping package", DescribedAs(Description("1.46", "/drip?ms=50", "1000000")), true, "/drip?ms=50", 10},
        {"endless package", DescribedAs(Description("1.46", "/endless-body", "5000")), true, "/endless-body", 10},
    };
    // Short limits keep the cases quick: both lie well below the 10 seconds each case is allowed.
    orvo::UpdateTimeouts lowered;
    lowered.idle_ms = 800;
    lowered.description_ms = 2500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostileUpdate update(c.config);
        ASSERT_NE(update.server.port(), 0);
        // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace above
        // names the one that failed.
        ASSERT_TRUE(update.Run(&lowered, c.bound_s));
        EXPECT_LT(update.took, std::chrono::seconds(c.bound_s));
        // A failed check still counts as done, whether or not a download followed.
        EXPECT_TRUE(update.outcome.checked);
        EXPECT_EQ(update.outcome.download_ran, c.download_ran);
        EXPECT_FALSE(update.outcome.downloaded);
        EXPECT_EQ(update.Asked(c.package), *c.package != 0);
        if (!*c.package) {
            // Three of these descriptions name /pkg, and they must be turned down without fetching
            // it.
            EXPECT_FALSE(update.Asked("/pkg"));
        }
        struct stat st{};
        EXPECT_NE(::stat((update.folder + "/update/update.mar").c_str(), &st), 0);
        // The partial file must be gone too, not just the finished one.
        EXPECT_NE(::stat((update.folder + "/update/update.mar.part").c_str(), &st), 0);
        EXPECT_EQ(update.Ini("Download"), "");
    }
}

// The one case that waits for the real thing: a description that never
// comes ends after the base library's 30 seconds, not the package's half
// hour, and counts as a check.
TEST(AutoUpdate, ASilentDescriptionEndsAfterThirtySeconds) {
    HostileUpdate update(std::string(R"({"alias": {")") + kDescriptionPath + R"(": "/silence"}})");
    ASSERT_NE(update.server.port(), 0);
    // No lowered limits here, so the real default runs. The 90 seconds only stop a hang; the range
    // below is the actual test, with one second of slack under the 30.
    ASSERT_TRUE(update.Run(nullptr, 90));
    EXPECT_GE(update.took, std::chrono::seconds(29));
    EXPECT_LT(update.took, std::chrono::seconds(60));
    EXPECT_TRUE(update.outcome.checked);
    EXPECT_NE(update.outcome.status, 200);
    EXPECT_FALSE(update.outcome.download_ran);
    // The time is recorded although the check failed, unlike the cancelled check above, which
    // leaves this key empty.
    EXPECT_EQ(update.Ini("Last"), std::to_string(kNow));
}

}  // namespace
