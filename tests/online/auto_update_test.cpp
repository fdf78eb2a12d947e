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
#include "tests/support/fake_server_process.h"
#include "tests/support/test_support.h"

namespace {

class OwnerQueue {
public:
    void Post(std::function<void()> work) {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(work));
        changed_.notify_all();
    }
    bool RunUntil(const bool& done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> hold(lock_);
                if (!changed_.wait_until(hold, deadline, [this] { return !queue_.empty(); })) return false;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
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

constexpr uint64_t kNow = 1700000000;

TEST(AutoUpdate, ANewerVersionIsDownloadedAndRecorded) {
    const std::string served = orvo_test::TempDir("auto_update_served");
    const std::string folder = orvo_test::TempDir("auto_update_install");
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
    char digest[65] = {};
    ASSERT_EQ(std::fscanf(pipe, "%64s", digest), 1);
    pclose(pipe);
    orvo_test::WriteFileBytes(served + "/update/1.45/update.ini",
                              "[update]\nversion=1.46\nfile=" + base + "/pkg.mar\nsize=300000\nsha256=" + digest + "\n");

    OwnerQueue owner;
    bool done = false;
    orvo::AutoUpdate update(
        folder, orvo::UpdateDescriptionUrl(base), [&owner](std::function<void()> w) { owner.Post(std::move(w)); },
        [] { return kNow; }, [&done] { done = true; });
    update.Check();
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
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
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
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // ~AutoUpdate cancels here; it must not wait for the request's time-out.
    }
    EXPECT_FALSE(owner.RunUntil(done, 1));
    EXPECT_FALSE(done);
    // The check never completed: nothing was recorded.
    EXPECT_EQ(platform::GetPrivateProfileString("UPDATE", "Last", "", folder + "/orvo.ini"), "");
    ::close(silent);
}

}  // namespace
