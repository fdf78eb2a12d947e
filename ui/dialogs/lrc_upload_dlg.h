// The lyrics upload dialog: the user picks a local lyrics file and uploads it
// with the process-wide lyrics uploader, whose statuses it shows as a line of
// text.
#pragma once

#include <atomic>
#include <string>

#include "base/sigslot.h"
#include "lyrics/lrc_uploader.h"
#include "platform/dialog/dialog.h"

namespace orvo {

class CLrcUploadDlg : public platform::Dialog, public sigslot::has_slots {
public:
    enum ControlId { kPath = 1015, kBrowse = 1023, kUpload = 1001, kStatus = 1024 };
    // A status the uploader reported (in wParam), posted to the dialog's window.
    static constexpr platform::UINT WM_UPLOAD_STATUS = platform::WM_USER + 4;

    // The process-wide uploader unless another is given.
    explicit CLrcUploadDlg(lyrics::lrc_uploader* uploader = nullptr);
    ~CLrcUploadDlg() override;

    // The text of a status; empty outside 0 to 11.
    static const wchar_t* StatusText(int status);

    // The uploader's status signal, on any thread: only posted to the window.
    void OnStatus(lyrics::upload_status status);

protected:
    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

private:
    std::wstring Path() const;
    void ShowStatus(int status);

    lyrics::lrc_uploader* uploader_;
    std::atomic<platform::HWND> window_{nullptr};
};

}  // namespace orvo
