#include "ui/dialogs/lrc_upload_dlg.h"

#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "ui/dialogs/lyrics_file_dialog.h"

namespace orvo {

using namespace platform;

namespace {

// Paths longer than this are cut when read, as the dialog always did.
constexpr int kPathMax = 260;

const wchar_t* const kStatusTexts[] = {
    L"验证歌词文件格式...", L"歌词文件格式正确.", L"歌词文件格式错误.", L"发送登录信息...",
    L"登录成功.",           L"登录失败.",         L"上传歌词文件...",   L"上传成功, 等待审核.",
    L"上传失败.",           L"服务器应答错误.",   L"歌词已经存在.",     L"文件大小超过限制.",
};

// After these the user may try again.
bool Ends(int status) {
    switch (status) {
    case lyrics::file_invalid: case lyrics::login_failed: case lyrics::uploaded: case lyrics::upload_failed:
    case lyrics::bad_answer: case lyrics::already_exists: case lyrics::size_out_of_range:
        return true;
    default:
        return false;
    }
}

DialogTemplate Layout() {
    return DialogTemplate{L"歌词上传", 400, 120, {
        {DialogItem::kStatic, -1, L"歌词:", {12, 17, 48, 35}},
        {DialogItem::kEdit, CLrcUploadDlg::kPath, L"", {52, 14, 300, 36}, ES_AUTOHSCROLL},
        {DialogItem::kButton, CLrcUploadDlg::kBrowse, L"浏览...", {308, 12, 388, 38}},
        {DialogItem::kStatic, CLrcUploadDlg::kStatus, L"", {12, 50, 388, 70}},
        {DialogItem::kDefButton, CLrcUploadDlg::kUpload, L"上传", {220, 82, 300, 108}},
        {DialogItem::kButton, IDCANCEL, L"取消", {308, 82, 388, 108}},
    }};
}

}  // namespace

CLrcUploadDlg::CLrcUploadDlg(lyrics::lrc_uploader* uploader)
    : Dialog(Layout()), uploader_(uploader ? uploader : lyrics::GetLrcUploader()) {}

CLrcUploadDlg::~CLrcUploadDlg() {
    // Before the window goes: no status may be on its way to it afterwards
    // (disconnecting waits for an emission in progress, which only posts).
    uploader_->status.disconnect(this);
    window_ = nullptr;
}

const wchar_t* CLrcUploadDlg::StatusText(int status) {
    return status >= 0 && status <= lyrics::size_out_of_range ? kStatusTexts[status] : L"";
}

void CLrcUploadDlg::OnStatus(lyrics::upload_status status) {
    // Statuses of answers come on the session's thread, under the signal's
    // lock: hand them over, never wait for the dialog's thread. A post to a
    // window that is gone is dropped.
    if (HWND window = window_.load()) platform::PostMessage(window, WM_UPLOAD_STATUS, static_cast<WPARAM>(status), 0);
}

std::wstring CLrcUploadDlg::Path() const {
    std::wstring path = GetDlgItemText(hwnd(), kPath);
    if (path.size() > kPathMax - 1) path.resize(kPathMax - 1);
    return path;
}

void CLrcUploadDlg::ShowStatus(int status) {
    SetDlgItemText(hwnd(), kStatus, StatusText(status));
    if (Ends(status)) EnableWindow(GetDlgItem(kUpload), TRUE);
}

BOOL CLrcUploadDlg::DialogProc(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG:
        window_ = hwnd();
        uploader_->status.connect(this, &CLrcUploadDlg::OnStatus);
        CenterWindow();
        result = TRUE;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wparam)) {
        case kBrowse: {
            const std::wstring path = ChooseLyricsFile(hwnd(), Path());
            if (!path.empty()) SetDlgItemText(hwnd(), kPath, path.c_str());
            return TRUE;
        }
        case kUpload: {
            const std::wstring path = Path();
            if (path.empty()) return TRUE;
            EnableWindow(GetDlgItem(kUpload), FALSE);
            if (uploader_->check_file(path))
                uploader_->login(hwnd(), L"mossy", L"mossy");
            return TRUE;
        }
        default:
            return FALSE;
        }
    case lyrics::WM_LRC_LOGGED_IN:
        uploader_->upload(Path());
        return TRUE;
    case WM_UPLOAD_STATUS:
        ShowStatus(static_cast<int>(wparam));
        return TRUE;
    case WM_DESTROY:
        window_ = nullptr;
        uploader_->status.disconnect(this);
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace orvo
