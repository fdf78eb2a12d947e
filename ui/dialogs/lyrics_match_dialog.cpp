/*
 * Offers lyrics candidates that were already found in a modeless window, and presses OK by itself
 * when a countdown runs out. OnInit fills the list, selects the first row and starts the timer; a
 * later change of selection stops it and leaves the decision to the user. OnOk passes the chosen
 * row and name to the lookup, saves the two options and closes. Every close ends in WM_DESTROY,
 * which stops the timer and tells the watch how the window went.
 */
#include "ui/dialogs/lyrics_match_dialog.h"

#include <utility>

#include "core/config.h"
#include "platform/dialog/message_beep.h"
#include "platform/window/geometry.h"
#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"

using namespace platform;

namespace orvo::ui {
namespace {

using Dlg = CLyricsMatchDlg;

// The order of the entries matters: the list stands before the other controls that take the focus,
// and DialogProc relies on that for the initial focus.
DialogTemplate MatchLayout() {
    return DialogTemplate{L"匹配歌词",
                          360,
                          292,
                          {
                              {DialogItem::kStatic, -1, L"选择歌词文件进行下载:", {10, 10, 350, 28}},
                              {DialogItem::kListView, Dlg::kList, L"", {10, 30, 350, 160}},
                              {DialogItem::kStatic, -1, L"保存文件名:", {10, 173, 92, 191}},
                              {DialogItem::kEdit, Dlg::kName, L"", {92, 170, 350, 194}},
                              {DialogItem::kCheckBox, Dlg::kAutoMatch, L"以后请选择最佳匹配后自动下载", {10, 202, 350, 222}},
                              {DialogItem::kCheckBox, Dlg::kAutoAssign, L"下载后自动与歌曲进行关联", {10, 224, 350, 244}},
                              {DialogItem::kStatic, Dlg::kCountdown, L"", {10, 262, 188, 280}},
                              {DialogItem::kDefButton, IDOK, L"下载", {194, 256, 268, 282}},
                              {DialogItem::kButton, IDCANCEL, L"取消", {276, 256, 350, 282}},
                          }};
}

struct OptionBox {
    int id;
    const wchar_t* key;
};
// OnInit loads and OnOk saves by walking this table, so a further option needs only a row here and
// a check box in the layout.
constexpr OptionBox kOptionBoxes[] = {{Dlg::kAutoMatch, L"lyrics.auto-match"},
                                      {Dlg::kAutoAssign, L"lyrics.auto-assign"}};

// The result is null when no configuration can be had; callers test it before use.
ComPtr<IConfig> Config() {
    ComPtr<IConfig> config;
    GetConfig(config.put());
    return config;
}

}  // namespace

// The dialog holds its own candidates, but lookup_ is a plain pointer it does not own: a lookup
// that is given must live until the last OK.
CLyricsMatchDlg::CLyricsMatchDlg(lyrics::LyricsLookup* lookup, std::deque<lyrics::LyricsCandidate> candidates,
                                 MatchDialogWatch watch)
    : Dialog(MatchLayout()), lookup_(lookup), candidates_(std::move(candidates)), watch_(std::move(watch)) {}

// Destroys the window while this class is still whole, so that WM_DESTROY reaches its DialogProc
// and the watch; in the base destructor the override would be gone.
CLyricsMatchDlg::~CLyricsMatchDlg() { DestroyWindow(); }

HWND CLyricsMatchDlg::Open(HWND parent) {
    HWND self = Create(parent);
    if (self) ShowWindow(self, SW_SHOWNORMAL);
    return self;
}

BOOL CLyricsMatchDlg::DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG:
        OnInit();
        result = TRUE;  // the focus goes to the list, the first control that takes it
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header && header->idFrom == static_cast<UINT_PTR>(kList) && header->code == LVN_ITEMCHANGED)
            OnSelectionChanged(*reinterpret_cast<const NMLISTVIEW*>(lparam));
        result = 0;
        return TRUE;
    }
    case WM_TIMER:
        if (wparam != kCloseTimer) return FALSE;
        OnTick();
        result = 0;
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        const UINT code = HIWORD(wparam);
        // Tells the watch of a changed name, then falls through to the next test, which returns
        // FALSE for the notification.
        if (id == kName && code == EN_CHANGE && watch_.text) watch_.text(kName, GetDlgItemText(hwnd(), kName));
        if (code != BN_CLICKED) return FALSE;
        if (id == IDOK) {
            OnOk();
        } else if (id == IDCANCEL) {
            Close("cancel");
        } else {
            return FALSE;
        }
        result = 0;
        return TRUE;
    }
    case WM_DESTROY:
        KillTimer(hwnd(), kCloseTimer);
        // closing_ is set only by Close, for OK and Cancel. If it is null, the window was
        // destroyed from elsewhere, such as by the destructor, and "owner" is reported.
        if (watch_.closed) watch_.closed(closing_ ? closing_ : "owner");
        closing_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void CLyricsMatchDlg::OnInit() {
    ComPtr<IConfig> config = Config();
    for (const OptionBox& box : kOptionBoxes)
        CheckDlgButton(hwnd(), box.id, config && config->GetBool(box.key) ? BST_CHECKED : BST_UNCHECKED);

    HWND list = GetDlgItem(kList);
    RECT inside{0, 0, 0, 0};
    GetClientRect(list, &inside);
    // For a width of 340 the columns get 226 - 20 = 206 and 113 pixels, together 319, which leaves
    // 21 free.
    const int width = inside.right - inside.left;
    const struct {
        const wchar_t* head;
        int cx;
    } columns[] = {{L"歌名", width * 2 / 3 - 20}, {L"歌手", width / 3}};
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNW column;
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<wchar_t*>(columns[c].head);
        column.cx = columns[c].cx;
        platform::SendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    // The first value is a mask: only the full-row style is changed and other extended styles
    // stay.
    platform::SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    for (size_t row = 0; row < candidates_.size(); ++row) {
        const int at = ListView_InsertItem(list, static_cast<int>(row), candidates_[row].title.c_str());
        ListView_SetItemText(list, at, 1, candidates_[row].artist.c_str());
    }

    // Selecting the first row fills the name; the countdown starts after it,
    // so this change does not stop it.
    if (!candidates_.empty()) {
        ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        platform::SendMessage(list, LVM_ENSUREVISIBLE, 0, FALSE);
    }
    CenterWindow();
    // A fresh countdown replaces the one that OnSelectionChanged stopped when the first row was
    // selected above.
    countdown_ = MatchCountdown();
    SetTimer(hwnd(), kCloseTimer, kTickMs);
}

