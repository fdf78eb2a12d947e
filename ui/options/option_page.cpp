/*
 * Routes a page's messages to its virtual handlers and carries its changes to the options dialog.
 * A click on a box is looked up in the check table for a key and value, which NotifyChange sends
 * to the parent. A page has to fill checks_ in OnInitPage before it calls LoadChecks, since only
 * entries present by then get their box set.
 */
#include "ui/options/option_page.h"

#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "ui/options/page_controls.h"

using namespace platform;

namespace orvo::ui {

void COptionPage::NotifyChange(const std::wstring& key, const std::wstring& value) {
    changed_ = true;
    if (!hwnd()) return;
    NMOPTIONCHANGE note;
    note.hdr.hwndFrom = hwnd();
    note.hdr.idFrom = static_cast<UINT_PTR>(GetDialogId());
    note.hdr.code = OPN_CHANGE;
    note.key = key.c_str();
    note.value = value.c_str();
    // SendMessage returns after the parent has handled the notice, which keeps note and the
    // strings it points into alive for long enough.
    platform::SendMessage(GetParent(hwnd()), WM_NOTIFY, note.hdr.idFrom, reinterpret_cast<LPARAM>(&note));
}

void COptionPage::LoadChecks() {
    ComPtr<IConfig> config;
    GetConfig(config.put());
    checks_.Load(config.get(), [this](int id, bool checked) { SetCheck(hwnd(), id, checked); });
}

void COptionPage::OnCheckCommand(int control_id) {
    // A table entry without its box on the page (2188) has no state to report.
    if (!GetDlgItem(control_id)) return;
    if (auto report = checks_.Report(control_id, GetCheckState(hwnd(), control_id))) {
        NotifyChange(report->first, report->second);
    }
}

bool COptionPage::OnCommand(int control_id, int code) {
    if (code != BN_CLICKED) return false;
    OnCheckCommand(control_id);
    return true;
}

BOOL COptionPage::DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG:
        OnInitPage();
        result = TRUE;
        return TRUE;
    case WM_COMMAND:
        return OnCommand(LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case WM_NOTIFY:
        // OnNotify overrides read the header without a test of their own, so a null one stops
        // here.
        return lparam && OnNotify(reinterpret_cast<const NMHDR*>(lparam), &result) ? TRUE : FALSE;
    default:
        return OnMessage(msg, wparam, lparam, &result) ? TRUE : FALSE;
    }
}

}  // namespace orvo::ui
