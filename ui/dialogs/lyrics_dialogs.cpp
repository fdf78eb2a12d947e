/*
 * Searches for lyrics, downloads them and ties a lyrics file to one media item, in two dialogs
 * that both end in BindLyricsFile. In the search dialog the work is asynchronous: Search and
 * Download hand a request and the dialog's window to the holder, and the answers come back as
 * window messages to DialogProc, which fills the list or binds the file. candidates_ links the
 * steps, as a list row is used as an index into it. The assign dialog needs no holder: it takes a
 * path from the edit field and binds it or clears the binding.
 */
#include "ui/dialogs/lyrics_dialogs.h"

#include <sys/stat.h>

#include <cwchar>
#include <filesystem>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/media_library.h"
#include "lyrics/lyrics_lookup.h"
#include "online/service_addresses.h"
#include "platform/msgbox/message_box.h"
#include "platform/window/geometry.h"
#include "platform/window/list_view.h"
#include "platform/window/window_pos.h"
#include "ui/dialogs/lyrics_file_dialog.h"
#include "ui/songlist/list_commands.h"

namespace orvo {

using namespace platform;

namespace {

// Both limits count a terminator, so ItemText with 260 keeps at most 259 characters and the song
// text at most 999.
constexpr int kPathMax = 260;
constexpr int kSongTextMax = 1000;

// True only for a regular file, or a link that leads to one: stat follows links, and S_ISREG turns
// folders away. An empty path fails before stat is asked.
bool FileExists(const std::wstring& path) {
    struct stat info;
    const std::string bytes = netbase::WideToUtf8(path);
    return !bytes.empty() && stat(bytes.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Cuts the text without telling the user, so a longer path reaches the caller shortened and may
// name no file. `max` must be at least 1.
std::wstring ItemText(HWND dialog, int id, int max) {
    std::wstring text = GetDlgItemText(dialog, id);
    if (text.size() > static_cast<size_t>(max - 1)) text.resize(static_cast<size_t>(max - 1));
    return text;
}

// Through UTF-8: the wide forms of std::filesystem follow the C locale,
// which cannot hold every name.
std::wstring NormalPath(const std::wstring& path) {
    // Works on the text alone, so "a/b/../c.lrc" becomes "a/c.lrc" whether or not the folders
    // exist, and links are not resolved.
    const std::string normal = std::filesystem::path(netbase::WideToUtf8(path)).lexically_normal().string();
    return netbase::Utf8ToWide(normal);
}

// Rectangles are left, top, right, bottom: the search button {338, 10, 408, 36} is 70 wide and 26
// high. Labels carry -1 because no code addresses them.
DialogTemplate SearchLayout() {
    return DialogTemplate{L"在线搜索并下载歌词", 420, 330, {
        {DialogItem::kStatic, -1, L"歌名:", {12, 15, 48, 33}},
        {DialogItem::kEdit, CLyricsSearchDlg::kTitle, L"", {52, 12, 200, 34}, ES_AUTOHSCROLL},
        {DialogItem::kStatic, -1, L"歌手:", {210, 15, 246, 33}},
        {DialogItem::kEdit, CLyricsSearchDlg::kArtist, L"", {250, 12, 330, 34}, ES_AUTOHSCROLL},
        {DialogItem::kButton, CLyricsSearchDlg::kSearch, L"搜索", {338, 10, 408, 36}},
        {DialogItem::kListView, CLyricsSearchDlg::kCandidates, L"", {12, 46, 408, 222}},
        {DialogItem::kStatic, -1, L"保存为:", {12, 235, 60, 253}},
        {DialogItem::kEdit, CLyricsSearchDlg::kSaveAs, L"", {64, 232, 408, 254}, ES_AUTOHSCROLL},
        {DialogItem::kCheckBox, CLyricsSearchDlg::kAssign, L"下载后与歌曲文件进行关联", {12, 262, 408, 282}},
        {DialogItem::kDefButton, IDOK, L"下载", {250, 294, 324, 320}},
        {DialogItem::kButton, IDCANCEL, L"关闭", {334, 294, 408, 320}},
    }};
}

// The song field is read-only, since it only shows which item is bound; the path field can be
// typed into as well as filled by the browse button.
DialogTemplate AssignLayout() {
    return DialogTemplate{L"关联歌词", 420, 120, {
        {DialogItem::kStatic, -1, L"歌词标题:", {12, 15, 80, 33}},
        {DialogItem::kEdit, CLyricsAssignDlg::kSong, L"", {84, 12, 408, 34}, ES_READONLY | ES_AUTOHSCROLL},
        {DialogItem::kStatic, -1, L"歌词:", {12, 49, 80, 67}},
        {DialogItem::kEdit, CLyricsAssignDlg::kPath, L"", {84, 46, 326, 68}, ES_AUTOHSCROLL},
        {DialogItem::kButton, CLyricsAssignDlg::kBrowse, L"浏览...", {334, 44, 408, 70}},
        {DialogItem::kButton, CLyricsAssignDlg::kUnbind, L"撤消关联", {12, 84, 100, 110}},
        {DialogItem::kDefButton, IDOK, L"关联", {250, 84, 324, 110}},
        {DialogItem::kButton, IDCANCEL, L"取消", {334, 84, 408, 110}},
    }};
}

}  // namespace

// The property is written before the library is told, so whoever reacts to the call finds the new
// path. Without a library the item still keeps the property; a null item is ignored.
void BindLyricsFile(IMedia* item, const std::wstring& path) {
    if (!item) return;
    item->SetProperty(L"lrcfile", path.c_str());
    ComPtr<IMediaLibrary> library;
    if (GetMediaLibrary(library.put()) == S_OK && library) library->TouchCurrentItem(item, 1);
}

// ---- search -------------------------------------------------------------------

CLyricsSearchDlg::CLyricsSearchDlg(IMedia* item) : Dialog(SearchLayout()), item_(item) {}

// Closing deletes the holder, which aborts what it still runs.
CLyricsSearchDlg::~CLyricsSearchDlg() = default;

// Needs the list control to exist, so it runs from WM_INITDIALOG. A client width of 396 gives
// columns of 264 - 20 = 244 and 132, together 376; the remaining 20 pixels leave room for a
// vertical scroll bar.
void CLyricsSearchDlg::InitList() {
    const HWND list = GetDlgItem(kCandidates);
    platform::SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    RECT client{};
    GetClientRect(list, &client);
    const int width = client.right - client.left;
    const struct {
        const wchar_t* heading;
        int width;
    } columns[] = {{L"歌名", width * 2 / 3 - 20}, {L"歌手", width / 3}};
    // The mask names the members that are set here, so the list reads no others. The const_cast
    // only satisfies the structure's type: inserting a column reads the heading.
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column;
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = columns[i].width;
        column.pszText = const_cast<wchar_t*>(columns[i].heading);
        platform::SendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

// Makes the holder on first use when WM_INITDIALOG had no title or artist to make it for. One of
// the two fields is enough to search; both checks return before the button is disabled, so the
// user can try again at once.
void CLyricsSearchDlg::Search() {
    if (!holder_) holder_ = std::make_unique<lyrics::lyrics_holder>();
    const std::wstring title = GetDlgItemText(hwnd(), kTitle);
    const std::wstring artist = GetDlgItemText(hwnd(), kArtist);
    if (title.empty() && artist.empty()) return;
    // Without an address the search could only end in silence.
    if (!online::ServiceSetUp(online::kLyricsSearch)) {
        MessageBox(hwnd(), lyrics::kLyricsServiceNotSetUp, ui::kProgramCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    // DialogProc enables the button again on WM_LYRICS_CANDIDATES. The list and candidates_ are
    // emptied together, so no row of the previous result can be downloaded meanwhile.
    holder_->search(title, artist, hwnd());
    EnableWindow(GetDlgItem(kSearch), FALSE);
    candidates_.clear();
    ListView_DeleteAllItems(GetDlgItem(kCandidates));
}

// Keeps its own copy, because RowSelected and Download look rows up long after the message is
// handled. Row i is inserted for candidates_[i], and that order must hold for the lookups to find
// the right entry.
void CLyricsSearchDlg::ShowCandidates(const std::deque<lyrics::LyricsCandidate>& candidates) {
    candidates_ = candidates;
    const HWND list = GetDlgItem(kCandidates);
    ListView_DeleteAllItems(list);
    for (size_t i = 0; i < candidates_.size(); ++i) {
        const int row = ListView_InsertItem(list, static_cast<int>(i), candidates_[i].title.c_str());
        // A negative row means the insertion failed, so there is no row to give an artist.
        if (row >= 0) ListView_SetItemText(list, row, 1, candidates_[i].artist.c_str());
    }
    EnableWindow(GetDlgItem(kSearch), TRUE);
}

// Suggests a name without an extension, as Download appends ".lrc": title "Song" and artist "Band"
// give "Song - Band", saved as "Song - Band.lrc".
void CLyricsSearchDlg::RowSelected(int row) {
    if (row < 0 || static_cast<size_t>(row) >= candidates_.size()) return;
    SetDlgItemText(hwnd(), kSaveAs, (candidates_[row].title + L" - " + candidates_[row].artist).c_str());
}

// Starting from -1 searches from the first row; the result is -1 when nothing is selected, which
// Download checks for.
int CLyricsSearchDlg::SelectedRow() const { return ListView_GetNextItem(GetDlgItem(kCandidates), -1, LVNI_SELECTED); }

// Reached from the download button and from a double click in the list, so it checks the holder
// and the row itself. A double click on empty space may come with no row selected.
void CLyricsSearchDlg::Download() {
    const int row = SelectedRow();
    if (!holder_ || row < 0 || static_cast<size_t>(row) >= candidates_.size()) return;
    const std::wstring name = GetDlgItemText(hwnd(), kSaveAs);
    EnableWindow(GetDlgItem(IDOK), FALSE);
    if (name.empty()) return;
    // The folder's name cleaning keeps a name from the service inside the
    // lyrics folder ("../x" stays one file there).
    const std::wstring place = holder_->lyrics_path(name + L".lrc");
    if (place.empty()) {
        // No lyrics folder to save into: nothing starts, so no answer would
        // ever give the button back.
        EnableWindow(GetDlgItem(IDOK), TRUE);
        return;
    }
    // The address comes from the candidate and only the file name from the edit field.
    // WM_LYRICS_DOWNLOADED brings the answer and gives the button back.
    holder_->download(candidates_[row].url, place, hwnd());
}

// A null path binds nothing but still gives the button back. The check box is read now, not when
// the download began, so the user can change it while waiting.
void CLyricsSearchDlg::Downloaded(const wchar_t* path) {
    if (path && item_ && IsDlgButtonChecked(hwnd(), kAssign) == BST_CHECKED)
        BindLyricsFile(item_.get(), NormalPath(path));
    EnableWindow(GetDlgItem(IDOK), TRUE);
}

BOOL CLyricsSearchDlg::DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG: {
        CenterWindow();
        InitList();
        if (item_) {
            SetDlgItemText(hwnd(), kTitle, item_->GetTitle());
            SetDlgItemText(hwnd(), kArtist, item_->GetArtist());
        }
        ComPtr<IConfig> config;
        // Without a configuration the box starts unchecked.
        const bool assign = GetConfig(config.put()) == S_OK && config && config->GetBool(L"lyrics.auto-assign");
        CheckDlgButton(hwnd(), kAssign, assign ? BST_CHECKED : BST_UNCHECKED);
        if (!item_) EnableWindow(GetDlgItem(kAssign), FALSE);
        // Both getters must return a string, not null, as their first characters are read here. An
        // item with neither text gets its holder later, in Search.
        if (item_ && (*item_->GetTitle() || *item_->GetArtist())) holder_ = std::make_unique<lyrics::lyrics_holder>();
        result = TRUE;
        return TRUE;
    }
    case WM_COMMAND:
        // Lets only clicks through; notifications such as a change in an edit field arrive as
        // WM_COMMAND too.
        if (HIWORD(wparam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wparam)) {
        case kSearch: Search(); return TRUE;
        case IDOK: Download(); return TRUE;
        default: return FALSE;
        }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lparam);
        if (!hdr || hdr->idFrom != static_cast<UINT_PTR>(kCandidates)) return FALSE;
        if (hdr->code == LVN_ITEMCHANGED) {
            auto* change = reinterpret_cast<NMLISTVIEW*>(hdr);
            // The list also reports focus changes and rows that lose the selection. Moving from
            // row 0 to row 1 reports both rows, and only row 1, which gains the selection, fills
            // the name.
            if ((change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED)) RowSelected(change->iItem);
        } else if (hdr->code == NM_DBLCLK) {
            Download();
        }
        return TRUE;
    }
    case lyrics::WM_LYRICS_CANDIDATES:
        // wParam is followed as a pointer only when the holder calls the answer current; otherwise
        // the list stays as it is and just the search button returns.
        if (holder_ && holder_->answer_is_current())
            ShowCandidates(*reinterpret_cast<const std::deque<lyrics::LyricsCandidate>*>(wparam));
        else
            EnableWindow(GetDlgItem(kSearch), TRUE);
        return TRUE;
    case lyrics::WM_LYRICS_DOWNLOADED:
        Downloaded(reinterpret_cast<const wchar_t*>(lparam));
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- assign -------------------------------------------------------------------

CLyricsAssignDlg::CLyricsAssignDlg(IMedia* item) : Dialog(AssignLayout()), item_(item) {}

BOOL CLyricsAssignDlg::DialogProc(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) {
    switch (msg) {
    case WM_INITDIALOG:
        CenterWindow();
        if (item_) {
            std::wstring song = std::wstring(item_->GetTitle()) + L" - " + item_->GetArtist();
            // The title and artist have no limit of their own, so the joined text is cut to 999
            // characters.
            if (song.size() > kSongTextMax - 1) song.resize(kSongTextMax - 1);
            SetDlgItemText(hwnd(), kSong, song.c_str());
            SetDlgItemText(hwnd(), kPath, item_->GetLrcFile());
        }
        result = TRUE;
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wparam) != BN_CLICKED) return FALSE;
        switch (LOWORD(wparam)) {
        case kBrowse: {
            // Only fills the field; nothing is bound until OK. A cancelled chooser returns an
            // empty path and leaves the field alone.
            const std::wstring path = ChooseLyricsFile(hwnd(), ItemText(hwnd(), kPath, kPathMax));
            if (!path.empty()) SetDlgItemText(hwnd(), kPath, path.c_str());
            return TRUE;
        }
        case IDOK:
            if (item_) {
                const std::wstring path = ItemText(hwnd(), kPath, kPathMax);
                // An emptied field does not undo a binding: FileExists refuses the empty path and
                // the item keeps its file. Undoing goes through kUnbind.
                if (FileExists(path)) BindLyricsFile(item_.get(), path);
            }
            EndDialog(IDOK);
            return TRUE;
        case kUnbind:
            // The empty path is what clears the binding. The dialog ends with IDOK here too, so
            // its result does not tell binding from unbinding.
            if (item_) BindLyricsFile(item_.get(), L"");
            EndDialog(IDOK);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace orvo
