/*
 * Shows one row of a media list in a modeless window and keeps that row number right while the
 * list changes beneath it. index_ names the shown row, and Refill clears the controls and fills
 * them from it. List events enter through OnListEvent: those raised on the dialog's own thread are
 * handled at once, others are queued and posted, and both end in ListEventNow. A change to title,
 * artist or album enables Save, which writes all three to the list item and tells the library.
 */
#include "ui/dialogs/media_info_dlg.h"

#include "base/string_conversions.h"
#include "core/genre_index.h"
#include "online/service_addresses.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"
#include "ui/dialogs/media_info_fields.h"

namespace orvo::ui {

using namespace platform;

namespace {

// List events of other threads wait here for the dialog's thread.
constexpr UINT WM_INFODLG_LIST_EVENTS = WM_USER + 2;

// Positions run down from y, one kRow (28) per line: the file name stands at 12, the genre line at
// 124 and the comment at 152. The group box then spans 184 to 282 and its three rows start at 202,
// 230 and 258, so the last field ends at 280, just inside it. The buttons stand at 304 and the
// dialog is 342 high. A row added above shifts all that follows, but the 3 * kRow terms must
// follow the number of format rows.
DialogTemplate Layout() {
    constexpr int kLabelLeft = 12, kLabelRight = 66, kFieldLeft = 70, kRight = 388, kRow = 28;
    std::vector<DialogItem> items;
    auto row = [&](int top, const wchar_t* label, DialogItem::Kind kind, int id, DWORD style = 0) {
        items.push_back({DialogItem::kStatic, -1, label, {kLabelLeft, top + 3, kLabelRight, top + 21}});
        items.push_back({kind, id, L"", {kFieldLeft, top, kRight, top + 22}, style});
    };
    int y = 12;
    row(y, L"文件名:", DialogItem::kEdit, CMediaInfoDlg::kFileName, ES_READONLY | ES_AUTOHSCROLL);
    row(y += kRow, L"标  题:", DialogItem::kEdit, CMediaInfoDlg::kTitle, ES_AUTOHSCROLL);
    row(y += kRow, L"艺术家:", DialogItem::kEdit, CMediaInfoDlg::kArtist, ES_AUTOHSCROLL);
    row(y += kRow, L"专  辑:", DialogItem::kEdit, CMediaInfoDlg::kAlbum, ES_AUTOHSCROLL);
    y += kRow;
    items.push_back({DialogItem::kStatic, -1, L"流  派:", {kLabelLeft, y + 3, kLabelRight, y + 21}});
    items.push_back({DialogItem::kComboBox, CMediaInfoDlg::kGenre, L"", {kFieldLeft, y, 210, y + 22}});
    items.push_back({DialogItem::kStatic, -1, L"年份:", {222, y + 3, 262, y + 21}});
    items.push_back({DialogItem::kEdit, CMediaInfoDlg::kYear, L"", {266, y, 316, y + 22}, ES_READONLY});
    items.push_back({DialogItem::kStatic, -1, L"音轨:", {324, y + 3, 358, y + 21}});
    items.push_back({DialogItem::kEdit, CMediaInfoDlg::kTrack, L"", {360, y, kRight, y + 22}, ES_READONLY});
    row(y += kRow, L"备  注:", DialogItem::kEdit, CMediaInfoDlg::kComment, ES_READONLY | ES_AUTOHSCROLL);
    // The format, in two columns of read-only fields.
    y += kRow + 8;
    items.push_back({DialogItem::kGroupBox, -1, L"音频信息", {kLabelLeft - 4, y - 4, kRight + 4, y + 3 * kRow + 10}});
    y += 14;
    struct Field {
        const wchar_t* label;
        int id;
    };
    const Field left[] = {{L"长度:", CMediaInfoDlg::kLength}, {L"编码:", CMediaInfoDlg::kCoding},
                          {L"声道:", CMediaInfoDlg::kChannels}};
    const Field right[] = {{L"频率:", CMediaInfoDlg::kSampleRate}, {L"比特:", CMediaInfoDlg::kBits},
                           {L"码率:", CMediaInfoDlg::kByteRate}};
    for (int i = 0; i < 3; ++i) {
        const int top = y + i * kRow;
        items.push_back({DialogItem::kStatic, -1, left[i].label, {kLabelLeft + 4, top + 3, 56, top + 21}});
        items.push_back({DialogItem::kEdit, left[i].id, L"", {58, top, 228, top + 22}, ES_READONLY});
        items.push_back({DialogItem::kStatic, -1, right[i].label, {240, top + 3, 280, top + 21}});
        items.push_back({DialogItem::kEdit, right[i].id, L"", {282, top, kRight - 4, top + 22}, ES_READONLY});
    }
    y += 3 * kRow + 18;
    items.push_back({DialogItem::kButton, CMediaInfoDlg::kPrevious, L"上一首", {12, y, 82, y + 26}});
    items.push_back({DialogItem::kButton, CMediaInfoDlg::kNext, L"下一首", {88, y, 158, y + 26}});
    items.push_back({DialogItem::kButton, CMediaInfoDlg::kSave, L"保存到文件", {218, y, 306, y + 26}});
    // The default button closes, and Close() does not write pending edits back.
    items.push_back({DialogItem::kDefButton, IDCANCEL, L"关闭", {312, y, kRight, y + 26}});
    return DialogTemplate{L"文件属性", kRight + 12, y + 38, items};
}

}  // namespace

// OnListEvent compares the calling thread with this one, so the dialog must be constructed on the
// thread that runs its window.
CMediaInfoDlg::CMediaInfoDlg() : Dialog(Layout()), thread_(GetCurrentThreadId()) {}

// Events are cut off before the window goes. If the window still exists, WM_DESTROY calls Unadvise
// again, so a second call must do no harm.
CMediaInfoDlg::~CMediaInfoDlg() {
    Unadvise();
    DestroyWindow();
}

void CMediaInfoDlg::SetField(int id, const std::wstring& text) { SetDlgItemText(hwnd(), id, text.c_str()); }

// A null list keeps the current one and only moves the row. For another list, shown_ must change
// together with list_, or OnListEvent would go on accepting the old list's events.
void CMediaInfoDlg::SetItem(IMediaList* list, int row) {
    if (list && (!list_ || !list_->IsSame(list))) {
        list_ = ComPtr<IMediaList>(list);
        shown_ = list;
        index_ = -1;  // a new list always refills
    }
    if (row != index_) {
        index_ = row;
        Refill();
    }
}

void CMediaInfoDlg::Refill() {
    if (!hwnd()) return;
    // Setting an edit's text raises EN_CHANGE just as typing does. The flag keeps DialogProc from
    // taking the fill for a user's edit and enabling Save.
    filling_ = true;
    Clear();
    FillItem();
    EnableSteps();
    filling_ = false;
}

// Every edit field (the ones the dialog never fills included), the genre, Save.
void CMediaInfoDlg::Clear() {
    for (HWND edit = FindWindowEx(hwnd(), nullptr, WC_EDIT, nullptr); edit;
         edit = FindWindowEx(hwnd(), edit, WC_EDIT, nullptr))
        SetWindowText(edit, L"");
    SendDlgItemMessage(hwnd(), kGenre, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EnableWindow(GetDlgItem(kSave), FALSE);
}

void CMediaInfoDlg::FillItem() {
    ComPtr<IMedia> item;
    // With no list, or a row that has no item, the fields stay as Clear left them.
    if (!list_ || list_->GetItem(index_, item.put()) != S_OK || !item) return;
    SetField(kFileName, FileNameText(item.get(), list_->GetType(), online::ServiceAddress(online::kCookieDomain)));
    SetField(kTitle, item->GetTitle());
    SetField(kArtist, item->GetArtist());
    SetField(kAlbum, item->GetAlbum());
    SetField(kLength, DurationText(item->GetDuration()));
    MediaFormat format;
    // Without format information the tags above still show, and the format fields and genre stay
    // blank.
    if (item->LoadInfo(&format) != S_OK) return;
    SetField(kCoding, CodingText(format.format));
    SetField(kChannels, ChannelsText(format.channels));
    SetField(kSampleRate, SampleRateText(format.sample_rate));
    SetField(kBits, BitsText(format.bits));
    SetField(kByteRate, ByteRateText(format.byte_rate));
    // The genre code serves directly as the combo box index, because WM_INITDIALOG adds the names
    // in table order. Codes from kGenreCount up select nothing.
    if (format.genre < kGenreCount) SendDlgItemMessage(hwnd(), kGenre, CB_SETCURSEL, format.genre, 0);
}

void CMediaInfoDlg::EnableSteps() { EnableSteps(list_ ? static_cast<int>(list_->GetCount()) : 0); }

// The count is a parameter because during a removal the list still counts the item that is about
// to go. With row 3 shown and a count of 4, 3 + 1 equals 4 and Next is disabled.
void CMediaInfoDlg::EnableSteps(int count) {
    EnableWindow(GetDlgItem(kPrevious), index_ != 0);
    EnableWindow(GetDlgItem(kNext), index_ + 1 != count);
}

void CMediaInfoDlg::Save() {
    EnableWindow(GetDlgItem(kSave), FALSE);
    ComPtr<IMedia> item;
    if (!list_ || list_->GetItem(index_, item.put()) != S_OK || !item) return;
    const std::pair<int, const wchar_t*> fields[] = {{kTitle, L"title"}, {kArtist, L"artist"}, {kAlbum, L"album"}};
    for (const auto& [id, name] : fields) item->SetProperty(name, GetDlgItemText(hwnd(), id).c_str());
    ComPtr<IMediaLibrary> library;
    // Tells the library's listeners that the row changed. This dialog's own OnListEvent passes
    // over kListChanged, so saving does not refill the fields.
    if (GetMediaLibrary(library.put()) == S_OK && library) library->FireListEvent(list_.get(), kListChanged, index_, -1, -1);
}

void CMediaInfoDlg::Close() {
    list_ = nullptr;
    shown_ = nullptr;
    index_ = 0;
    // The owner is read while the window still exists, and told only after it is gone. No member
    // is used after the send, since the view lets go of the dialog in response.
    const HWND view = owner();
    DestroyWindow();
    if (view) platform::SendMessage(view, WM_INFODLG_CLOSED, 0, 0);
}

void CMediaInfoDlg::OnListEvent(int code, IMediaList* list, int a, int, int) {
    if (code != kListAdded && code != kListRemoved) return;
    // Only the atomic pointer is compared here, because this may run on another thread while the
    // dialog's thread replaces list_.
    if (!list || list != shown_.load()) return;
    if (GetCurrentThreadId() == thread_) {
        ListEventNow(code, a, false);
        return;
    }
    // The download manager's thread, holding the list's lock: record and
    // post, never wait for the dialog's thread.
    if (pending_.Push(PendingListEvent{list, code, a, -1})) PostMessage(WM_INFODLG_LIST_EVENTS, 0, 0);
}

// `done`: the removal has happened already (an event of another thread,
// handed over); otherwise the item is about to go.
void CMediaInfoDlg::ListEventNow(int code, int row, bool done) {
    if (!list_) return;
    if (code == kListRemoved) {
        // The count as it will be once the item is gone: removing from 5 items gives 4 here,
        // whether the list still holds the item or not.
        const int count = static_cast<int>(list_->GetCount()) - (done ? 0 : 1);  // after the removal
        if (row == index_) {
            if (count <= 0) {
                index_ = 0;
                filling_ = true;
                Clear();
                filling_ = false;
            } else if (row >= count) {
                // The last item went: show the one before it.
                index_ = count - 1;
                Refill();
            } else if (done) {
                Refill();  // the following item stands at the row now
            } else {
                // Show the following item while it still stands after the row;
                // once the removal is done the row names it.
                index_ = row + 1;
                // With row 2 of 5 going, the fields are filled from row 3 and index_ then returns
                // to 2, the place that item takes after the removal.
                Refill();
                index_ = row;
            }
        } else if (row < index_) {
            // Removing row 1 while row 3 is shown makes it row 2. The item is the same, so nothing
            // is refilled and unsaved edits stay.
            --index_;  // the shown item moves up with the rest
        }
    } else if (code == kListAdded && row >= 0 && row <= index_ && done) {
        ++index_;
    }
    // Corrects the buttons Refill set from the list's present count. If row 4 of 5 is about to go,
    // row 3 is shown and Refill leaves Next enabled (4 against 5); the count of 4 passed here
    // disables it.
    EnableSteps(static_cast<int>(list_->GetCount()) - (code == kListRemoved && !done ? 1 : 0));
}

BOOL CMediaInfoDlg::DialogProc(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG: {
        CenterWindow();
        for (int i = 0; i < kGenreCount; ++i) {
            const std::wstring name = netbase::Utf8ToWide(kGenreNames[i]);
            SendDlgItemMessage(hwnd(), kGenre, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        ComPtr<IMediaLibrary> library;
        if (GetMediaLibrary(library.put()) == S_OK && library) Advise(library.get());
        result = TRUE;
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        const UINT code = HIWORD(wparam);
        if ((id == kTitle || id == kArtist || id == kAlbum) && code == EN_CHANGE) {
            // Only user edits get here with filling_ false; the next Refill or Save disables the
            // button again.
            if (!filling_) EnableWindow(GetDlgItem(kSave), TRUE);
            return TRUE;
        }
        if (code != BN_CLICKED) return FALSE;
        switch (id) {
        case kSave: Save(); return TRUE;
        case kPrevious:
            if (index_ > 0) {
                --index_;
                Refill();
            }
            return TRUE;
        case kNext:
            ++index_;
            if (list_ && index_ < static_cast<int>(list_->GetCount())) Refill();
            return TRUE;
        case IDCANCEL: Close(); return TRUE;
        default: return FALSE;
        }
    }
    case WM_INFODLG_LIST_EVENTS:
        // The shown list may have been replaced or dropped since the event was queued, so each
        // event is checked against list_ again. By now the change is done, hence true.
        for (const PendingListEvent& e : pending_.Take())
            if (list_ && e.list == list_.get()) ListEventNow(e.code, e.a, true);
        return TRUE;
    case WM_DESTROY:
        // Ends the subscription however the window is destroyed, so that no list event is handled
        // for a window that is gone.
        Unadvise();
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace orvo::ui