// Acts only when the selected bit flips. With focused as 1 and selected as 2, a change from 2 to 3
// moves just the focus: 2 ^ 3 = 1 has no selected bit, so the countdown goes on. A row losing the
// selection stops the countdown but leaves the name.
void CLyricsMatchDlg::OnSelectionChanged(const NMLISTVIEW& change) {
    if (!((change.uOldState ^ change.uNewState) & LVIS_SELECTED)) return;
    if (change.iItem >= 0 && static_cast<size_t>(change.iItem) < candidates_.size() &&
        (change.uNewState & LVIS_SELECTED))
        SetDlgItemText(hwnd(), kName, MatchFileName(candidates_[static_cast<size_t>(change.iItem)]).c_str());
    // The user chose for himself: the dialog waits for OK or Cancel.
    KillTimer(hwnd(), kCloseTimer);
    // Ending the timer alone would leave the countdown running for a tick that is already queued.
    countdown_.Stop();
    ShowText(kCountdown, L"");
}

// Each tick takes one step of the countdown. An empty text means there is nothing left to count,
// and the timer ends without closing the dialog.
void CLyricsMatchDlg::OnTick() {
    const MatchCountdown::Tick tick = countdown_.Next();
    if (tick.text.empty()) {
        KillTimer(hwnd(), kCloseTimer);
        return;
    }
    ShowText(kCountdown, tick.text);
    if (tick.close) {
        KillTimer(hwnd(), kCloseTimer);
        // Posted, not called, because OnOk may destroy the window while this tick is still being
        // handled. The timer is ended first, so OK is pressed once; if OnOk refuses the name, the
        // dialog stays open for the user.
        PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
}

// Beeps and stays open when no row is selected or the name is refused; otherwise it closes.
// Without a lookup the path is empty, so a choice to download is refused as well.
void CLyricsMatchDlg::OnOk() {
    const int row = ListView_GetNextItem(GetDlgItem(kList), -1, LVNI_SELECTED);
    if (row < 0) {
        MessageBeep(0xFFFFFFFF);
        return;
    }
    const MatchChoice choice = ChooseOnOk(candidates_, row, GetDlgItemText(hwnd(), kName));
    if (choice.download()) {
        const std::wstring path =
            lookup_ ? lookup_->DownloadChoice(candidates_[static_cast<size_t>(choice.row)], choice.file_name)
                    : std::wstring();
        // A name that makes no file name: the user corrects it, nothing is lost.
        if (path.empty()) {
            MessageBeep(0xFFFFFFFF);
            return;
        }
        // Reported before Close, so the watch hears of the choice before it hears "ok".
        if (watch_.chosen) watch_.chosen(choice.row, path);
    }
    ComPtr<IConfig> config = Config();
    for (const OptionBox& box : kOptionBoxes) {
        const bool ticked = IsDlgButtonChecked(hwnd(), box.id) == BST_CHECKED;
        // Writes only boxes that differ from the stored setting. Cancel and a refused OK never get
        // here, so they change no option.
        if (config && ticked != config->GetBool(box.key)) config->SetInt(box.key, ticked ? 1 : 0);
    }
    Close("ok");
}

// closing_ must be set first, as WM_DESTROY is handled inside DestroyWindow and reads it. Only the
// pointer is kept, so `how` must outlive the call, as a literal does.
void CLyricsMatchDlg::Close(const char* how) {
    closing_ = how;
    DestroyWindow();
}

// An unchanged text is neither set nor reported, so clearing an already empty countdown on each
// new selection does not reach the watch.
void CLyricsMatchDlg::ShowText(int id, const std::wstring& text) {
    if (GetDlgItemText(hwnd(), id) == text) return;
    SetDlgItemText(hwnd(), id, text.c_str());
    if (watch_.text) watch_.text(id, text);
}

// The caller owns the dialog, and with it the window. Without a lookup the window gets no parent;
// if it cannot be created, the dialog is freed here and null returned.
std::unique_ptr<lyrics::ILyricsMatchDialog> OpenLyricsMatchDialog(
    lyrics::LyricsLookup* lookup, const std::deque<lyrics::LyricsCandidate>& candidates) {
    auto dialog = std::make_unique<CLyricsMatchDlg>(lookup, candidates);
    if (!dialog->Open(lookup ? lookup->window() : nullptr)) return nullptr;
    return dialog;
}

}  // namespace orvo::ui
