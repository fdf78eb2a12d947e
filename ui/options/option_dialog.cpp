/*
 * Runs the modal options dialog: a list on the left, one page at a time on the right. A selection
 * notice from the list leads to ShowPage, which makes the page when first needed and hides the one
 * before. Pages send their changes up as OPN_CHANGE; these gather in pending_ and reach the
 * settings store only in Apply, followed by the own Apply of each page made so far. Cancel ends
 * the dialog without writing, so what was gathered since the last Apply is dropped with the
 * object.
 */
#include "ui/options/option_dialog.h"

#include "core/config.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "ui/options/option_pages.h"

using namespace platform;

namespace orvo::ui {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 340;
// 308 here, so the 24 high buttons end at 332 and leave 8 below them.
constexpr int kButtonTop = kHeight - 32;

DialogTemplate Layout() {
    using D = DialogItem;
    return {kOptionDialogTitle, kWidth, kHeight, {
        {D::kDefButton, IDOK, L"确定", {224, kButtonTop, 299, kButtonTop + 24}},
        {D::kButton, IDCANCEL, L"取消", {309, kButtonTop, 384, kButtonTop + 24}},
        {D::kButton, COptionDlg::kApply, L"应用(&A)", {394, kButtonTop, 469, kButtonTop + 24}},
    }};
}

}  // namespace

COptionDlg::COptionDlg(int first_page) : Dialog(Layout()), first_page_(first_page) {}

COptionDlg::~COptionDlg() {
    // Done here and not left to the base: once this destructor has run, virtual calls no longer
    // reach this class's DialogProc, and pages_ and list_ are gone.
    DestroyWindow();
    for (auto& page : pages_) page.reset();
}

COptionPage* COptionDlg::page(int index) const {
    return index >= 0 && index < kPageCount ? pages_[static_cast<size_t>(index)].get() : nullptr;
}

RECT COptionDlg::PageRect() const {
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(), &client);
    // A 480 by 340 client area gives (120, 40) to (470, 300): clear of the list, which ends at
    // 110, and of the buttons, which start at 308.
    return RECT{client.left + 120, client.top + 40, client.right - 10, client.bottom - 40};
}

void COptionDlg::OnInitDialog() {
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd(), &client);
    const RECT list_rect{client.left + 10, client.top + 8, client.left + 110, client.bottom - 40};
    list_.CreateList(hwnd(), list_rect, kPageList);
    for (const wchar_t* name : kPageNames) list_.AddItem(name);
    list_.SetSelection(first_page_);
    EnableWindow(GetDlgItem(kApply), FALSE);
    CenterWindow();
}

std::unique_ptr<COptionPage> COptionDlg::MakePage(int index) const {
    // A factory, when set, decides for every index; a null from it counts as a page that could not
    // be made.
    if (factory_) return factory_(index);
    switch (index) {
    case 0: return std::make_unique<CPageGeneral>();
    case 1: return std::make_unique<CPageLyrics>();
    case 2: return std::make_unique<CPageCommend>();
    case 3: return std::make_unique<CFileAsso>();
    case 4: return std::make_unique<CPageAbout>();
    default: return nullptr;
    }
}

void COptionDlg::ShowPage(int index) {
    if (index == shown_) return;
    if (COptionPage* old = page(shown_)) ShowWindow(old->hwnd(), SW_HIDE);
    if (index >= 0 && index < kPageCount) {
        auto& slot = pages_[static_cast<size_t>(index)];
        if (!slot) {
            // A page that cannot be made is not kept: choosing it again tries again.
            std::unique_ptr<COptionPage> made = MakePage(index);
            if (made && made->CreatePage(hwnd(), PageRect())) slot = std::move(made);
        }
        if (slot) ShowWindow(slot->hwnd(), SW_SHOW);
    }
    shown_ = index;
}

void COptionDlg::Apply() {
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ComPtr<IConfig> config;
    GetConfig(config.put());
    // The pending pairs go first: the file types page rewrites its keys from the desktop's real
    // state in its own Apply, and writing the pairs afterwards would put the ticked values back
    // over them.
    pending_.WriteTo(config.get());
    EnableWindow(GetDlgItem(kApply), FALSE);
    // Every page made so far does its own work, not only the one in view:
    // file types ticked on a page the user has left are still taken over.
    for (int i = 0; i < kPageCount; ++i) {
        if (COptionPage* p = page(i)) {
            p->Apply();
            if (applied_hook_) applied_hook_(i);
        }
    }
    SetCursor(old);
}

void COptionDlg::Press(int button) {
    switch (button) {
    case IDOK:
        if (pending_.modified()) Apply();
        EndDialog(IDOK);
        break;
    case IDCANCEL: EndDialog(IDCANCEL); break;
    case kApply: Apply(); break;
    default: break;
    }
}

BOOL COptionDlg::DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) != BN_CLICKED) return FALSE;
        Press(LOWORD(wparam));
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (!header) return FALSE;
        if (header->idFrom == static_cast<UINT_PTR>(kPageList) && header->code == BLN_SELCHANGE) {
            ShowPage(reinterpret_cast<const NMBIGLISTBOX*>(lparam)->new_index);
        } else if (header->code == OPN_CHANGE) {
            const auto* change = reinterpret_cast<const NMOPTIONCHANGE*>(lparam);
            // Set copies both strings, so the notice's pointers need not outlive the message. It
            // answers true only for the first change since the last write, when the button is
            // still disabled.
            if (pending_.Set(change->key, change->value)) EnableWindow(GetDlgItem(kApply), TRUE);
        }
        return TRUE;
    }
    case WM_DESTROY:
        // The pages go with the dialog; the recommended lists' page leaves
        // the list manager's signals as it goes.
        for (auto& p : pages_) p.reset();
        list_.DestroyWindow();
        // Back to the starting value, so no index is taken for a page already in view now that the
        // pages are gone.
        shown_ = -1;
        return FALSE;
    default: return FALSE;
    }
}

INT_PTR ShowOptionsDialog(int first_page) {
    COptionDlg dialog(first_page);
    return dialog.DoModal(GetActiveWindow());
}

}  // namespace orvo::ui
