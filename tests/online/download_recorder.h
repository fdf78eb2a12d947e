// What the download tests share: the fake song server's body and a
// recorder of everything a download manager reports.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "online/file_downloader.h"

namespace orvo_test {

// The fake server's body: byte i is byte i % 4 of the big-endian i / 4.
inline std::string Pattern(size_t start, size_t end) {
    std::string out;
    for (size_t i = start; i < end; ++i) out += static_cast<char>((i / 4) >> (8 * (3 - i % 4)) & 0xff);
    return out;
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

struct Report {
    std::string kind;  // "state", "size", "percent"
    std::string url;
    double value;
};

// Everything the manager reports, from whichever thread.
class Recorder : public sigslot::has_slots {
public:
    explicit Recorder(orvo::FileDownloader* manager) {
        manager->SignalDownloadState.connect(this, &Recorder::OnState);
        manager->SignalDownloadSize.connect(this, &Recorder::OnSize);
        manager->SignalDownloadPercent.connect(this, &Recorder::OnPercent);
    }
    void OnState(std::string url, int state) { Add({"state", url, static_cast<double>(state)}); }
    void OnSize(std::string url, int64_t size) { Add({"size", url, static_cast<double>(size)}); }
    void OnPercent(std::string url, float percent) { Add({"percent", url, percent}); }

    // The values of one kind for one URL, in order.
    std::vector<double> Values(const std::string& kind, const std::string& url) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<double> out;
        for (const Report& r : reports_)
            if (r.kind == kind && r.url == url) out.push_back(r.value);
        return out;
    }
    int LastState(const std::string& url) {
        const auto states = Values("state", url);
        return states.empty() ? -1 : static_cast<int>(states.back());
    }
    // Waits until `url` reports `state` (or 20 s pass).
    bool WaitState(const std::string& url, int state) {
        return WaitFor([&] { return HasState(url, state); });
    }
    // Waits until `url` reports `state` after its first `skip` state reports.
    bool WaitStateAfter(const std::string& url, int state, size_t skip) {
        return WaitFor([&] {
            size_t seen = 0;
            for (const Report& r : reports_) {
                if (r.kind != "state" || r.url != url) continue;
                if (seen++ >= skip && r.value == state) return true;
            }
            return false;
        });
    }
    // Ticks manager until `url` reports `state` (or 20 s pass): for downloads
    // that wait for a free slot, which only a tick hands out.
    bool TickUntilState(orvo::FileDownloader* manager, const std::string& url, int state) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            manager->Tick(1.0f);
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return HasState(url, state); }))
                return true;
        }
        return false;
    }
    bool WaitPercent(const std::string& url, double at_least) {
        return WaitFor([&] {
            for (const Report& r : reports_)
                if (r.kind == "percent" && r.url == url && r.value >= at_least) return true;
            return false;
        });
    }

private:
    // Under mutex_.
    bool HasState(const std::string& url, int state) const {
        for (const Report& r : reports_)
            if (r.kind == "state" && r.url == url && r.value == state) return true;
        return false;
    }
    void Add(Report report) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(std::move(report));
        changed_.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), done);
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

}  // namespace orvo_test
