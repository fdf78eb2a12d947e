/*
 * Asks for a stream address in a modal dialog and adds it to a list as the item to play.
 * OpenUrlDialog::Run hands the dialog's result and text to the add-URL loop, and AddUrlAndPlay
 * makes the new entry current if the list grew.
 */
#include "ui/dialogs/open_url_dlg.h"

#include "base/string_conversions.h"
#include "online/service_addresses.h"

namespace orvo {

using namespace platform;

namespace {

// The prompt needs SS_NOTIFY, without which a static control sends no STN_CLICKED and a click
// could not fill in the example.
DialogTemplate Layout() {
    return DialogTemplate{L"播放 URL",
                          400,
                          118,
                          {
                              {DialogItem::kStatic, COpenURLDlg::kPrompt, L"", {12, 12, 388, 30}, SS_NOTIFY},
                              {DialogItem::kEdit, COpenURLDlg::kUrl, L"", {12, 36, 388, 60}},
                              {DialogItem::kButton, COpenURLDlg::kBrowse, L"浏览...", {12, 80, 92, 106}},
                              {DialogItem::kDefButton, IDOK, L"确定", {220, 80, 300, 106}},
                              {DialogItem::kButton, IDCANCEL, L"取消", {308, 80, 388, 106}},
                          }};
}

}  // namespace

COpenURLDlg::COpenURLDlg() : Dialog(Layout()) {}

std::wstring COpenURLDlg::ExampleAddress() {
    return netbase::Utf8ToWide(online::ServiceAddress(online::kExampleStream));
}

BOOL COpenURLDlg::DialogProc(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG:
        // The prompt shows the example a click on it fills in.
        SetDlgItemText(hwnd(), kPrompt, (L"请输入媒体文件的地址, 例如: " + ExampleAddress()).c_str());
        CenterWindow();
        result = TRUE;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case kPrompt:
            if (HIWORD(wparam) == STN_CLICKED) SetDlgItemText(hwnd(), kUrl, ExampleAddress().c_str());
            return TRUE;
        case IDOK:
            if (HIWORD(wparam) != BN_CLICKED) return FALSE;
            // The text is copied before EndDialog, because Run reads it through url() after the
            // modal loop is over.
            url_ = GetDlgItemText(hwnd(), kUrl);
            EndDialog(IDOK);
            return TRUE;
        case kBrowse:
            if (HIWORD(wparam) != BN_CLICKED) return FALSE;
            // The dialog ends with the button's own id as its result and leaves url_ empty, so
            // typed text is dropped when the user turns to files.
            EndDialog(kBrowse);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

// Each call makes a fresh dialog, so nothing typed earlier carries over. `text` is written
// whatever the result and is empty unless IDOK ended the dialog; the caller must look at the
// result first.
int OpenUrlDialog::Run(std::wstring* text) {
    COpenURLDlg dialog;
    const INT_PTR result = dialog.DoModal(owner_);
    if (text) *text = dialog.url();
    return static_cast<int>(result);
}

bool AddUrlAndPlay(IMediaList* list, ui::IUrlDialog& dialog, const ui::InvalidUrlQuestion& ask,
                   const std::function<void()>& open_files) {
    // The count before adding is also the row an appended entry gets: with 7 items, rows 0 to 6,
    // the new one stands at 7. Comparing it afterwards shows whether the list took the address.
    const unsigned before = list ? list->GetCount() : 0;
    // A list that refused the address as a duplicate stays as it was.
    if (!ui::AddUrlItem(list, dialog, ask, open_files) || list->GetCount() <= before) return false;
    list->SetCurrentIndex(static_cast<int>(before));
    return true;
}

}  // namespace orvo
