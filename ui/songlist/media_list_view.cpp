/*
 * Turns a list-view control into the view of one media list by subclassing it and its header. The
 * control holds little more than a row count, selection and column widths: cell text is fetched
 * from the list when asked for, and rows and headings are drawn here in theme colours. List events
 * on the window's thread act at once or gather as removals, while those from other threads are
 * recorded and handled after a posted message. Download signals are also passed on as messages.
 * Attach must come before SetList for the control to be filled, and Stop lets go of everything
 * when the window ends.
 */
#include "ui/songlist/media_list_view.h"

#include <algorithm>

#include "base/string_conversions.h"
#include "core/config.h"
#include "core/download_signals.h"
#include "online/file_downloader.h"
#include "online/song_download.h"
#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/menu/track_popup.h"
#include "platform/shell/special_folders.h"
#include "platform/window/drop_files.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "ui/commands/list_menus.h"
#include "ui/commands/shared_menu.h"
#include "ui/dialogs/media_info_dlg.h"
#include "ui/songlist/info_runner.h"
#include "ui/songlist/list_commands.h"

using namespace platform;

namespace orvo::ui {
namespace {

// The colours until the theme gives its own, properties 3802 to 3810. The
// error text has no value of its own elsewhere: a grey that reads as "not
// playable" on both row backgrounds.
constexpr COLORREF kDefaultColours[MediaListView::kColourCount] = {
    RGB(255, 255, 255), RGB(38, 100, 200), RGB(84, 122, 197), RGB(1, 237, 188), RGB(142, 145, 252),
    RGB(255, 255, 255), RGB(76, 97, 143),  RGB(215, 230, 245), RGB(160, 160, 160),
};

// The longest cell text DrawRow asks the control for.
constexpr int kTextMax = 260;
constexpr int kHeaderTextMax = 100;
// The "- 6" in the drawing and hit-test code is half of this size, rounded down; the two must
// change together.
constexpr int kIconSize = 13;
constexpr int kIconResource = 227;

// Room a heading needs beside its text, and a cell beside its text (2 pixels
// at the left of left-aligned text, 5 at the right of right-aligned text).
constexpr int kHeadingPad = 4;
constexpr int kCellPad = 7;
// A long list's vertical scroll bar takes room the columns must leave.
constexpr int kScrollBarRoom = 16;

// The widest cell text each fixed column must show whole.
const wchar_t* CellSample(int column) {
    // A null result means the column has no fixed sample, so FitShownColumns takes its least width
    // from the heading, the row digits or the icon.
    switch (column) {
    case kColumnDuration: return L"00:00";
    case kColumnSize: return L"99999.99";
    case kColumnPercent: return L"100.00%";
    case kColumnState: return L"等待";
    default: return nullptr;
    }
}

// The view's own tag reader unless a test puts another in.
std::function<std::unique_ptr<IRowReader>()>& ReaderFactory() {
    // Made on the first call and never deleted, so the factory remains usable while other static
    // objects are being destroyed at exit.
    static auto* factory =
        new std::function<std::unique_ptr<IRowReader>()>([] { return std::make_unique<InfoRunner>(); });
    return *factory;
}

// Returns a reference so that SetActionLog can assign through it. Null is the normal state, and
// callers test for it before logging.
IViewActionLog*& ActionLog() {
    static IViewActionLog* log = nullptr;
    return log;
}

constexpr int kIconHit = 13;
// Both end ids are usable, hence the + 1. It caps how many library lists FillAddToMenu looks at,
// so an id cannot run past ID_ADD_TO_LAST.
constexpr int kAddToLimit = ID_ADD_TO_LAST - ID_ADD_TO_FIRST + 1;

ComPtr<IMediaLibrary> Library() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

UINT Alignment(int fmt) {
    // The mask drops the other format bits, such as sort arrows or image flags, which would
    // otherwise keep the value from matching a case.
    switch (fmt & HDF_JUSTIFYMASK) {
    case HDF_CENTER: return DT_CENTER;
    case HDF_RIGHT: return DT_RIGHT;
    default: return DT_LEFT;
    }
}

}  // namespace

MediaListView::MediaListView() { std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), colours_); }

MediaListView::~MediaListView() {
    // Before the members go: no other thread may still be inside a notification
    // or a download slot (a signal emits under its own lock, so this waits).
    disconnect_all();
    // Stop returns at once when no window is attached, so the library subscription is also ended
    // here on its own.
    Unadvise();
    Stop();
    // The icon strip is used only by DrawRow and is never handed to the control, so the view
    // itself must free it.
    if (icons_) ImageList_Destroy(icons_);
}

void MediaListView::SetReaderFactory(std::function<std::unique_ptr<IRowReader>()> factory) {
    ReaderFactory() = std::move(factory);
}

void MediaListView::SetActionLog(IViewActionLog* log) { ActionLog() = log; }

