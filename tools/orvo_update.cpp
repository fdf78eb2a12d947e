// orvo-update: runs the player's update steps against an install folder.
//
//   orvo-update [--folder DIR] [--service update=URL] [--now SECONDS] [--timeout S]
//               should-check|check|pending
//
// DIR is the install folder (default: this program's folder), URL the update
// server ("http://HOST:PORT"), SECONDS the time every decision and record
// uses (default: now), S how long a check with its download may take.
//
//   should-check  "should-check yes|no last=N"
//   check         "check STATUS VERSION FILE" ("-" for none), then
//                 "download PATH BYTES" or "download failed" when one ran,
//                 then "stored Last=N Download=V" (empty when absent)
//   pending       "question" when the user is asked (ORVO_MSGBOX_ANSWER
//                 answers), then "start ARG..." and "exit 0" (the process
//                 ends), "show PATH" or "declined"; or "no update"
//
// Exit codes: 0 done, 2 bad arguments, 3 the check did not end in time.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "online/auto_update.h"
#include "online/service_addresses.h"
#include "platform/msgbox/message_box.h"
#include "platform/private_profile.h"
#include "platform/shell/special_folders.h"
#include "platform/shell/spawn.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-update [--folder DIR] [--service update=URL] [--now SECONDS] [--timeout S] "
                 "should-check|check|pending\n");
    return 2;
}

std::string Shown(const std::wstring& text) { return text.empty() ? "-" : netbase::WideToUtf8(text); }

// The tool's own thread of closures, standing in for the UI thread.
class OwnerQueue {
public:
    void Post(std::function<void()> work) {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(std::move(work));
        changed_.notify_all();
    }
    // Runs posted work until `done` or the time is up; false on time-out.
    bool RunUntil(const bool& done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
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

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
};

int Check(const std::string& folder, const std::string& server, uint64_t now, int timeout) {
    OwnerQueue owner;
    bool done = false;
    orvo::AutoUpdate update(
        folder, orvo::UpdateDescriptionUrl(server), [&owner](std::function<void()> work) { owner.Post(std::move(work)); },
        [now] { return now; }, [&done] { done = true; });
    update.Check();
    if (!owner.RunUntil(done, std::chrono::seconds(timeout))) {
        std::printf("timeout\n");
        return 3;
    }
    const auto& outcome = update.outcome();
    std::printf("check %d %s %s\n", outcome.status, Shown(outcome.version).c_str(), Shown(outcome.file).c_str());
    if (outcome.download_ran) {
        if (outcome.downloaded)
            std::printf("download %s %d\n", netbase::WideToUtf8(outcome.package).c_str(), outcome.size);
        else
            std::printf("download failed\n");
    }
    const std::string ini = folder + "/orvo.ini";
    std::printf("stored Last=%s Download=%s\n", platform::GetPrivateProfileString("UPDATE", "Last", "", ini).c_str(),
                platform::GetPrivateProfileString("UPDATE", "Download", "", ini).c_str());
    return 0;
}

int Pending(const std::string& folder) {
    bool asked = false;
    bool acted = false;
    orvo::PendingUpdateHost host;
    host.program = folder + "/orvo";
    host.ask = [&asked](const std::wstring& text, const std::wstring& caption) {
        asked = true;
        std::printf("question\n");
        std::fflush(stdout);
        return platform::MessageBox(nullptr, text.c_str(), caption.c_str(),
                                    platform::MB_YESNO | platform::MB_ICONINFORMATION) == platform::IDYES;
    };
    host.start = [&acted](const std::vector<std::string>& argv) {
        if (!platform::SpawnDetached(argv)) return false;
        acted = true;
        std::printf("start");
        for (const auto& arg : argv) std::printf(" %s", arg.c_str());
        std::printf("\n");
        return true;
    };
    host.show = [&acted](const std::string& path) {
        acted = true;
        std::printf("show %s\n", path.c_str());
    };
    host.exit = [] {
        std::printf("exit 0\n");
        std::fflush(stdout);
        _exit(0);
    };
    orvo::RunPendingUpdate(folder, host);
    if (!asked)
        std::printf("no update\n");
    else if (!acted)
        std::printf("declined\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = platform::ModuleFolder();
    std::string service;
    uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    int timeout = 60;
    std::string command;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--service" && i + 1 < argc) {
            service = argv[++i];
            if (service.rfind(std::string(orvo::online::kUpdateServer) + "=", 0) != 0 ||
                !orvo::online::OverrideServiceAddress(service))
                return Usage();
        } else if (arg == "--now" && i + 1 < argc) {
            char* end = nullptr;
            now = std::strtoull(argv[++i], &end, 10);
            if (!end || *end) return Usage();
        } else if (arg == "--timeout" && i + 1 < argc) {
            timeout = std::atoi(argv[++i]);
            if (timeout <= 0) return Usage();
        } else if (command.empty() && arg[0] != '-') {
            command = arg;
        } else {
            return Usage();
        }
    }
    const std::string server = service.empty()
                                   ? orvo::online::ServiceAddress(orvo::online::kUpdateServer, folder + "/orvo.ini")
                                   : orvo::online::ServiceAddress(orvo::online::kUpdateServer);
    if (command == "should-check") {
        const bool due = orvo::ShouldCheckUpdate(folder, now);
        std::printf("should-check %s last=%s\n", due ? "yes" : "no",
                    platform::GetPrivateProfileString("UPDATE", "Last", "0", folder + "/orvo.ini").c_str());
        return 0;
    }
    if (command == "check") return Check(folder, server, now, timeout);
    if (command == "pending") return Pending(folder);
    return Usage();
}
