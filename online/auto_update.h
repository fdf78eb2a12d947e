// The update at start-up: whether a check is due (at most once a day), the
// check and the package download through the update worker, and the offer
// to install a package downloaded earlier. The state between runs lives in
// the section UPDATE of the install folder's "orvo.ini": `Last` (seconds
// since 1970 of the last completed check or download), `Download` ("1" while
// a package waits), and the waiting package's `Size` and `Sha256`.
//
// Installing means handing the package to the program "updater" beside
// orvo, only where the user owns the program files; orvo itself never runs
// anything it downloaded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/update_bot.h"
#include "platform/com/com_ptr.h"

namespace orvo {

inline constexpr char kUpdateSection[] = "UPDATE";
inline constexpr char kUpdateVersion[] = "1.45";
inline constexpr double kUpdateVersionNumber = 1.45;
inline constexpr uint64_t kUpdateInterval = 86400;

// The description's address on the update server ("http://host:port").
std::string UpdateDescriptionUrl(const std::string& server);

// True when `Last` is 0 or absent, or `now` lies more than a day after it.
bool ShouldCheckUpdate(const std::string& install_folder, uint64_t now);
// Last := now.
void StoreUpdateCheckTime(const std::string& install_folder, uint64_t now);

// What RunPendingUpdate asks of the program around it.
struct PendingUpdateHost {
    std::string program;  // the running program's path
    // The question: true for yes.
    std::function<bool(const std::wstring& text, const std::wstring& caption)> ask;
    // Starts the updater (argv[0] its path); false when it could not start.
    std::function<bool(const std::vector<std::string>& argv)> start;
    // Shows the package in the file manager.
    std::function<void(const std::string& path)> show;
    // Ends the process at once (exit code 0).
    std::function<void()> exit;
};
inline constexpr wchar_t kUpdateQuestion[] = L"已经下载新版\"音乐Orvo\"，现在执行安装吗？";
inline constexpr wchar_t kUpdateCaption[] = L"音乐Orvo";

// Offers a package a previous run downloaded. One that changed since is
// removed without a question. On yes, the updater starts and the process
// ends when the user owns the program files (updater, folder, program) and
// may write the folder; otherwise the package is shown and the start goes on.
// `Download` is cleared once the question was answered yes.
void RunPendingUpdate(const std::string& install_folder, const PendingUpdateHost& host);

// Runs one check and, for a newer version, its download. Its calls arrive on
// the update worker's thread; the worker is let go on the owner's thread,
// through `post`, once its request ended, and then `finished` runs there.
class AutoUpdate : public IUpdateResp {
public:
    using Post = std::function<void(std::function<void()>)>;
    AutoUpdate(std::string install_folder, std::string description_url, Post post, std::function<uint64_t()> now,
               std::function<void()> finished = {});
    // A request still running is cancelled first.
    ~AutoUpdate();
    AutoUpdate(const AutoUpdate&) = delete;
    AutoUpdate& operator=(const AutoUpdate&) = delete;

    void Check();
    // For the worker made by the next Check.
    void set_timeouts(const UpdateTimeouts& timeouts) { timeouts_ = timeouts; }

    // Not counted: the object belongs to its owner. The worker's hold on it
    // ends with each request, which is how its end is noticed.
    HRESULT QueryInterface(REFIID, void**) override { return platform::E_NOINTERFACE; }
    platform::ULONG AddRef() override;
    platform::ULONG Release() override;
    void OnCheck(int status, const wchar_t* version, const wchar_t* file) override;
    void OnDownloaded(const wchar_t* path, int size) override;

    // What happened, for the owner once `finished` ran.
    struct Outcome {
        bool checked = false;
        int status = 0;
        std::wstring version;  // empty: none
        std::wstring file;
        bool download_ran = false;
        bool downloaded = false;
        std::wstring package;
        int size = 0;
    };
    const Outcome& outcome() const { return outcome_; }

private:
    void RequestEnded();

    std::string folder_;
    std::string description_url_;
    Post post_;
    std::function<uint64_t()> now_;
    std::function<void()> finished_;
    platform::ComPtr<IUpdateBot> bot_;
    std::atomic<int> holds_{0};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Outcome outcome_;
    UpdateTimeouts timeouts_;
};

}  // namespace orvo