// Works on the handle it is given and uses no member, so it does not depend on Attach having run.
void MediaListView::InsertColumns(HWND list) {
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    DragAcceptFiles(list, TRUE);
    // Rows are as high as the small images: a 1 by 18 list sets them, and
    // the list is not needed after that.
    HIMAGELIST rows = ImageList_Create(1, 18, ILC_COLOR32, 1, 0);
    SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows));
    ImageList_Destroy(rows);
    const auto width = [list](const wchar_t* sample) {
        return static_cast<int>(SendMessage(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(sample)));
    };
    // The same sample as in ApplyColumns, so the time and icon columns start at the width the
    // column plan is later worked out with.
    const int narrow = width(L"00:0000");
    struct Column {
        const wchar_t* heading;
        int fmt;
        int width;
    };
    // A row's place in this table becomes its column index, which the kColumn constants must
    // match. The last three columns start at width 0 and stay invisible until a column plan gives
    // them room.
    const Column columns[kSongColumnCount] = {
        {L"", LVCFMT_RIGHT, width(L"000000")}, {L"歌曲", LVCFMT_LEFT, 90},      {L"歌手", LVCFMT_LEFT, 50},
        {L"专辑", LVCFMT_LEFT, 80},            {L"时间", LVCFMT_RIGHT, narrow}, {L"播放", LVCFMT_RIGHT, narrow},
        {L"添加到", LVCFMT_RIGHT, narrow},     {L"下载", LVCFMT_RIGHT, narrow}, {L"大小(KB)", LVCFMT_RIGHT, 0},
        {L"百分比", LVCFMT_RIGHT, 0},          {L"状态", LVCFMT_RIGHT, 0},
    };
    for (int i = 0; i < kSongColumnCount; ++i) {
        LVCOLUMNW column;
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = columns[i].fmt;
        column.cx = columns[i].width;
        // The structure serves both reading and writing and so wants a non-const pointer;
        // inserting a column only reads the text.
        column.pszText = const_cast<wchar_t*>(columns[i].heading);
        SendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

// The subclassing comes first because the later steps use hwnd(). The thread id is stored before
// Advise, since list and library events compare against it as soon as they arrive. The scheme is
// fetched before ReadColours, which would otherwise give the default colours.
bool MediaListView::Attach(HWND list_control) {
    if (!SubclassWindow(list_control)) return false;
    thread_ = GetCurrentThreadId();
    ComPtr<Skin::ISkinMgr> skins;
    if (SUCCEEDED(Skin::GetSkinMgr(skins.put()))) skins->Advise(hwnd());
    Skin::GetCurrentScheme(scheme_.put());
    ReadColours();
    if (ComPtr<IMediaLibrary> library = Library()) Advise(library.get());
    header_.SubclassWindow(reinterpret_cast<HWND>(SendMessage(hwnd(), LVM_GETHEADER, 0, 0)));
    LoadIcons();
    return true;
}

// Reached from WM_DESTROY and from the destructor. The reader goes before list_ because it was
// bound to that list's raw pointer. Clearing shown_ makes OnListEvent drop whatever still arrives,
// from any thread.
void MediaListView::Stop() {
    if (!hwnd()) return;
    ComPtr<Skin::ISkinMgr> skins;
    if (SUCCEEDED(Skin::GetSkinMgr(skins.put()))) skins->Unadvise(hwnd());
    reader_.reset();
    info_dialog_.reset();
    closed_dialog_.reset();
    Unadvise();
    list_ = nullptr;
    shown_ = nullptr;
    scheme_ = nullptr;
}

void MediaListView::ReadColours() {
    for (int i = 0; i < kColourCount; ++i) {
        // Starts from the default on each call, so a colour the new theme does not give falls back
        // to the default and not to the previous theme's colour.
        COLORREF c = kDefaultColours[i];
        if (scheme_) scheme_->GetColor(kColourOwner, 0, 0, kFirstColourProperty + i, &c);
        colours_[i] = c;
    }
    // The control paints the area below the last row itself, so it is given the even-row colour to
    // match.
    if (hwnd()) SendMessage(hwnd(), LVM_SETBKCOLOR, 0, static_cast<LPARAM>(colours_[kEvenBack]));
}

void MediaListView::LoadIcons() {
    // The strip is loaded once and does not depend on the theme.
    if (icons_) return;
    const std::string file = ResourceFolder() + "/bitmaps/" + std::to_string(kIconResource) + ".bmp";
    // A program folder without resources still shows its rows, without icons.
    HBITMAP strip = LoadImageW(nullptr, netbase::Utf8ToWide(file).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!strip) return;
    icons_ = ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 3, 0);
    // Magenta pixels become the transparent part. The image list copies the bitmap, so the strip
    // can be deleted right after.
    ImageList_AddMasked(icons_, strip, RGB(255, 0, 255));
    DeleteObject(strip);
}

// ---- the list ---------------------------------------------------------------

int MediaListView::Count() const {
    return static_cast<int>(SendMessage(hwnd(), LVM_GETITEMCOUNT, 0, 0));
}

int MediaListView::RowsPerPage() const { return static_cast<int>(SendMessage(hwnd(), LVM_GETCOUNTPERPAGE, 0, 0)); }

int MediaListView::FirstSelected() const {
    // Gives -1 when nothing is selected; callers treat a negative row as nothing to do.
    return ListView_GetNextItem(hwnd(), -1, LVNI_SELECTED);
}

void MediaListView::RedrawRows(int first, int last) {
    SendMessage(hwnd(), LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last));
}

bool MediaListView::OnOwnThread() const { return GetCurrentThreadId() == thread_; }

void MediaListView::SetList(IMediaList* list) {
    // Removals still waiting were the old list's; the count is set afresh.
    removals_.clear();
    // The reader is bound to the old list, so it goes before list_ changes; QueueVisibleItems
    // makes another when one is needed.
    reader_.reset();
    last_queued_.clear();
    ComPtr<IMediaList> current;
    ComPtr<IMediaLibrary> library = Library();
    if (library) library->GetCurrentList(current.put());
    is_current_list_ = list && current && current->IsSame(list);
    list_ = ComPtr<IMediaList>(list);
    // A plain pointer beside the owning one: OnListEvent, which may run on another thread,
    // compares against it without touching list_.
    shown_ = list;
    if (!hwnd()) return;
    // This message passes through WindowProc, which carries out waiting removals; they were
    // cleared at the top so that old row numbers cannot hit the new list. Repainting is held back
    // because the whole window is invalidated at the end.
    SendMessage(hwnd(), LVM_SETITEMCOUNT, list ? list->GetCount() : 0, LVSICF_NOINVALIDATEALL);
    if (is_current_list_ && list->GetCurrentIndex() != -1)
        SendMessage(hwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(list->GetCurrentIndex()), FALSE);
    ApplyColumns();
    InvalidateRect(hwnd(), nullptr, TRUE);
}

void MediaListView::ApplyColumns() {
    // Drawing is off while the widths change one by one, so the intermediate layouts are not
    // shown.
    SendMessage(hwnd(), WM_SETREDRAW, FALSE, 0);
    hidden_columns_.clear();
    const int narrow = static_cast<int>(SendMessage(hwnd(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"00:0000")));
    ColumnPlan plan;
    // With no list, or no plan for its type, the widths stay as they are and no column counts as
    // hidden.
    if (list_ && ColumnPlanFor(list_->GetType(), narrow, &plan)) {
        for (int column : plan.hidden) {
            SendMessage(hwnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), 0);
            hidden_columns_.push_back(column);
        }
        for (const auto& [column, width] : plan.widths)
            SendMessage(hwnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width);
        FitShownColumns();
    }
    SendMessage(hwnd(), WM_SETREDRAW, TRUE, 0);
}

