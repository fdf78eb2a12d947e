// orvo-dl: downloads songs through the program's download manager, as the
// song list does, and prints what the manager (and, with --data, the
// download list) reports, tab-separated:
//
//   orvo-dl [--service KEY=VALUE]... --save-dir DIR [--data DIR] [--tick-ms MS]
//           [--stop-at PERCENT] [--resume-after MS] URL TITLE [URL TITLE]...
//
// --service points an entry of the service table elsewhere (script, home,
// cookie-domain). The manager fetches the cookies first; each URL then goes
// to DIR/music/ under the name its TITLE gives (a free one), and the manager
// ticks every MS (default 1000) on a window timer. --stop-at stops each
// download once, at PERCENT; --resume-after resumes a stopped or failed
// download MS later, at most three times per URL. With --data a media
// library in DIR (made when missing) holds 我的最爱 (default.m3u) and 下载管理
// (download.m3u), joined to the manager; each accepted download gets its
// item there, and the lists are saved at the end.
//
// Lines: "state URL N", "size URL BYTES", "percent URL P" (one decimal),
// "refused URL" (no URL, no free name or a known URL), with --data "item INDEX
// state|size|percent VALUE"; last "summary DONE FAILED CANCELLED".
// Exit codes: 0 every URL done, 1 otherwise, 2 bad arguments.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/download_signals.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "online/download_list_link.h"
#include "online/file_downloader.h"
#include "online/service_addresses.h"
#include "online/song_download.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"

namespace {

using namespace orvo;
using Clock = std::chrono::steady_clock;

constexpr int kMaxResumes = 3;
constexpr platform::UINT_PTR kTickTimer = 1;
constexpr platform::UINT_PTR kWatchTimer = 2;
constexpr unsigned kWatchMs = 10;
// Posted to the window by the manager's thread: wParam the job's index.
constexpr platform::UINT kStopJob = platform::WM_APP + 1;

struct Options {
    std::string save_dir;
    std::string data_dir;
    unsigned tick_ms = 1000;
    double stop_at = -1;
    int resume_after = -1;
    std::vector<std::pair<std::string, std::string>> songs;  // url, title
};

struct Job {
    std::string url;
    bool accepted = false;
    bool stop_asked = false;
    int resumes = 0;
    int state = -1;
    bool resume_due = false;
    Clock::time_point resume_at;
};

std::mutex g_print_mutex;

void Print(const char* format, ...) {
    std::lock_guard<std::mutex> lock(g_print_mutex);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

bool ParseArguments(int argc, char** argv, Options* options) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--service" && has_value) {
            if (!orvo::online::OverrideServiceAddress(argv[++i])) return false;
        } else if (arg == "--save-dir" && has_value) {
            options->save_dir = argv[++i];
        } else if (arg == "--data" && has_value) {
            options->data_dir = argv[++i];
        } else if (arg == "--tick-ms" && has_value) {
            options->tick_ms = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--stop-at" && has_value) {
            options->stop_at = std::strtod(argv[++i], nullptr);
        } else if (arg == "--resume-after" && has_value) {
            options->resume_after = std::atoi(argv[++i]);
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            rest.push_back(arg);
        }
    }
    if (options->save_dir.empty() || rest.empty() || rest.size() % 2 != 0 || options->tick_ms < 10) return false;
    for (size_t i = 0; i < rest.size(); i += 2) options->songs.emplace_back(rest[i], rest[i + 1]);
    return true;
}

// The two lists the song list works with, in a library of their own.
class Library {
public:
    bool Open(const std::string& folder) {
        // A data folder not made yet is made, as the program makes its own.
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return false;
        if (FAILED(GetConfig(config_.put())) || FAILED(GetMediaLibrary(library_.put()))) return false;
        config_->SetString(L"run.data", netbase::Utf8ToWide(folder).c_str());
        favourites_ = AddList(kFavouritesListName, L"default.m3u", kUserList);
        downloads_ = AddList(kDownloadListName, L"download.m3u", kDownloadList);
        return favourites_ && downloads_;
    }
    IMediaList* downloads() const { return downloads_.get(); }
    // Null until opened: downloads then go into no list.
    IMediaLibrary* media_library() const { return library_.get(); }
    bool Save() { return library_ && SUCCEEDED(library_->SaveAll(1)); }

private:
    ComPtr<IMediaList> AddList(const wchar_t* name, const wchar_t* file, int type) {
        ComPtr<IMediaList> list;
        if (FAILED(CreateMediaList(list.put()))) return {};
        list->SetName(name);
        list->SetFileName(file);
        list->SetType(type);
        library_->AddList(list.get());
        library_->LoadList(list.get());
        return list;
    }
    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
    ComPtr<IMediaList> favourites_;
    ComPtr<IMediaList> downloads_;
};

