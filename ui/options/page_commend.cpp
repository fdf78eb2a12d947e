/*
 * Shows the online lists in a list view and turns ticks into calls to the list manager. On start
 * the page connects its relay and asks for the index; the relay's message then makes OnMessage
 * take the waiting events, which fill the rows, set the note or change one row's status. A box the
 * user ticks or clears goes to the manager by its row number, so the rows have to stay in the
 * order of the manager's lists.
 */
#include "online/service_addresses.h"
#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "ui/options/option_pages.h"
#include "ui/options/page_layouts.h"

using namespace platform;

namespace orvo::ui {
namespace {

constexpr int kList = 1022;
constexpr int kNote = 1023;
constexpr int kNoteHeight = 20;

struct Column {
    const wchar_t* title;
    int zeros;  // the column is as wide as this many "0"
};

constexpr Column kColumns[] = {{L"定制", 6}, {L"列表名", 29}, {L"歌曲数", 8}, {L"状态", 18}};

void SetCell(HWND list, int row, int column, const std::wstring& text) {
    ListView_SetItemText(list, row, column, text.c_str());
}

}  // namespace

CPageCommend::CPageCommend()
    : COptionPage(DialogTemplate{L"定制列表", kPageWidth, kPageHeight,
                                 {{DialogItem::kListView, kList, L"", {0, 0, kPageWidth, kPageHeight - kNoteHeight}},
                                  {DialogItem::kStatic, kNote, L"", {0, kPageHeight - kNoteHeight + 4, kPageWidth,
                                                                     kPageHeight}}}}) {}

CPageCommend::~CPageCommend() {
    relay_.reset();  // no slot runs once the page starts going
    DestroyWindow();
}

void CPageCommend::SetUpList() {
    HWND list = GetDlgItem(kList);
    if (!list) return;
    const LPARAM styles = LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT;
    // wparam is the mask of styles to change and lparam their new values: the same bits in both
    // turn these three on and leave the others as they are.
    platform::SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, static_cast<WPARAM>(styles), styles);
    int index = 0;
    for (const Column& column : kColumns) {
        const std::wstring zeros(static_cast<size_t>(column.zeros), L'0');
        LVCOLUMNW record;
        record.mask = LVCF_TEXT | LVCF_WIDTH;
        record.pszText = const_cast<wchar_t*>(column.title);
        // Measured by the control in its own font, so the widths follow it: the first column is as
        // wide as "000000".
        record.cx = static_cast<int>(
            platform::SendMessage(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(zeros.c_str())));
        platform::SendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index++), reinterpret_cast<LPARAM>(&record));
    }
}

void CPageCommend::OnInitPage() {
    SetUpList();
    online::list_mnger* manager = online::GetListManager();
    relay_ = std::make_unique<CommendRelay>(hwnd(), kRelayMessage);
    // Connected before the request below, so that no answer can come before there is someone to
    // hear it.
    relay_->Connect(manager);
    if (!online::ServiceSetUp(online::kListIndex)) {
        SetDlgItemText(hwnd(), kNote, kIndexNotSetUpText);
        return;
    }
    manager->request_all_lists(online::ServiceAddress(online::kListIndex) + "xml/list.xml");
}

bool CPageCommend::OnMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != kRelayMessage) return false;
    *result = 0;
    // Null once the destructor has begun; a message that still comes in then has nothing to read.
    if (!relay_) return true;
    for (const CommendEvent& event : relay_->Take()) {
        if (event.kind == CommendEvent::Kind::kIndex) {
            SetDlgItemText(hwnd(), kNote, L"");
            Fill(event.rows);
        } else if (event.kind == CommendEvent::Kind::kIndexFailed) {
            SetDlgItemText(hwnd(), kNote, CommendStatusText(event));
        } else {
            SetStatus(event.index, CommendStatusText(event));
        }
    }
    return true;
}

void CPageCommend::Fill(const std::vector<CommendRow>& rows) {
    HWND list = GetDlgItem(kList);
    if (!list) return;
    platform::SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        const CommendRow& row = rows[i];
        // Inserting sets column 0; the other cells can be set only once the row exists.
        ListView_InsertItem(list, static_cast<int>(i), row.number.c_str());
        SetCell(list, static_cast<int>(i), 1, row.name);
        SetCell(list, static_cast<int>(i), 2, row.count);
        if (row.subscribed) {
            // Checked by the page itself: the list is kept already, not asked for again.
            suppress_ = true;
            ListView_SetCheckState(list, static_cast<int>(i), true);
            // The list view sends LVN_ITEMCHANGED while the call above runs, so the flag needs to
            // cover just that call and is down again for the user's own clicks.
            suppress_ = false;
        }
        SetCell(list, static_cast<int>(i), 3, kStatusFetched);
    }
}

void CPageCommend::SetStatus(int row, const wchar_t* text) {
    HWND list = GetDlgItem(kList);
    // A list the manager does not keep comes as a row past the end: nothing to show.
    if (!list || row < 0 || row >= ListView_GetItemCount(list)) return;
    SetCell(list, row, 3, text);
}

bool CPageCommend::OnNotify(const NMHDR* header, LRESULT* result) {
    if (header->idFrom != static_cast<UINT_PTR>(kList) || header->code != LVN_ITEMCHANGED) return false;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    *result = 0;
    // An item of -1 stands for a change to all items and names no single list.
    if (!(change->uChanged & LVIF_STATE) || change->iItem < 0) return true;
    // Selecting or focusing a row changes its state too, so the old and the new state are both
    // passed to tell a tick from those.
    switch (BoxChange(change->uOldState, change->uNewState, suppress_)) {
    case CommendChange::kRequest: online::GetListManager()->request_list(change->iItem); break;
    case CommendChange::kUnsubscribe: online::GetListManager()->unsubscribe(change->iItem); break;
    case CommendChange::kNone: break;
    }
    return true;
}

}  // namespace orvo::ui