// The widths above were chosen for a wider list than a small window gives:
// there they would push headings under ellipses and the rows past a
// horizontal scroll bar, so they give way down to what shows whole.
void MediaListView::FitShownColumns() {
    RECT client;
    if (!GetClientRect(hwnd(), &client)) return;
    // Remembered so that FitNumberColumnToCount can tell when the digits change. An empty list
    // counts as one row: 0 gives 1 digit, 1234 gives 4.
    number_digits_ = std::to_wstring(std::max(Count(), 1)).size();
    std::vector<ColumnRoom> shown;
    wchar_t heading[kHeaderTextMax];
    for (int column = 0; column < kSongColumnCount; ++column) {
        if (std::find(hidden_columns_.begin(), hidden_columns_.end(), column) != hidden_columns_.end()) continue;
        ColumnRoom room;
        room.column = column;
        // The fit starts from the widths the control has now, not from the column plan.
        room.width = static_cast<int>(SendMessage(hwnd(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
        room.text = column == kColumnTitle || column == kColumnArtist || column == kColumnAlbum;
        LVCOLUMNW info;
        info.mask = LVCF_TEXT;
        info.pszText = heading;
        info.cchTextMax = kHeaderTextMax;
        // Emptied first, so that a failed read does not leave the previous column's heading in the
        // shared buffer.
        heading[0] = L'\0';
        SendMessage(hwnd(), LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&info));
        if (heading[0]) room.least = HeadingWidth(heading) + kHeadingPad;
        // The row numbers need as many digits as the count has.
        const std::wstring digits(number_digits_, L'0');
        if (const wchar_t* sample = column == kColumnNumber ? digits.c_str() : CellSample(column)) {
            const int text = static_cast<int>(SendMessage(hwnd(), LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(sample)));
            // The larger need wins. If the heading needs 30 pixels and the sample text 40, the
            // least width is 40 + 7 = 47.
            room.least = std::max(room.least, text + kCellPad);
        }
        // The icon columns must hold the 13-pixel icon and the cell padding, so at least 20
        // pixels, even when their heading is narrower.
        if (column >= kColumnPlay && column <= kColumnDownload) room.least = std::max(room.least, kIconSize + kCellPad);
        shown.push_back(room);
    }
    // The scroll bar's room is taken off whether or not the bar shows, so the columns need not
    // change when it appears: a client width of 400 leaves 384.
    for (const auto& [column, width] : FitColumns(shown, client.right - client.left - kScrollBarRoom))
        SendMessage(hwnd(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width);
}

void MediaListView::FitNumberColumnToCount() {
    // Refits only when the digit count changes: going from 9 to 10 rows does, from 10 to 11 does
    // not. This keeps single additions and removals cheap.
    if (!list_ || std::to_wstring(std::max(Count(), 1)).size() == number_digits_) return;
    SendMessage(hwnd(), WM_SETREDRAW, FALSE, 0);
    FitShownColumns();
    SendMessage(hwnd(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwnd(), nullptr, FALSE);
}

// The caller owns the font and must delete it. HeadingWidth and the header's Paint both use it, so
// headings are measured in the font they are drawn in.
HFONT MediaListView::CreateHeadingFont() {
    // The GUI font's size, 200 heavier.
    return CreateFontW(-12, 0, 0, 0, FW_NORMAL + 200, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

// LVM_GETSTRINGWIDTHW would measure with the list's own font, so the heading is measured in a
// memory DC with the heading font selected.
int MediaListView::HeadingWidth(const std::wstring& heading) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateHeadingFont();
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, heading.c_str(), static_cast<int>(heading.size()), &size);
    // A font must not be deleted while a DC has it selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

// Two steps: make the shown list the library's current list, then choose the row in it. The order
// matters, because the row is chosen when the library already points at this list.
void MediaListView::PlayItem(int row) {
    if (!list_) return;
    if (ComPtr<IMediaLibrary> library = Library()) {
        const int current = library->GetCurrentIndex();
        ComPtr<IMediaList> current_list;
        const bool shown_is_current =
            current != -1 && SUCCEEDED(library->GetList(current, current_list.put())) && current_list->IsSame(list_.get());
        // With no current list at all the shown one becomes current too:
        // otherwise the row would be chosen and nothing would play.
        if (!shown_is_current) {
            const int lists = static_cast<int>(library->GetCount());
            // The library is switched by index, so the list's place has to be looked up. If the
            // library does not hold the list, its current index stays unchanged.
            for (int i = 0; i < lists; ++i) {
                ComPtr<IMediaList> candidate;
                if (SUCCEEDED(library->GetList(i, candidate.put())) && candidate->IsSame(list_.get())) {
                    library->SetCurrentIndex(i);
                    break;
                }
            }
        }
    }
    // No row (Enter with nothing selected) chooses nothing; it must not clear the current item.
    if (row >= 0 && row < static_cast<int>(list_->GetCount())) list_->SetCurrentIndex(row);
}

// Hands the reader those rows in view that are neither ready nor marked as errors. It runs after
// scrolling, resizing and additions, so tags are read as rows come into view and not for a whole
// long list at once.
void MediaListView::QueueVisibleItems() {
    if (!list_ || list_->GetType() != kUserList || !hwnd()) return;
    const int count = static_cast<int>(list_->GetCount());
    const int top = static_cast<int>(SendMessage(hwnd(), LVM_GETTOPINDEX, 0, 0));
    // The range includes both ends, so it takes one row more than a full page, which covers a
    // partly visible last row. With top 10 and 20 per page it ends at row 30, or at row 14 when
    // the list has 15 items.
    const int last = std::min(top + RowsPerPage(), count - 1);
    std::vector<int> rows;
    for (int row = top; row <= last; ++row) {
        ComPtr<IMedia> item;
        if (SUCCEEDED(list_->GetItem(row, item.put())) && !item->IsReady() && !item->IsError()) rows.push_back(row);
    }
    last_queued_ = rows;
    if (rows.empty()) return;
    // The reader is made at the first real need. The factory may be empty or may return null; the
    // rows are then simply not read.
    if (!reader_ && ReaderFactory()) {
        reader_ = ReaderFactory()();
        if (reader_) reader_->Bind(list_.get());
    }
    if (reader_)
        for (int row : rows) reader_->Enqueue(row);
}

// ---- commands and menus -------------------------------------------------------

bool MediaListView::OnCommand(int id) {
    // Returning true tells WindowProc the command is done; false lets it go on to the control's
    // default handling.
    switch (id) {
    case kCommandDeleteFiles:
    case kCommandRemoveRows:
        // Removing rows and deleting files is left to the parent window, which receives the same
        // id.
        SendCommand(id);
        return true;
    case kCommandPlay:
        PlayItem(FirstSelected());
        return true;
    case ID_LIST_PROPERTIES:
        ShowProperties();
        return true;
    case ID_LIST_SHOW_IN_FOLDER:
        ShowSelectedInFolder();
        return true;
    case ID_LIST_DOWNLOAD:
        // The rows come from the control and are checked against the list, since the two counts
        // can differ for a moment while events are waiting.
        for (int row : ListView_GetSelectedRows(hwnd()))
            if (list_ && row < static_cast<int>(list_->GetCount())) DownloadItem(row);
        return true;
    case ID_LIST_STOP_DOWNLOAD:
    case ID_LIST_RESUME_DOWNLOAD:
    case ID_LIST_CANCEL_DOWNLOAD:
        ControlDownload(id);
        return true;
    default:
        if (id >= static_cast<int>(ID_ADD_TO_FIRST) && id <= static_cast<int>(ID_ADD_TO_LAST)) {
            // The id carries the library index: ID_ADD_TO_FIRST + 3 means list number 3, as
            // FillAddToMenu set it up.
            AddSelectedToList(id - static_cast<int>(ID_ADD_TO_FIRST));
            return true;
        }
        return false;
    }
}

void MediaListView::ShowProperties() {
    const int row = FirstSelected();
    if (row < 0 || !list_) return;
    // The dialog closed last time has long left its own message handling by now, so this is where
    // it is freed.
    closed_dialog_.reset();
    // One dialog is reused while it stays open; a further call only shows it and gives it another
    // item.
    if (!info_dialog_) {
        info_dialog_ = std::make_unique<CMediaInfoDlg>();
        if (!info_dialog_->Create(hwnd())) {
            info_dialog_.reset();
            return;
        }
    }
    ShowWindow(info_dialog_->hwnd(), SW_SHOWNORMAL);
    info_dialog_->SetItem(list_.get(), row);
}

void MediaListView::ShowSelectedInFolder() {
    ComPtr<IMedia> item;
    const int row = FirstSelected();
    if (!list_ || row < 0 || FAILED(list_->GetItem(row, item.put())) || !item) return;
    const std::wstring path = item->GetPath();
    if (path.empty()) return;
    const FolderShowing way = ShowInExplorer(path);
    if (IViewActionLog* log = ActionLog()) log->ShownInFolder(path, way);
}

// Acts on the first selected row only. The downloader knows its jobs by UTF-8 URL, so an item
// without one has nothing to control.
void MediaListView::ControlDownload(int id) {
    ComPtr<IMedia> item;
    const int row = FirstSelected();
    if (!list_ || row < 0 || FAILED(list_->GetItem(row, item.put())) || !item) return;
    const std::string url = netbase::WideToUtf8(item->GetUrl());
    if (url.empty()) return;
    FileDownloader* downloader = GetFileDownloader();
    if (id == ID_LIST_STOP_DOWNLOAD)
        downloader->Stop(url);
    else if (id == ID_LIST_RESUME_DOWNLOAD)
        downloader->Resume(url);
    else
        downloader->Cancel(url);
}

void MediaListView::DownloadItem(int row) {
    ComPtr<IMedia> item;
    if (!list_ || row < 0 || row >= static_cast<int>(list_->GetCount()) || FAILED(list_->GetItem(row, item.put())) ||
        !item)
        return;
    ComPtr<IConfig> config;
    GetConfig(config.put());
    const wchar_t* save_dir = config ? config->GetString(L"main.save-dir") : nullptr;
    // A missing save folder setting is passed on as an empty text.
    const SongDownloadStart start = StartSongDownload(nullptr, save_dir ? save_dir : L"", item.get(), Library().get());
    if (start.url.empty()) return;
    // Requests that were not accepted are logged too; the last argument tells them apart.
    if (IViewActionLog* log = ActionLog()) log->DownloadRequested(start.url, start.file, start.accepted);
}

// Fills in the lists that can take the shown list's items. The placeholder entry marks where they
// go: each is inserted before it, which keeps library order, and it is deleted at the end even
// when nothing was inserted.
void MediaListView::FillAddToMenu(HMENU menu) {
    ComPtr<IMediaLibrary> library = Library();
    const int shown_type = list_ ? list_->GetType() : -1;
    const int lists = library ? std::min(static_cast<int>(library->GetCount()), kAddToLimit) : 0;
    for (int n = 0; n < lists; ++n) {
        ComPtr<IMediaList> candidate;
        if (FAILED(library->GetList(n, candidate.put())) || !candidate || candidate->IsSame(list_.get())) continue;
        const int type = candidate->GetType();
        // User lists copy into user lists; web lists and search results go into web favourites.
        // Any other shown type gets no targets.
        const bool fits = (shown_type == kUserList && type == kUserList) ||
                          ((shown_type == kWebList || shown_type == kSearchResult) && type == kWebFavourites);
        if (!fits) continue;
        const wchar_t* name = candidate->GetName();
        // The id uses the library index n, not the position in the menu. If lists 0 and 1 are
        // passed over and 2 fits, the first entry is ID_ADD_TO_FIRST + 2.
        InsertMenu(menu, ID_ADD_TO_PLACEHOLDER, MF_BYCOMMAND | MF_STRING, ID_ADD_TO_FIRST + static_cast<UINT>(n),
                   name ? name : L"");
    }
    DeleteMenu(menu, ID_ADD_TO_PLACEHOLDER, MF_BYCOMMAND);
}

void MediaListView::AddSelectedToList(int index) {
    ComPtr<IMediaLibrary> library = Library();
    ComPtr<IMediaList> target;
    // The index was taken when the menu was filled and is looked up again here, so an index the
    // library cannot resolve ends the command.
    if (!list_ || !library || FAILED(library->GetList(index, target.put())) || !target) return;
    CopyItemsToList(list_.get(), ListView_GetSelectedRows(hwnd()), target.get());
}

void MediaListView::ShowContextMenu(LPARAM where) {
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    // WM_CONTEXTMENU gives -1, -1 when the menu was asked for by keyboard, and screen coordinates
    // otherwise.
    if (at.x == -1 && at.y == -1) {
        RefreshCursorPos();  // from the keyboard: at the pointer, wherever it is
        GetCursorPos(&at);
    }
    POINT client = at;
    // The hit test wants client coordinates, while the popups are placed in screen coordinates, so
    // both points are kept.
    ScreenToClient(hwnd(), &client);
    LVHITTESTINFO hit;
    hit.pt = client;
    const int row = static_cast<int>(SendMessage(hwnd(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row >= 0 && list_ && row < static_cast<int>(list_->GetCount()))
        ShowRowMenu(at);
    else
        ShowEmptyMenu(at);
}

void MediaListView::ShowRowMenu(const POINT& at) {
    RegisterProgramMenus();
    const int type = list_ ? list_->GetType() : kUserList;
    const bool downloads = type == kDownloadList;
    HMENU menu = LoadMenu(nullptr, downloads ? kListMenuResource : kMainMenuResource);
    if (!menu) return;
    HMENU popup = GetSubMenu(menu, downloads ? kDownloadSubmenu : kSongItemSubmenu);
    if (popup && !downloads) {
        // Entries that do not apply to the list's type are greyed or deleted before the popup
        // shows: web rows cannot be removed, web and search rows have no local file commands, and
        // other lists have no download entry.
        if (type == kWebList) EnableMenuItem(popup, kCommandRemoveRows, MF_BYCOMMAND | MF_GRAYED);
        if (type == kWebList || type == kSearchResult) {
            EnableMenuItem(popup, kCommandDeleteFiles, MF_BYCOMMAND | MF_GRAYED);
            EnableMenuItem(popup, ID_LIST_SHOW_IN_FOLDER, MF_BYCOMMAND | MF_GRAYED);
        } else {
            DeleteMenu(popup, ID_LIST_DOWNLOAD, MF_BYCOMMAND);
        }
        // "发送到" has nothing to offer here.
        for (int i = GetMenuItemCount(popup) - 1; i >= 0; --i) {
            // The loop counts down so that deleting an entry does not shift the positions still to
            // be looked at. The text is compared only for entries that open a submenu.
            wchar_t text[32] = {};
            if (GetSubMenu(popup, i) && GetMenuString(popup, static_cast<UINT>(i), text, 32, MF_BYPOSITION) &&
                std::wstring(text) == L"发送到(&S)")
                DeleteMenu(popup, static_cast<UINT>(i), MF_BYPOSITION);
        }
        FillAddToMenu(popup);
    }
    // This view owns the popup, so the chosen command arrives at its WindowProc and goes to
    // OnCommand.
    if (popup) TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd(), nullptr);
    DestroyMenu(menu);
}

void MediaListView::ShowEmptyMenu(const POINT& at) {
    // A download list has no menu for its empty area.
    if (list_ && list_->GetType() == kDownloadList) return;
    RegisterProgramMenus();
    HMENU buttons = LoadMenu(nullptr, kListMenuResource);
    if (!buttons) return;
    // The window's button menus, as submenus of one popup: their commands
    // belong to the window.
    HMENU popup = CreatePopupMenu();
    for (int i = kAddButtonSubmenu; i < GetMenuItemCount(buttons); ++i) {
        wchar_t text[32] = {};
        GetMenuString(buttons, static_cast<UINT>(i), text, 32, MF_BYPOSITION);
        AppendMenu(popup, MF_POPUP, reinterpret_cast<UINT_PTR>(GetSubMenu(buttons, i)), text);
    }
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, GetParent(hwnd()), nullptr);
    DestroyMenu(popup);
    DestroyMenu(buttons);
}

// ---- icon columns ---------------------------------------------------------------

int MediaListView::IconColumnAt(POINT point, int* row) const {
    LVHITTESTINFO hit;
    hit.pt = point;
    *row = static_cast<int>(SendMessage(hwnd(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    // A play column of width 0 is taken to mean that the icon columns are not shown, so no cell
    // has to be measured.
    if (*row < 0 || SendMessage(hwnd(), LVM_GETCOLUMNWIDTH, kColumnPlay, 0) == 0) return -1;
    for (int column = kColumnPlay; column <= kColumnDownload; ++column) {
        const RECT cell = ListView_GetSubItemRect(hwnd(), *row, column, LVIR_LABEL);
        if (cell.right <= cell.left) continue;
        // The icon as the row draws it: centred in its cell.
        const int left = (cell.left + cell.right) / 2 - 6;
        const int top = (cell.top + cell.bottom) / 2 - 6;
        // The same arithmetic as in DrawRow. For a cell from 100 to 130 the left edge is 115 - 6 =
        // 109, and x from 109 to 121 counts as a hit, 13 pixels in all.
        if (point.x >= left && point.x < left + kIconHit && point.y >= top && point.y < top + kIconHit) return column;
    }
    return -1;
}

void MediaListView::OnIconClick(POINT point) {
    int row = -1;
    const int column = IconColumnAt(point, &row);
    if (column < 0 || !list_) return;
    if (column == kColumnPlay) {
        // Only the shown list's current item moves; it plays when the list is current.
        list_->SetCurrentIndex(row);
    } else if (column == kColumnAddTo) {
        // The menu copies the selected rows, and the click reaches the
        // control only after it: the icon's own row must be among them.
        if (!(SendMessage(hwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED)) {
            // Row -1 addresses all rows: the old selection is cleared first, so the menu copies
            // just this row. A click on a row already selected keeps the whole selection.
            ListView_SetItemState(hwnd(), -1, 0, LVIS_SELECTED);
            ListView_SetItemState(hwnd(), row, LVIS_SELECTED, LVIS_SELECTED);
        }
        RegisterProgramMenus();
        HMENU menu = LoadMenu(nullptr, kListMenuResource);
        if (!menu) return;
        HMENU add_to = GetSubMenu(menu, kAddToSubmenu);
        // Filled for each click, because the library's lists and the shown list's type may have
        // changed since the last one.
        FillAddToMenu(add_to);
        POINT screen = point;
        ClientToScreen(hwnd(), &screen);
        TrackPopupMenu(add_to, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, hwnd(), nullptr);
        DestroyMenu(menu);
    } else {
        DownloadItem(row);
    }
}

// ---- list and library events ------------------------------------------------

void MediaListView::OnListEvent(int code, IMediaList* list, int a, int b, int) {
    // Events of lists not shown stop here, with only an atomic pointer read, so this costs little
    // on any thread.
    if (!list || list != shown_.load()) return;
    if (OnOwnThread()) {
        ListEventNow(code, a, b);
        return;
    }
    // Another thread, perhaps holding the list's lock while the window's
    // thread waits for it to read a cell: record and post, never wait.
    if (code != kListAdded && code != kListRemoved && code != kListChanged && code != kListCurrentChanged) return;
    // One message can serve many records, since TakePendingEvents empties the queue in a single
    // pass; Push's result says whether a message has to be posted.
    if (hand_over_.Push(PendingListEvent{list, code, a, b})) PostMessage(hwnd(), WM_LIST_EVENTS_PENDING, 0, 0);
}

void MediaListView::ListEventNow(int code, int a, int b) {
    switch (code) {
    case kListAdded:
        // The control is told only a number; the texts are fetched when the row is drawn. The
        // queueing comes last, so it works with the new count.
        SendMessage(hwnd(), LVM_SETITEMCOUNT, list_->GetCount(), LVSICF_NOINVALIDATEALL);
        FitNumberColumnToCount();
        RedrawRows(a, a);
        QueueVisibleItems();
        break;
    case kListRemoved:
        // Told before the item goes: the row leaves, the rows after it move
        // up with their selection. A command may remove thousands of rows,
        // one event each; the control takes them together.
        if (reader_) reader_->Forget(a);
        // Only the first waiting removal posts a message; later ones join the same batch. Another
        // message reaching WindowProc earlier may take the batch first, and the posted one then
        // finds it empty.
        if (removals_.empty()) PostMessage(hwnd(), WM_LIST_EVENTS_PENDING, 0, 0);
        removals_.push_back(a);
        break;
    case kListCurrentChanged:
        if (a >= 0) SendMessage(hwnd(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(a), FALSE);
        // The row that was current is redrawn as well, so that it loses the current item's colour.
        if (b != -1) SendMessage(hwnd(), LVM_UPDATE, static_cast<WPARAM>(b), 0);
        RedrawRows(a, a);
        break;
    case kListChanged:
        RedrawRows(a, a);
        break;
    default:
        break;
    }
}

void MediaListView::TakeRemovals() {
    // The flag stops re-entry: the messages sent below come back through WindowProc, which would
    // start again if new removals had arrived meanwhile.
    if (removals_.empty() || taking_removals_ || !hwnd()) return;
    taking_removals_ = true;
    // The batch is moved out before any message is sent, so removals told during the work start a
    // new one.
    const std::vector<int> told = std::exchange(removals_, {});
    const int count = Count();
    // Rows above the smallest number did not move, so the repaint at the end can start there.
    const int first = *std::min_element(told.begin(), told.end());
    // A few rows go one by one, as the control moves rows and their states;
    // above that, row by row would cost the whole list each time.
    constexpr size_t kRowByRow = 16;
    if (told.size() <= kRowByRow) {
        // The numbers must be applied in the order told, because each counts rows after the
        // earlier removals: {5, 5} stands for the rows first numbered 5 and 6.
        for (int row : told)
            if (row >= 0 && row < Count()) SendMessage(hwnd(), LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    } else {
        RowRemovals removals(count);
        for (int row : told) removals.Remove(row);
        // Selection and focus are read in the old numbering before the count changes, then set
        // again through NewIndex, where a negative result means the row is gone. With the first 20
        // rows removed, selected row 25 comes back as row 5.
        const std::vector<int> selected = ListView_GetSelectedRows(hwnd());
        const int focused = ListView_GetNextItem(hwnd(), -1, LVNI_FOCUSED);
        ListView_SetItemState(hwnd(), -1, 0, LVIS_SELECTED);
        SendMessage(hwnd(), LVM_SETITEMCOUNT, static_cast<WPARAM>(removals.count_left()), LVSICF_NOINVALIDATEALL);
        for (int row : selected)
            if (const int now = removals.NewIndex(row); now >= 0)
                ListView_SetItemState(hwnd(), now, LVIS_SELECTED, LVIS_SELECTED);
        if (const int now = removals.NewIndex(focused); now >= 0)
            ListView_SetItemState(hwnd(), now, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    FitNumberColumnToCount();
    // With no rows left there is no range to redraw, so the whole window is cleared.
    if (Count() == 0)
        InvalidateRect(hwnd(), nullptr, TRUE);
    else
        RedrawRows(first, Count() - 1);
    taking_removals_ = false;
}

void MediaListView::TakePendingEvents() {
    // Removals from this thread go first, so the control's numbering is up to date before the
    // records of other threads are applied.
    TakeRemovals();
    for (const PendingListEvent& e : hand_over_.Take()) {
        if (!list_ || e.list != list_.get()) continue;  // recorded for a list no longer shown
        // Removals are replayed singly so that selection moves with the rows. Added and changed
        // records need no step of their own: the new count and the full repaint below cover them.
        if (e.code == kListRemoved) {
            if (reader_) reader_->Forget(e.a);
            if (e.a >= 0 && e.a < Count()) SendMessage(hwnd(), LVM_DELETEITEM, static_cast<WPARAM>(e.a), 0);
        } else if (e.code == kListCurrentChanged) {
            ListEventNow(e.code, e.a, e.b);
        }
    }
    if (!list_) return;
    // The list is the truth: whatever happened in between, show its count now.
    const int count = static_cast<int>(list_->GetCount());
    SendMessage(hwnd(), LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOINVALIDATEALL);
    FitNumberColumnToCount();
    if (reader_) reader_->Trim(count);
    InvalidateRect(hwnd(), nullptr, FALSE);
    // Rows may have come into view, by additions or by others leaving, so their tags are asked for
    // here.
    QueueVisibleItems();
}

void MediaListView::OnLibraryEvent(int code, IMediaList* list, IMediaList* other) {
    // Events from other threads are dropped, so the members below are changed by the window's
    // thread alone.
    if (!OnOwnThread()) return;
    if (code == kLibraryCurrentChanged) {
        is_current_list_ = list_ && list && list_->IsSame(list);
        InvalidateRect(hwnd(), nullptr, FALSE);
    } else if (code == kLibraryListReplaced && list_ && other && list_->IsSame(other)) {
        // Both pointers move to the new list; if shown_ kept the old one, OnListEvent would reject
        // the new list's events.
        list_ = ComPtr<IMediaList>(list);
        shown_ = list;
    }
}

// ---- downloads --------------------------------------------------------------

void MediaListView::ConnectDownloadList(IMediaList* download_list) {
    {
        // PostDownload reads this pointer under the same mutex from the thread that emits the
        // signal.
        std::lock_guard lock(download_mutex_);
        download_list_ = ComPtr<IMediaList>(download_list);
    }
    // Once per view, however often the host hands the list over.
    DownloadStateSignal.disconnect(this);
    DownloadSizeSignal.disconnect(this);
    DownloadPercentSignal.disconnect(this);
    // Connected after the list is set, so the first signal already finds the list it refers to.
    DownloadStateSignal.connect(this, &MediaListView::OnDownloadState);
    DownloadSizeSignal.connect(this, &MediaListView::OnDownloadSize);
    DownloadPercentSignal.connect(this, &MediaListView::OnDownloadPercent);
}

void MediaListView::OnDownloadState(int index, int state) { PostDownload(WM_DOWNLOAD_STATE, index, state); }
void MediaListView::OnDownloadSize(int index, int64_t size) { PostDownload(WM_DOWNLOAD_SIZE, index, size); }
void MediaListView::OnDownloadPercent(int index, float percent) {
    // The fraction is cut off: 37.9 is sent as 37. OnDownloadMessage uses the message only to
    // repaint the cell, whose text comes from the list.
    PostDownload(WM_DOWNLOAD_PERCENT, index, static_cast<LPARAM>(percent));
}

void MediaListView::PostDownload(UINT msg, int index, LPARAM value) {
    // Held over both the queueing and the posting, so items stand in the queue in the same order
    // as their messages.
    std::lock_guard lock(download_mutex_);
    // The item the index names now, while the download thread holds the
    // list: by the time the window reads the message, rows may have moved.
    ComPtr<IMedia> item;
    if (download_list_) download_list_->GetItem(index, item.put());
    // A null item is queued as well: each message must have exactly one entry, or later messages
    // would take the wrong item. For the same reason a failed post takes its entry back.
    download_items_.push_back(item);
    if (!PostMessage(hwnd(), msg, static_cast<WPARAM>(index), value)) download_items_.pop_back();
}

void MediaListView::OnDownloadMessage(UINT msg, int index, LPARAM value) {
    ComPtr<IMedia> item;
    {
        std::lock_guard lock(download_mutex_);
        // Taken before anything else is decided, so the queue stays in step even when this message
        // needs no further work.
        if (!download_items_.empty()) {
            item = std::move(download_items_.front());
            download_items_.pop_front();
        }
    }
    // The repaint matters only while the download list is on view; a cancelled item is removed
    // below in either case.
    if (list_ && list_->GetType() == kDownloadList) {
        const int column = msg == WM_DOWNLOAD_STATE ? kColumnState : msg == WM_DOWNLOAD_SIZE ? kColumnSize : kColumnPercent;
        const RECT cell = ListView_GetSubItemRect(hwnd(), index, column, LVIR_LABEL);
        if (cell.right > cell.left) InvalidateRect(hwnd(), &cell, FALSE);
        RedrawRows(index, index);
    }
    if (msg != WM_DOWNLOAD_STATE || value != kDownloadCancelled || !item) return;
    // Cancelled: the item goes from the download list, found by itself.
    ComPtr<IMediaLibrary> library = Library();
    if (!library) return;
    const int lists = static_cast<int>(library->GetCount());
    for (int i = 0; i < lists; ++i) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(i, list.put())) && list->GetType() == kDownloadList) {
            // Removed by item and not by index, because rows may have moved since the signal. The
            // search ends at the first download list.
            list->RemoveItem(item.get());
            return;
        }
    }
}

// ---- messages ---------------------------------------------------------------

void MediaListView::SendCommand(int id) {
    // Sent and not posted, so the parent has finished the command when this returns. The view's
    // handle goes along as the sender.
    SendMessage(GetParent(hwnd()), WM_COMMAND, MAKEWPARAM(static_cast<uint16_t>(id), 1), reinterpret_cast<LPARAM>(hwnd()));
}

void MediaListView::OnKeyDown(WPARAM key) {
    if (key == static_cast<WPARAM>(VK_DELETE)) {
        // A negative key state means the key is down: Shift+Delete deletes the files, Delete alone
        // removes the rows.
        SendCommand(GetKeyState(VK_SHIFT) < 0 ? kCommandDeleteFiles : kCommandRemoveRows);
    } else if (key == 'A' && GetKeyState(VK_CONTROL) < 0) {
        ListView_SetItemState(hwnd(), -1, LVIS_SELECTED, LVIS_SELECTED);
    }
}

void MediaListView::OnDropFiles(HDROP drop) {
    if (list_) {
        // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // Whole paths, however long: a cut one would name another file.
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            // The first call gives the length without the terminator, the second the characters
            // copied. A 10-character path gets an 11-character buffer and is then cut back to 10,
            // which drops the terminator.
            path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
            list_->AppendPath(path.c_str());
        }
    }
    // Runs even when there is no list, because the drop's memory has to be released by its
    // receiver.
    DragFinish(drop);
}

void MediaListView::OnTheme(Skin::ISkinScheme* scheme) {
    scheme_ = ComPtr<Skin::ISkinScheme>(scheme);
    // Read before the repaints, which use the stored colours; without a scheme this brings back
    // the defaults.
    ReadColours();
    InvalidateRect(hwnd(), nullptr, TRUE);
    if (header()) InvalidateRect(header(), nullptr, TRUE);
}

LRESULT MediaListView::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    // Whoever asks the control anything sees the rows the list has; not from
    // inside its painting or its cell and draw notifications, where the rows
    // must hold still (cells read the list itself).
    const bool painting = msg == WM_PAINT || msg == OCM_NOTIFY || msg == WM_NOTIFY;
    // A depth and not a flag, because painting makes the control send notifications that enter
    // this function again.
    if (painting)
        ++painting_depth_;
    else if (!removals_.empty() && painting_depth_ == 0)
        TakeRemovals();
    // Lowers the depth on each way out, including the many early returns; a missed one would hold
    // removals back for good.
    struct Leave {
        int& depth;
        bool counted;
        ~Leave() {
            if (counted) --depth;
        }
    } leave{painting_depth_, painting};
    switch (msg) {
    case WM_DESTROY:
        // Runs while the handle is still valid, since Stop needs it to end the skin subscription.
        // The control's own clean-up follows.
        Stop();
        break;
    case WM_SIZE: {
        // The control must take in its new size first, or the rows per page used for queueing
        // would be the old ones.
        const LRESULT result = DefaultProc(msg, wparam, lparam);
        QueueVisibleItems();
        return result;
    }
    case WM_KEYDOWN:
        // Just these two keys are taken from the control; others, such as the arrows, keep their
        // usual effect.
        if (wparam == static_cast<WPARAM>(VK_DELETE) || (wparam == 'A' && GetKeyState(VK_CONTROL) < 0)) {
            OnKeyDown(wparam);
            return 0;
        }
        break;
    case WM_COMMAND:
        if (OnCommand(LOWORD(wparam))) return 0;
        break;
    case WM_CONTEXTMENU:
        ShowContextMenu(lparam);
        return 0;
    case WM_MOUSEMOVE: {
        int row = -1;
        if (IconColumnAt(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}, &row) >= 0)
            SetCursor(LoadCursor(nullptr, IDC_HAND));
        break;
    }
    case WM_LBUTTONDOWN:
        OnIconClick(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        // The control still selects the row (the window may be gone by now).
        if (!IsWindow(hwnd())) return 0;
        break;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wparam));
        return 0;
    case WM_INFODLG_CLOSED:
        // The dialog is still inside its own closing: it is freed at the
        // next opening or with the view.
        closed_dialog_ = std::move(info_dialog_);
        return 0;
    case WM_DOWNLOAD_STATE:
    case WM_DOWNLOAD_SIZE:
    case WM_DOWNLOAD_PERCENT:
        OnDownloadMessage(msg, static_cast<int>(wparam), lparam);
        return 0;
    case WM_LIST_EVENTS_PENDING:
        TakePendingEvents();
        return 0;
    case Skin::WM_THEME_CHANGED:
        OnTheme(reinterpret_cast<Skin::ISkinScheme*>(lparam));
        return 0;
    // The control's own notifications, sent back to it by its parent.
    case OCM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lparam));
    default:
        break;
    }
    return DefaultProc(msg, wparam, lparam);
}

LRESULT MediaListView::OnNotify(NMHDR* hdr) {
    if (!hdr) return 0;
    switch (hdr->code) {
    case LVN_GETDISPINFOW:
        FillCellText(reinterpret_cast<NMLVDISPINFOW*>(hdr));
        return 0;
    case NM_CUSTOMDRAW:
        return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
    case NM_DBLCLK: {
        const int row = reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem;
        // Rows of a download list do not start playing on a double click, and a click below the
        // rows gives -1.
        if (list_ && list_->GetType() != kDownloadList && row >= 0) PlayItem(row);
        return 0;
    }
    case NM_RETURN:
        PlayItem(FirstSelected());
        return 0;
    case LVN_ENDSCROLL:
        // Queued when a scroll ends, not for each step on the way.
        QueueVisibleItems();
        return 0;
    case LVN_ITEMCHANGED: {
        // A row newly gaining a state is what an open properties dialog shows.
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(hdr);
        // Item -1 stands for a change to all rows at once and names no single item to show.
        if (info_dialog_ && list_ && change->uOldState == 0 && change->uNewState != 0 && change->iItem >= 0)
            info_dialog_->SetItem(list_.get(), change->iItem);
        return 0;
    }
    default:
        return 0;
    }
}

void MediaListView::FillCellText(NMLVDISPINFOW* info) {
    if (!list_ || !(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
    ComPtr<IMedia> item;
    if (FAILED(list_->GetItem(info->item.iItem, item.put())) || !item) return;
    const std::wstring text = GetColumnText(item.get(), info->item.iItem, info->item.iSubItem);
    // One place is kept for the terminator, so a buffer of 260 takes at most 259 characters and
    // longer text is cut.
    const size_t n = std::min(text.size(), static_cast<size_t>(info->item.cchTextMax - 1));
    std::copy_n(text.begin(), n, info->item.pszText);
    info->item.pszText[n] = L'\0';
}

// ---- drawing ----------------------------------------------------------------

LRESULT MediaListView::CustomDraw(NMLVCUSTOMDRAW* draw) {
    // The first stage asks for a notification per row; at each row the whole drawing is done here
    // and the control is told to skip its own.
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        DrawRow(draw->nmcd.hdc, static_cast<int>(draw->nmcd.dwItemSpec));
        return CDRF_SKIPDEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

void MediaListView::DrawRow(HDC dc, int row) {
    const bool selected = SendMessage(hwnd(), LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED;
    COLORREF ink = colours_[kSelectedText];
    COLORREF back = colours_[kSelectedBack];
    // The order of the tests sets which colour wins: selected, then current, then error, then
    // plain. Selected rows need no item, so none is fetched for them.
    if (!selected) {
        ComPtr<IMedia> item;
        const bool fetched = list_ && SUCCEEDED(list_->GetItem(row, item.put())) && item;
        if (is_current_list_ && list_ && row == list_->GetCurrentIndex())
            ink = colours_[kCurrentText];
        else if (fetched && item->IsError())
            ink = colours_[kErrorText];
        else
            ink = colours_[kText];
        back = colours_[row % 2 == 0 ? kEvenBack : kOddBack];
    }
    HBRUSH brush = CreateSolidBrush(back);
    RECT bounds{};
    // The message takes the wanted part of the row in the left field and overwrites the rectangle
    // with the result.
    bounds.left = LVIR_BOUNDS;
    SendMessage(hwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
    FillRect(dc, &bounds, brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    const int columns = static_cast<int>(SendMessage(header(), HDM_GETITEMCOUNT, 0, 0));
    for (int c = 0; c < columns; ++c) {
        RECT cell{};
        // Column 0 is the item itself and not a subitem, so its own cell is asked for with the
        // item message.
        if (c == 0) {
            cell.left = LVIR_LABEL;
            SendMessage(hwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
        } else {
            cell = ListView_GetSubItemRect(hwnd(), row, c, LVIR_LABEL);
            FillRect(dc, &cell, brush);
        }
        // The control answers this through LVN_GETDISPINFOW, so the text comes from FillCellText.
        const std::wstring text = ListView_GetItemText(hwnd(), row, c, kTextMax);
        HDITEMW format;
        format.mask = HDI_FORMAT;
        // The alignment is read from the header, so a column's cells follow the format it was
        // inserted with.
        SendMessage(header(), HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&format));
        const UINT align = Alignment(format.fmt);
        RECT area = cell;
        if (align == DT_LEFT) area.left += 2;
        // Cells of 5 pixels or less are left alone, because the padding would put the right edge
        // at or before the left one.
        if (align == DT_RIGHT && cell.right - cell.left > 5) area.right -= 5;
        DrawTextW(dc, text.c_str(), -1, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
        // The three icons stand in the strip in column order, so the distance from the play column
        // is the image index.
        if (c >= kColumnPlay && c <= kColumnDownload && cell.right > cell.left && icons_)
            ImageList_Draw(icons_, c - kColumnPlay, dc, (cell.left + cell.right) / 2 - 6, (cell.top + cell.bottom) / 2 - 6,
                           ILD_TRANSPARENT);
    }
    DeleteObject(brush);
}

LRESULT MediaListView::Header::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Says the background is done: Paint fills the whole header itself, and erasing first
        // would make it flicker.
        return 1;
    case WM_LBUTTONDOWN: {
        // Hidden columns stay hidden: their dividers cannot be dragged.
        HDHITTESTINFO hit;
        hit.pt = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        const int item = static_cast<int>(SendMessage(subclassed(), HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        const auto& hidden = view_.hidden_columns_;
        if (item >= 0 && std::find(hidden.begin(), hidden.end(), item) != hidden.end()) return 0;
        break;
    }
    default:
        break;
    }
    return DefaultProc(msg, wparam, lparam);
}

void MediaListView::Header::Paint() {
    HWND hwnd = subclassed();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH back = CreateSolidBrush(view_.colours_[kHeaderBack]);
    HGDIOBJ old_brush = SelectObject(dc, back);
    // Border and dividers in the rows' colour: the header belongs to the theme.
    HPEN edge = CreatePen(PS_SOLID, 1, view_.colours_[kEvenBack]);
    HGDIOBJ old_pen = SelectObject(dc, edge);
    // Fills with the header colour and draws the border in one call, using the brush and pen
    // selected above.
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    HFONT font = CreateHeadingFont();
    HGDIOBJ old_font = SelectObject(dc, font);
    SetTextColor(dc, view_.colours_[kHeaderText]);
    SetBkMode(dc, TRANSPARENT);
    HBRUSH divider = CreateSolidBrush(view_.colours_[kEvenBack]);
    const int count = static_cast<int>(SendMessage(hwnd, HDM_GETITEMCOUNT, 0, 0));
    wchar_t text[kHeaderTextMax];
    for (int i = 0; i < count; ++i) {
        RECT item;
        if (!SendMessage(hwnd, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item))) continue;
        // The divider takes the last pixel column of the heading; the text area below ends one
        // pixel earlier, so the two do not overlap.
        const RECT line{item.right - 1, item.top, item.right, item.bottom};
        FillRect(dc, &line, divider);
        HDITEMW info;
        info.mask = HDI_TEXT;
        info.pszText = text;
        info.cchTextMax = kHeaderTextMax;
        // Emptied for each heading, so a failed read draws nothing instead of repeating the
        // previous text.
        text[0] = L'\0';
        SendMessage(hwnd, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
        RECT area{item.left, item.top, item.right - 1, item.bottom - 1};
        DrawTextW(dc, text, -1, &area, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // The old objects are selected back before the new ones are deleted, since GDI objects must
    // not be deleted while in use by a DC.
    SelectObject(dc, old_font);
    DeleteObject(font);
    SelectObject(dc, old_pen);
    DeleteObject(edge);
    DeleteObject(divider);
    SelectObject(dc, old_brush);
    DeleteObject(back);
    EndPaint(hwnd, &ps);
}

}  // namespace orvo::ui