class Runner : public platform::WindowImpl, public sigslot::has_slots {
public:
    Runner(const Options& options, FileDownloader* downloader) : options_(options), downloader_(downloader) {}
    ~Runner() override { DestroyWindow(); }

    bool Start() {
        if (!Create(L"orvo.dl", platform::HWND_MESSAGE)) return false;
        downloader_->SignalDownloadState.connect(this, &Runner::OnState);
        downloader_->SignalDownloadSize.connect(this, &Runner::OnSize);
        downloader_->SignalDownloadPercent.connect(this, &Runner::OnPercent);
        DownloadStateSignal.connect(this, &Runner::OnItemState);
        DownloadSizeSignal.connect(this, &Runner::OnItemSize);
        DownloadPercentSignal.connect(this, &Runner::OnItemPercent);
        platform::SetTimer(hwnd(), kWatchTimer, kWatchMs);
        return true;
    }

    int Run() {
        platform::MSG msg{};
        while (platform::GetMessage(&msg)) platform::DispatchMessage(&msg);
        return static_cast<int>(msg.wParam);
    }

    Library library;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override {
        if (msg == platform::WM_TIMER && wparam == kTickTimer) {
            downloader_->Tick(static_cast<float>(options_.tick_ms) / 1000.0f);
            return 0;
        }
        if (msg == platform::WM_TIMER && wparam == kWatchTimer) {
            Watch();
            return 0;
        }
        if (msg == kStopJob) {
            downloader_->Stop(jobs_[wparam].url);
            return 0;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }

private:
    // Once the cookies are in, every song is handed over; then the run ends
    // when nothing waits, runs or is due to resume.
    void Watch() {
        if (!started_) {
            if (downloader_->fetching_cookies()) return;
            started_ = true;
            HandOver();
            platform::SetTimer(hwnd(), kTickTimer, options_.tick_ms);
        }
        bool busy = false;
        bool unsettled = false;
        {
            std::lock_guard<std::mutex> lock(jobs_mutex_);
            for (Job& job : jobs_) {
                // A stop asked for and not yet reported keeps the run going.
                if (job.stop_asked && job.state == kDownloading) busy = true;
                // So does an accepted song whose last state is still on its way
                // from the manager's thread, for a few seconds at most.
                if (job.accepted && (job.state < 0 || job.state == kDownloadWaiting || job.state == kDownloading))
                    unsettled = true;
                if (!job.resume_due) continue;
                if (Clock::now() < job.resume_at) {
                    busy = true;
                    continue;
                }
                job.resume_due = false;
                ++job.resumes;
                resumes_.push_back(job.url);
            }
        }
        for (const std::string& url : resumes_) downloader_->Resume(url);
        if (!resumes_.empty()) busy = true;
        resumes_.clear();
        if (busy || downloader_->waiting_count() != 0 || downloader_->running_count() != 0) {
            idle_since_.reset();
            return;
        }
        if (!idle_since_) idle_since_ = Clock::now();
        if (unsettled && Clock::now() - *idle_since_ < kSettleTime) return;
        Finish();
    }

    void HandOver() {
        {
            // Every job is known before the manager can report on any.
            std::lock_guard<std::mutex> lock(jobs_mutex_);
            for (const auto& song : options_.songs) {
                Job job;
                job.url = song.first;
                jobs_.push_back(job);
            }
        }
        for (size_t i = 0; i < options_.songs.size(); ++i) {
            const auto& [url, title] = options_.songs[i];
            ComPtr<IMedia> song;
            if (SUCCEEDED(CreateMedia(song.put()))) {
                song->SetProperty(L"url", netbase::Utf8ToWide(url).c_str());
                song->SetProperty(L"title", netbase::Utf8ToWide(title).c_str());
            }
            const bool accepted = StartSongDownload(downloader_, netbase::Utf8ToWide(options_.save_dir), song.get(),
                                                    library.media_library())
                                      .accepted;
            {
                std::lock_guard<std::mutex> lock(jobs_mutex_);
                jobs_[i].accepted = accepted;
            }
            if (!accepted) Print("refused\t%s\n", url.c_str());
        }
    }

    // Called with the jobs' lock held, on the manager's thread.
    void ScheduleResume(Job& job) {
        if (options_.resume_after < 0 || job.resumes >= kMaxResumes || job.resume_due) return;
        job.resume_due = true;
        job.resume_at = Clock::now() + std::chrono::milliseconds(options_.resume_after);
    }

    void Finish() {
        platform::KillTimer(hwnd(), kTickTimer);
        platform::KillTimer(hwnd(), kWatchTimer);
        int done = 0, failed = 0, cancelled = 0;
        {
            std::lock_guard<std::mutex> lock(jobs_mutex_);
            for (const Job& job : jobs_) {
                done += job.state == kDownloadDone;
                failed += job.state == kDownloadFailed || !job.accepted;
                cancelled += job.state == kDownloadCancelled;
            }
            all_done_ = done == static_cast<int>(jobs_.size());
        }
        Print("summary\t%d\t%d\t%d\n", done, failed, cancelled);
        platform::PostQuitMessage(all_done_ ? 0 : 1);
    }

    // The job of a URL; size() when it is none of ours (the cookie request).
    size_t IndexOf(const std::string& url) {
        for (size_t i = 0; i < jobs_.size(); ++i)
            if (jobs_[i].url == url) return i;
        return jobs_.size();
    }

    void OnState(std::string url, int state) {
        Print("state\t%s\t%d\n", url.c_str(), state);
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        const size_t index = IndexOf(url);
        if (index == jobs_.size()) return;
        jobs_[index].state = state;
        if (state == kDownloadStopped || state == kDownloadFailed) ScheduleResume(jobs_[index]);
    }

    void OnSize(std::string url, int64_t size) {
        Print("size\t%s\t%lld\n", url.c_str(), static_cast<long long>(size));
    }

    void OnPercent(std::string url, float percent) {
        Print("percent\t%s\t%.1f\n", url.c_str(), static_cast<double>(percent));
        if (options_.stop_at < 0 || percent < options_.stop_at) return;
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        const size_t index = IndexOf(url);
        if (index == jobs_.size() || jobs_[index].stop_asked) return;
        jobs_[index].stop_asked = true;
        PostMessage(kStopJob, index, 0);
    }

    void OnItemState(int index, int state) { Print("item\t%d\tstate\t%d\n", index, state); }
    void OnItemSize(int index, int64_t size) {
        Print("item\t%d\tsize\t%lld\n", index, static_cast<long long>(size));
    }
    void OnItemPercent(int index, float percent) {
        Print("item\t%d\tpercent\t%.1f\n", index, static_cast<double>(percent));
    }

    const Options& options_;
    FileDownloader* downloader_;
    std::mutex jobs_mutex_;
    std::vector<Job> jobs_;
    std::vector<std::string> resumes_;  // due now, resumed outside the lock
    bool started_ = false;
    bool all_done_ = false;
    std::optional<Clock::time_point> idle_since_;
    static constexpr auto kSettleTime = std::chrono::seconds(5);
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: orvo-dl [--service KEY=VALUE]... --save-dir DIR [--data DIR] [--tick-ms MS]\n"
                     "               [--stop-at PERCENT] [--resume-after MS] URL TITLE [URL TITLE]...\n");
        return 2;
    }
    FileDownloader* downloader = GetFileDownloader();
    int result = 2;
    {
        Runner runner(options, downloader);
        if (!options.data_dir.empty()) {
            if (!runner.library.Open(options.data_dir)) {
                std::fprintf(stderr, "orvo-dl: no library in %s\n", options.data_dir.c_str());
                return 2;
            }
            ConnectDownloadList(downloader, runner.library.downloads());
        }
        if (runner.Start()) result = runner.Run();
        ShutdownFileDownloader();
        if (!options.data_dir.empty() && !runner.library.Save()) {
            std::fprintf(stderr, "orvo-dl: the lists could not be saved\n");
            result = 1;
        }
    }
    return result;
}
