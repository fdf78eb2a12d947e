// Uploads a local LRC file to the online lyrics service: checks the file, logs
// in with the fixed account and posts the file with the session identifier the
// login returned. Every step is reported as an upload_status on one signal;
// the answers (and the statuses that follow from them) arrive on the HTTP task
// session's thread, so a receiver that touches a window posts to it.
#pragma once

#include <mutex>
#include <string>

#include "base/sigslot.h"
#include "platform/window/messages.h"

namespace orvo {
class HttpSession;
class HttpTask;
}  // namespace orvo

namespace lyrics {

enum upload_status {
    checking = 0,
    file_valid = 1,
    file_invalid = 2,
    logging_in = 3,
    logged_in = 4,
    login_failed = 5,
    uploading = 6,
    uploaded = 7,
    upload_failed = 8,
    bad_answer = 9,
    already_exists = 10,
    size_out_of_range = 11,
};

// Posted (wParam 0, lParam 0) to the window that started the login once the
// login answered with a session identifier; the window then calls upload.
inline constexpr platform::UINT WM_LRC_LOGGED_IN = platform::WM_USER + 3;
// Lyrics files larger than this are refused, as are empty ones.
inline constexpr long kMaxUploadSize = 51200;
// The one account the service knows the player by; sent as user and password.
inline constexpr char kUploadAccount[] = "mossy";

class lrc_uploader : public sigslot::has_slots {
public:
    // `session` is not owned; the process-wide one when null.
    explicit lrc_uploader(orvo::HttpSession* session = nullptr);
    // Aborts and releases the request in flight.
    ~lrc_uploader() override;
    lrc_uploader(const lrc_uploader&) = delete;
    lrc_uploader& operator=(const lrc_uploader&) = delete;

    sigslot::signal1<upload_status> status;

    // True when the file at `path` may be uploaded: 1 to kMaxUploadSize bytes
    // holding at least one timed line. Emits checking, then the verdict.
    bool check_file(const std::wstring& path);
    // Logs in, unless the current item of the current list already has a
    // lyrics file (already_exists, nothing sent). `user` and `pwd` are not
    // used: the fixed account is sent.
    void login(platform::HWND window, const std::wstring& user = {}, const std::wstring& pwd = {});
    // Posts the file with the stored session identifier (empty without a login).
    void upload(const std::wstring& path);

    // Slot of every request's done signal, on the session's thread.
    void on_response(orvo::HttpTask* task);

    // The session identifier of the last login answer.
    std::string sid() const;

private:
    enum class Request { none, login, upload };
    void Start(orvo::HttpTask* task, Request kind);
    void ReleaseTask();

    orvo::HttpSession* session_;
    mutable std::mutex mutex_;
    orvo::HttpTask* task_ = nullptr;  // owned until handed back to the session
    Request kind_ = Request::none;
    std::string sid_;
    platform::HWND window_ = nullptr;
};

// The process-wide uploader, made on the first call and kept for the run.
lrc_uploader* GetLrcUploader();

}  // namespace lyrics
