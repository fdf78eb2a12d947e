/*
 * Shows a report list and its column header as Qt views that the program drives through window
 * messages. Mouse and key events first become messages to the control's own window procedure; if
 * they get as far as the class procedure, it asks for Qt's own handling, so a subclass can swallow
 * them. Requests come in through the two Control methods, and changes go back to the parent as
 * WM_NOTIFY through Notify. Cell texts and state images are stored beside the model for a report
 * list without LVS_OWNERDATA; otherwise the model is just a row count and the parent is asked for
 * texts. The list's WM_CREATE creates the header window, and the header's factory attaches it to
 * the list widget.
 */
#include "platform/widgets/list_view_widget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <set>

#include "platform/gdi/dc.h"
#include "platform/gdi/image_list.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"
#include "platform/gdi/window_paint.h"
#include "platform/widgets/control_widgets.h"
#include "platform/window/backend.h"
#include "platform/window/drop_files.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/queue_state.h"
#include "platform/window/window.h"
#include "platform/window/window_pos.h"

namespace platform::widgets_detail {
namespace {

// More changed rows than this are told as one LVN_ITEMCHANGED for item -1.
constexpr int kItemChangeBurst = 64;
// Scrolling counts as settled when the rows have not moved for this long.
constexpr int kScrollSettleMs = 60;
// Pixels either side of an item's right edge that hit its divider.
constexpr int kDividerSlop = 4;
// A row's check box: its side, its place from the first cell's left edge,
// and how far that cell's text moves right to make room for it.
constexpr int kCheckBoxSide = 13;
constexpr int kCheckBoxLeft = 3;
// Adds up to 19 pixels: 3 before the box, 13 for the box and 3 between it and the text.
constexpr int kCheckBoxRoom = kCheckBoxLeft + kCheckBoxSide + 3;
// State image numbers as the rows keep them: 0 is a row without a box, 1 an empty box, and 2 or
// more is drawn ticked.
constexpr UINT kUnchecked = 1;
constexpr UINT kChecked = 2;
constexpr COLORREF kGridColor = RGB(0xE0, 0xE0, 0xE0);

// QRect's right() and bottom() name the last pixel inside, while a RECT ends one past it, so the
// far edges come from width and height: left 10 with width 5 gives right 15, not 14.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Null when the window has no widget or one of another kind, so the window procedures test the
// result before using it.
ListViewWidget* ListOf(HWND hwnd) { return dynamic_cast<ListViewWidget*>(FindWindowWidget(hwnd)); }
HeaderWidget* HeaderOf(HWND hwnd) { return dynamic_cast<HeaderWidget*>(FindWindowWidget(hwnd)); }

// Qt's buttons() is the state after the event, so on a release the button that went up is no
// longer among the flags.
WPARAM MouseKeys(const QMouseEvent* e) {
    WPARAM keys = 0;
    if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// Column formats can carry other bits beside the alignment; the mask drops them, and anything that
// is neither right nor centred is drawn from the left.
UINT DrawFormat(int fmt) {
    switch (fmt & HDF_JUSTIFYMASK) {
    case HDF_RIGHT: return DT_RIGHT;
    case HDF_CENTER: return DT_CENTER;
    default: return DT_LEFT;
    }
}

// The end of the chain for the list's messages: what arrives here was taken by no subclass. Mouse
// messages just set a flag that MouseMessage reads once its SendMessage returns; keys, which came
// through the queue, are carried out at once by DefaultKey.
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    ListViewWidget* w = ListOf(hwnd);
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lparam);
        // The header starts with no height; AttachHeader gives it its real one when the widget is
        // made.
        CreateWindowEx(0, WC_HEADER, L"", WS_CHILD | WS_VISIBLE, 0, 0, cs ? cs->cx : 0, 0, hwnd, nullptr, nullptr,
                       nullptr);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
        if (w) w->RequestDefault();
        return 0;
    case WM_KEYDOWN:
        if (w) w->DefaultKey(wparam);
        return 0;
    case WM_DROPFILES:
        // Nobody took the drop: it still has to be released.
        DragFinish(reinterpret_cast<HDROP>(wparam));
        return 0;
    case WM_CONTEXTMENU:
        // As a child window does by default: the parent decides.
        if (HWND parent = GetParent(hwnd)) return SendMessage(parent, WM_CONTEXTMENU, wparam, lparam);
        return 0;
    // A notification sent back to the list that no subclass answered gets 0, which for
    // NM_CUSTOMDRAW means default drawing.
    case OCM_NOTIFY:
        return 0;
    default:
        break;
    }
    // Without a widget the message falls through to the default procedure.
    if (w) {
        bool handled = false;
        const LRESULT result = w->Control(msg, wparam, lparam, &handled);
        if (handled) return result;
    }
    return DefWindowProc(hwnd, msg, wparam, lparam);
}

// The header's counterpart of ListViewProc. It draws in WM_PAINT, so a subclass that handles
// WM_PAINT itself replaces the whole picture. There is no double click case, because the widget
// sends the second press as WM_LBUTTONDOWN.
LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    HeaderWidget* w = HeaderOf(hwnd);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // EndPaint has to follow BeginPaint even when nothing could be drawn.
        if (dc && w) w->PaintDefault(dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        if (w) w->RequestDefault();
        return 0;
    default:
        break;
    }
    if (w) {
        bool handled = false;
        const LRESULT result = w->Control(msg, wparam, lparam, &handled);
        if (handled) return result;
    }
    return DefWindowProc(hwnd, msg, wparam, lparam);
}

WindowWidget* MakeList(HWND hwnd, QWidget* parent) { return new ListViewWidget(hwnd, parent); }

// Runs while the header window is being created. Under a parent that is not a list, the header is
// left unattached and has no column texts to show.
WindowWidget* MakeHeader(HWND hwnd, QWidget* parent) {
    auto* list = dynamic_cast<ListViewWidget*>(parent);
    auto* header = new HeaderWidget(hwnd, parent);
    if (list) list->AttachHeader(header, hwnd);
    return header;
}

}  // namespace

// Window class and widget factory are registered under the same name, which ties a new window to
// its widget. The header class has to be there before the first list is created, since the list's
// WM_CREATE makes a header window.
void RegisterListControls() {
    WNDCLASS list;
    list.style = CS_DBLCLKS;
    list.lpfnWndProc = &ListViewProc;
    list.lpszClassName = WC_LISTVIEW;
    RegisterClass(&list);
    WNDCLASS header;
    header.style = CS_DBLCLKS;
    header.lpfnWndProc = &HeaderProc;
    header.lpszClassName = WC_HEADER;
    RegisterClass(&header);
    RegisterControlWidget(WC_LISTVIEW, &MakeList);
    RegisterControlWidget(WC_HEADER, &MakeHeader);
}

// ---- model ------------------------------------------------------------------

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return {};
    return QString::fromStdWString(columns_[static_cast<size_t>(section)].text);
}

// Rows come and go at the end. Qt wants the range announced before the count changes and closed
// after it: going from 10 to 7 removes rows 7 to 9. An unchanged count signals nothing, and a
// negative one counts as 0.
void ListModel::SetCount(int count) {
    count = std::max(count, 0);
    if (count > count_) {
        beginInsertRows({}, count_, count - 1);
        count_ = count;
        endInsertRows();
    } else if (count < count_) {
        beginRemoveRows({}, count, count_ - 1);
        count_ = count;
        endRemoveRows();
    }
}

// A row equal to the count appends. InsertStoredRow has already clamped the row to its own
// storage, so both agree on the place as long as the stored rows and the count have the same
// length.
void ListModel::InsertRow(int row) {
    row = std::clamp(row, 0, count_);
    beginInsertRows({}, row, row);
    ++count_;
    endInsertRows();
}

void ListModel::RemoveRow(int row) {
    if (row < 0 || row >= count_) return;
    beginRemoveRows({}, row, row);
    --count_;
    endRemoveRows();
}

// Returns the index really used, which the caller needs to set the width of the right section:
// index 9 in a list of two columns becomes 2.
int ListModel::InsertColumn(int index, ListColumn column) {
    index = std::clamp(index, 0, static_cast<int>(columns_.size()));
    beginInsertColumns({}, index, index);
    columns_.insert(columns_.begin() + index, std::move(column));
    endInsertColumns();
    return index;
}

// ---- list -------------------------------------------------------------------

ListViewWidget::ListViewWidget(HWND hwnd, QWidget* parent) : QTableView(parent), hwnd_(hwnd) {
    const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
    // Decided once, from the style at creation: either the list stores texts and state images
    // itself, or it has a row count and asks the parent. Most message handlers below branch on
    // this.
    keeps_rows_ = (style & LVS_REPORT) && !(style & LVS_OWNERDATA);
    setModel(&model_);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With scrolling by item the vertical bar's value is a row index, not pixels. EnsureVisible
    // and LVM_SCROLL depend on that; the horizontal bar counts pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // paintEvent fills the exposed area itself, so Qt need not erase the viewport first, which
    // would flicker.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalHeader()->hide();
    // The style's own minimum could be higher than a row height the program asks for; 1 is the
    // smallest that SetRowHeight lets through.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SetRowHeight(row_height_);
    scroll_settle_.setSingleShot(true);
    scroll_settle_.setInterval(kScrollSettleMs);
    // Sent once after the last vertical movement, because scrollContentsBy restarts the timer on
    // each step.
    QObject::connect(&scroll_settle_, &QTimer::timeout, this, [this] {
        NMLVSCROLL scroll;
        scroll.hdr.code = LVN_ENDSCROLL;
        Notify(&scroll.hdr);
    });
}

// The canvas is the widget's own: no window record knows of it.
ListViewWidget::~ListViewWidget() {
    if (canvas_) DeleteObject(canvas_);
}

// The table view takes the header over as its child, in place of the one it made itself, so from
// here on the columns' widths live in this header and columnWidth reads them from it.
void ListViewWidget::AttachHeader(HeaderWidget* header, HWND header_hwnd) {
    header_hwnd_ = header_hwnd;
    setHorizontalHeader(header);
    // Lets a column be set to width 0, which hides it; the drawing code skips such columns.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    // At least 20 pixels high, even when the style would give less.
    header->setFixedHeight(std::max(header->sizeHint().height(), 20));
    header->show();
}

void ListViewWidget::ApplyGeometry(const QRect& rect) { setGeometry(rect); }

// The lower limit of 1 also guards the divisions by row_height_ in RowsPerPage and LVM_SCROLL.
void ListViewWidget::SetRowHeight(int height) {
    row_height_ = std::max(height, 1);
    verticalHeader()->setDefaultSectionSize(row_height_);
    viewport()->update();
}

// Fills in the sender and passes the notification to the parent at once; the caller sets the code
// and may pass the header of a larger structure, which the parent finds again from the code.
// Returns 0 without a parent. The parent may destroy the list while it handles this, so callers
// that go on to touch the list test IsWindow again.
LRESULT ListViewWidget::Notify(NMHDR* hdr) const {
    HWND parent = GetParent(hwnd_);
    if (!parent || !IsWindow(hwnd_)) return 0;
    hdr->hwndFrom = hwnd_;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    return SendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// In the control's coordinates, which start above the header, while Qt's row positions start at
// the viewport. With a 20 pixel header, 18 pixel rows and nothing scrolled, row 2 begins at y 56.
// The width is that of all columns together, which can be more or less than the visible width.
QRect ListViewWidget::RowBounds(int row) const {
    const QPoint origin = viewport()->pos();
    return QRect(origin.x() - horizontalOffset(), origin.y() + rowViewportPosition(row),
                 horizontalHeader()->length(), rowHeight(row));
}

// The same shift from viewport to control coordinates as in RowBounds, for a single cell.
// Scrolling is already in the positions Qt returns.
QRect ListViewWidget::CellRect(int row, int column) const {
    const QPoint origin = viewport()->pos();
    return QRect(origin.x() + columnViewportPosition(column), origin.y() + rowViewportPosition(row),
                 columnWidth(column), rowHeight(row));
}

// Fills buffer with the cell's text, cut to fit, and returns its length without the closing zero;
// size counts that zero, so 260 leaves room for 259 characters. A stored list answers from rows_,
// any other asks the parent with LVN_GETDISPINFO. A missing row or cell of a stored list gives an
// empty text.
int ListViewWidget::ItemText(int row, int column, wchar_t* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    // Emptied first, so that a missing cell or a parent that does not answer reads as an empty
    // text and not as what the buffer held before.
    buffer[0] = L'\0';
    if (keeps_rows_) {
        if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0) return 0;
        const std::vector<std::wstring>& cells = rows_[static_cast<size_t>(row)];
        if (column >= static_cast<int>(cells.size())) return 0;
        const std::wstring& text = cells[static_cast<size_t>(column)];
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = L'\0';
        return static_cast<int>(n);
    }
    NMLVDISPINFOW info;
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    info.item.pszText = buffer;
    info.item.cchTextMax = size;
    Notify(&info.hdr);
    // The parent may answer with a text of its own instead of filling ours.
    if (info.item.pszText && info.item.pszText != buffer) {
        const std::wstring_view text(info.item.pszText);
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), n, buffer);
        buffer[n] = L'\0';
    }
    // A parent that filled the buffer to the brim may have left out the closing zero, and the
    // length below is measured up to it.
    buffer[size - 1] = L'\0';
    return static_cast<int>(std::wstring_view(buffer).size());
}

// Draws a row the parent left to the list: background, check box, texts, then grid lines. The
// coordinates are the control's; paintEvent has shifted the DC's origin to match.
void ListViewWidget::DrawRowDefault(HDC dc, int row, const QRect& bounds, bool selected) {
    const RECT row_rect = ToRect(bounds);
    HBRUSH fill = CreateSolidBrush(selected ? RGB(0, 120, 215) : background_);
    FillRect(dc, &row_rect, fill);
    DeleteObject(fill);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    wchar_t text[260];
    const auto& columns = model_.columns();
    const UINT image = StateImage(row);
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        if (columnWidth(c) <= 0) continue;
        RECT cell = ToRect(CellRect(row, c));
        cell.left += 2;
        cell.right -= 2;
        // The box belongs to the first column alone. An image of 0 means no box, and the text then
        // keeps its usual place.
        if (c == 0 && image != 0) {
            DrawCheckBox(dc, CheckBoxRect(row), image >= kChecked);
            // The cell's left edge has already moved by 2, so 17 more puts the text 19 pixels from
            // the edge, just past the box and its margins.
            cell.left += kCheckBoxRoom - 2;
        }
        ItemText(row, c, text, 260);
        DrawTextW(dc, text, -1, &cell,
                  DrawFormat(columns[static_cast<size_t>(c)].fmt) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                      DT_END_ELLIPSIS);
    }
    // Comes last, as the background fill would cover the lines.
    if (extended_style_ & LVS_EX_GRIDLINES) DrawGrid(dc, bounds);
}

// The lines lie on the last pixel row of the row and the last pixel column of each cell, inside
// the row's own bounds, so redrawing one row leaves its neighbours' lines alone.
void ListViewWidget::DrawGrid(HDC dc, const QRect& bounds) const {
    HBRUSH line = CreateSolidBrush(kGridColor);
    const RECT below{bounds.left(), bounds.bottom(), bounds.left() + bounds.width(), bounds.bottom() + 1};
    FillRect(dc, &below, line);
    for (int c = 0; c < model_.columnCount(); ++c) {
        if (columnWidth(c) <= 0) continue;
        const int right = viewport()->pos().x() + columnViewportPosition(c) + columnWidth(c) - 1;
        const RECT edge{right, bounds.top(), right + 1, bounds.bottom() + 1};
        FillRect(dc, &edge, line);
    }
    DeleteObject(line);
}

// The frame is what remains of a filled square after a smaller one is filled inside it: 13 pixels
// outside and 11 inside leave a border of one.
void ListViewWidget::DrawCheckBox(HDC dc, const QRect& box, bool checked) const {
    const RECT outer = ToRect(box);
    HBRUSH border = CreateSolidBrush(RGB(0x70, 0x70, 0x70));
    FillRect(dc, &outer, border);
    DeleteObject(border);
    const RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    HBRUSH face = CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF));
    FillRect(dc, &inner, face);
    DeleteObject(face);
    if (!checked) return;
    // The tick: two strokes, two pixels thick.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x20, 0x20, 0x20));
    HGDIOBJ old = SelectObject(dc, pen);
    const int x = outer.left, y = outer.top;
    // The second pass draws the same strokes one pixel lower, which gives the thickness. Measured
    // from the box's corner they run from (3, 6) down to (5, 8) and up to (10, 3).
    for (int d = 0; d < 2; ++d) {
        MoveToEx(dc, x + 3, y + 6 + d, nullptr);
        LineTo(dc, x + 5, y + 8 + d);
        LineTo(dc, x + 10, y + 3 + d);
    }
    // A pen must not be deleted while it is still selected into a DC.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Also 0 for a list that stores no rows, since its state_images_ stays empty, so such a list shows
// no boxes.
UINT ListViewWidget::StateImage(int row) const {
    if (row < 0 || row >= static_cast<int>(state_images_.size())) return 0;
    return state_images_[static_cast<size_t>(row)];
}

// False when the row does not exist or the list stores none. Setting the image a row already has
// succeeds without telling the parent, which keeps a parent that sets it again from its handler
// out of an endless loop.
bool ListViewWidget::SetStateImage(int row, UINT image) {
    if (!keeps_rows_ || row < 0 || row >= static_cast<int>(state_images_.size())) return false;
    const UINT old = state_images_[static_cast<size_t>(row)];
    if (old == image) return true;
    state_images_[static_cast<size_t>(row)] = image;
    RedrawRows(row, row);
    // The selection bit goes into both states, so the parent sees that just the image changed:
    // ticking a selected row reports 0x1002 before and 0x2002 after.
    const UINT selection = selectionModel()->isRowSelected(row, {}) ? LVIS_SELECTED : 0;
    NMLISTVIEW change;
    change.hdr.code = LVN_ITEMCHANGED;
    change.iItem = row;
    change.uChanged = LVIF_STATE;
    change.uOldState = INDEXTOSTATEIMAGEMASK(old) | selection;
    change.uNewState = INDEXTOSTATEIMAGEMASK(image) | selection;
    Notify(&change.hdr);
    return true;
}

// Centred in the row's height, rounding down: an 18 pixel row puts the box 2 pixels below its top.
QRect ListViewWidget::CheckBoxRect(int row) const {
    const QRect cell = CellRect(row, 0);
    return QRect(cell.left() + kCheckBoxLeft, cell.top() + (cell.height() - kCheckBoxSide) / 2, kCheckBoxSide,
                 kCheckBoxSide);
}

// The row whose box is at a point in control coordinates, or -1. rowAt wants viewport coordinates,
// hence the shift by the viewport's place; CheckBoxRect is in the control's, so the point is
// compared with it unshifted.
int ListViewWidget::CheckBoxAt(const QPoint& control_point) const {
    if (!(extended_style_ & LVS_EX_CHECKBOXES)) return -1;
    const int row = rowAt(control_point.y() - viewport()->pos().y());
    if (row < 0 || StateImage(row) == 0) return -1;
    // The box answers a little around it, as a small target should.
    return CheckBoxRect(row).adjusted(-2, -2, 2, 2).contains(control_point) ? row : -1;
}

// Any image from 2 up counts as ticked and goes back to 1. Rows without a box are left alone, so a
// toggle never gives them one.
void ListViewWidget::ToggleCheck(int row) {
    const UINT image = StateImage(row);
    if (image == 0) return;
    SetStateImage(row, image >= kChecked ? kUnchecked : kChecked);
}

void ListViewWidget::SetExtendedStyle(DWORD style) {
    const bool had_boxes = extended_style_ & LVS_EX_CHECKBOXES;
    extended_style_ = style;
    setShowGrid(extended_style_ & LVS_EX_GRIDLINES);
    const bool boxes = extended_style_ & LVS_EX_CHECKBOXES;
    // Marks are rewritten when the check box style itself is switched, so a change of another
    // style keeps the ticks. They are written directly, without an LVN_ITEMCHANGED for each row.
    if (boxes != had_boxes) {
        // Boxes come unchecked on every row and go with their marks.
        for (UINT& image : state_images_) image = boxes ? kUnchecked : 0;
    }
    viewport()->update();
}

// Draws into a bitmap the size of the viewport through a DC, since the parent's custom drawing
// expects one, then copies the exposed part to the screen. The order is background, a notification
// before the rows, then each exposed row, drawn by the parent or by DrawRowDefault.
void ListViewWidget::paintEvent(QPaintEvent* event) {
    const QSize size = viewport()->size();
    if (size.isEmpty() || !IsWindow(hwnd_)) return;
    QImage* pixels = canvas_ ? BitmapImage(canvas_) : nullptr;
    // The bitmap is kept between paints and made anew when the viewport changes size.
    if (!pixels || pixels->size() != size) {
        if (canvas_) DeleteObject(canvas_);
        canvas_ = CreateCompatibleBitmap(nullptr, size.width(), size.height());
        pixels = BitmapImage(canvas_);
        if (!pixels) return;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, canvas_);
    if (font_handle()) SelectObject(dc, font_handle());
    // The parent draws in the control's client coordinates; the canvas
    // covers the viewport, which sits under the header.
    const QPoint origin = viewport()->pos();
    // Moves the origin so that control coordinates land on the canvas: under a 20 pixel header, y
    // 20 in the control is y 0 in the bitmap.
    SetViewportOrgEx(dc, -origin.x(), -origin.y(), nullptr);
    const QRect dirty = event->rect();
    const RECT dirty_rect = ToRect(dirty.translated(origin));
    HBRUSH fill = CreateSolidBrush(background_);
    // Covers the space beside and below the rows too, which no row drawing reaches.
    FillRect(dc, &dirty_rect, fill);
    DeleteObject(fill);

    NMLVCUSTOMDRAW draw;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.hdc = dc;
    draw.nmcd.rc = dirty_rect;
    // The parent's answer decides whether it is asked about single rows; without
    // CDRF_NOTIFYITEMDRAW the rows below are drawn by default.
    const LRESULT prepaint = Notify(&draw.nmcd.hdr);

    const int count = model_.rowCount();
    int first = rowAt(dirty.top());
    // rowAt gives -1 below the last row. For the lower edge that means painting to the end of the
    // list; for the upper edge it means no row is exposed, and the loop does not start.
    int last = rowAt(dirty.bottom());
    if (last < 0) last = count - 1;
    for (int row = first; first >= 0 && row <= last && row < count; ++row) {
        const QRect bounds = RowBounds(row);
        const bool selected = selectionModel()->isRowSelected(row, {});
        LRESULT answer = CDRF_DODEFAULT;
        if (prepaint & CDRF_NOTIFYITEMDRAW) {
            draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            draw.nmcd.rc = ToRect(bounds);
            draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
            draw.nmcd.uItemState = selected ? CDIS_SELECTED : 0;
            draw.iSubItem = 0;
            answer = Notify(&draw.nmcd.hdr);
        }
        // With CDRF_SKIPDEFAULT the parent has drawn the whole row, grid and check box included.
        if (!(answer & CDRF_SKIPDEFAULT)) DrawRowDefault(dc, row, bounds, selected);
    }
    // The bitmap outlives this DC, so it is taken out before the DC goes.
    SelectObject(dc, old);
    DeleteDC(dc);
    QPainter painter(viewport());
    painter.drawImage(dirty, *pixels, dirty);
}

// Sends a mouse event through the window procedure, in control coordinates. True when the message
// came through to the class procedure and the window still exists; the caller then lets Qt act.
// False means that a subclass took it, or that a handler destroyed the list.
bool ListViewWidget::MouseMessage(QMouseEvent* event, UINT msg) {
    NoteModifiers(event->modifiers());
    if (!IsWindow(hwnd_)) return false;
    const QPoint global = event->globalPosition().toPoint();
    detail::SetCursorPosition(POINT{global.x(), global.y()});
    const QPoint p = ToControl(event->position().toPoint());
    // Cleared before the send, so that a request left from an earlier message cannot count for
    // this one.
    default_requested_ = false;
    SendMessage(hwnd_, msg, MouseKeys(event), MAKELPARAM(p.x(), p.y()));
    return std::exchange(default_requested_, false) && IsWindow(hwnd_);
}

void ListViewWidget::mousePressEvent(QMouseEvent* event) {
    const UINT msg = event->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    if (!MouseMessage(event, msg)) return;
    if (event->button() == Qt::LeftButton) {
        // A press on a row's box flips it and leaves the selection alone.
        if (const int row = CheckBoxAt(ToControl(event->position().toPoint())); row >= 0) {
            ToggleCheck(row);
            // Remembered for a double click that follows while the button has not been released.
            box_pressed_ = row;
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void ListViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    const UINT msg = event->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
    // Forgets the box at the release, so that in the usual run of press, release and double click
    // the double click flips the box a second time.
    box_pressed_ = -1;
    if (MouseMessage(event, msg)) QTableView::mouseReleaseEvent(event);
}

void ListViewWidget::mouseMoveEvent(QMouseEvent* event) {
    if (MouseMessage(event, WM_MOUSEMOVE)) QTableView::mouseMoveEvent(event);
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // A second press of another button is handled as an ordinary press.
        mousePressEvent(event);
        return;
    }
    if (!MouseMessage(event, WM_LBUTTONDBLCLK)) return;
    // The second press of a double click on a box flips it again, once:
    // when Qt gave that press as a press too, it flipped the box already.
    if (const int row = CheckBoxAt(ToControl(event->position().toPoint())); row >= 0) {
        if (std::exchange(box_pressed_, -1) != row) ToggleCheck(row);
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
    const QPoint p = event->position().toPoint();
    NMITEMACTIVATE activate;
    activate.hdr.code = NM_DBLCLK;
    // Below the last row this is -1, so the parent also hears of double clicks on empty space and
    // has to test the item. The column, by contrast, is never less than 0.
    activate.iItem = rowAt(p.y());
    activate.iSubItem = std::max(columnAt(p.x()), 0);
    activate.ptAction = POINT{ToControl(p).x(), ToControl(p).y()};
    Notify(&activate.hdr);
}

// Half of a round trip: the key is posted, the message loop brings it to ListViewProc, and
// DefaultKey turns it back into a Qt key. Keys without a virtual key code cannot make that trip
// and go straight to Qt.
void ListViewWidget::keyPressEvent(QKeyEvent* event) {
    NoteModifiers(event->modifiers());
    if (!IsWindow(hwnd_)) return;
    // Keys go through the queue, so the loop's filters (accelerators) see them.
    if (WPARAM vk = VirtualKeyOf(event->key()))
        PostMessage(hwnd_, WM_KEYDOWN, vk, KeyLParam(event->modifiers()));
    else
        QTableView::keyPressEvent(event);
}

void ListViewWidget::keyReleaseEvent(QKeyEvent* event) {
    NoteModifiers(event->modifiers());
    if (WPARAM vk = VirtualKeyOf(event->key()); vk && IsWindow(hwnd_)) PostMessage(hwnd_, WM_KEYUP, vk, KeyLParam(event->modifiers()));
}

// Carries out a key that no filter or subclass took. The Qt event has to be rebuilt, as the
// original ended when the key was posted.
void ListViewWidget::DefaultKey(WPARAM virtual_key) {
    const int key = QtKeyOf(virtual_key);
    if (!key) return;
    if (virtual_key == static_cast<WPARAM>(VK_ESCAPE) || virtual_key == static_cast<WPARAM>(VK_RETURN)) {
        // In a dialog these are the dialog's (its default button, IDCANCEL),
        // as the dialog's own message handling takes them before the list.
        for (QWidget* holder = parentWidget(); holder; holder = holder->parentWidget()) {
            if (!dynamic_cast<DialogWidget*>(holder)) continue;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(holder, &press);
            return;
        }
    }
    // With check boxes on, the space bar ticks the current row and does not reach Qt's selection
    // handling.
    if (virtual_key == static_cast<WPARAM>(VK_SPACE) && (extended_style_ & LVS_EX_CHECKBOXES)) {
        if (currentIndex().isValid()) ToggleCheck(currentIndex().row());
        return;
    }
    Qt::KeyboardModifiers modifiers;
    // A negative value has the top bit set, which means the key is down.
    if (GetKeyState(VK_SHIFT) < 0) modifiers |= Qt::ShiftModifier;
    if (GetKeyState(VK_CONTROL) < 0) modifiers |= Qt::ControlModifier;
    if (GetKeyState(VK_MENU) < 0) modifiers |= Qt::AltModifier;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QTableView::keyPressEvent(&press);
    // Reached when no dialog holds the list, since the loop above returns otherwise.
    if (virtual_key == static_cast<WPARAM>(VK_RETURN)) {
        NMHDR hdr;
        hdr.code = NM_RETURN;
        Notify(&hdr);
    }
}

// Goes to the list's own window first, so a subclass can show its menu; untaken, the class
// procedure passes it on to the parent.
void ListViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (!IsWindow(hwnd_)) return;
    const QPoint global = event->globalPos();
    // From the keyboard the point is (-1, -1), as the receiver expects.
    const LPARAM where = event->reason() == QContextMenuEvent::Keyboard ? MAKELPARAM(-1, -1)
                                                                         : MAKELPARAM(global.x(), global.y());
    SendMessage(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_), where);
}

void ListViewWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (AcceptsDroppedFiles(hwnd_) && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again on every move, so the answer from dragEnterEvent has to be repeated here.
void ListViewWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDroppedFiles(hwnd_) && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ListViewWidget::dropEvent(QDropEvent* event) {
    if (!AcceptsDroppedFiles(hwnd_) || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // URLs that are not local files are left out. When none remain the drop is still accepted, but
    // no message is sent.
    std::vector<std::wstring> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdWString());
    event->acceptProposedAction();
    if (paths.empty()) return;
    const QPoint p = ToControl(event->position().toPoint());
    // The handle passes to whoever handles WM_DROPFILES, who must call DragFinish; ListViewProc
    // does so when nobody else took it.
    HDROP drop = MakeDropHandle(std::move(paths), POINT{p.x(), p.y()});
    SendMessage(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
}

void ListViewWidget::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The table has its new size already, and the window's record is brought in line with it, with
    // right and bottom one past the last pixel.
    if (std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd_)) {
        const QRect g = geometry();
        window->rect = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    }
}

// Turns Qt's selection change into notifications to the parent. The ranges are spread into sets,
// so that a row covered by several ranges is told once, and filling stops just past the limit, so
// that selecting a very long list does not collect all its rows.
void ListViewWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    std::set<int> on, off;
    for (const QItemSelectionRange& r : selected)
        for (int row = r.top(); row <= r.bottom() && static_cast<int>(on.size()) <= kItemChangeBurst; ++row) on.insert(row);
    for (const QItemSelectionRange& r : deselected)
        for (int row = r.top(); row <= r.bottom() && static_cast<int>(off.size()) <= kItemChangeBurst; ++row)
            off.insert(row);
    NMLISTVIEW change;
    change.hdr.code = LVN_ITEMCHANGED;
    change.uChanged = LVIF_STATE;
    // With 40 rows gained and 30 lost the sum is 70, above 64, so one notification for item -1
    // stands for them all and the parent has to read the selection anew. It says selected if any
    // row was gained.
    if (static_cast<int>(on.size() + off.size()) > kItemChangeBurst) {
        change.iItem = -1;
        change.uNewState = on.empty() ? 0 : LVIS_SELECTED;
        change.uOldState = on.empty() ? LVIS_SELECTED : 0;
        Notify(&change.hdr);
        return;
    }
    // Lost rows are told before gained ones, so moving the selection from row 3 to row 5 reports 3
    // first. The handler may destroy the list at any step, hence the test before each.
    for (int row : off) {
        if (!IsWindow(hwnd_)) return;
        change.iItem = row;
        change.uOldState = LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(StateImage(row));
        change.uNewState = INDEXTOSTATEIMAGEMASK(StateImage(row));
        Notify(&change.hdr);
    }
    for (int row : on) {
        if (!IsWindow(hwnd_)) return;
        change.iItem = row;
        change.uOldState = INDEXTOSTATEIMAGEMASK(StateImage(row));
        change.uNewState = LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(StateImage(row));
        Notify(&change.hdr);
    }
}

void ListViewWidget::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Each vertical step starts the waiting time again; sideways scrolling does not count.
    if (dy != 0) scroll_settle_.start();
}

// Adds the row to the text and image stores before the model, because announcing a row lets the
// view act on it. Returns the place really used: item 99 in a list of three rows becomes row 3.
int ListViewWidget::InsertStoredRow(const LVITEMW& item) {
    const int row = std::clamp(item.iItem, 0, static_cast<int>(rows_.size()));
    rows_.insert(rows_.begin() + row, std::vector<std::wstring>{(item.mask & LVIF_TEXT) && item.pszText ? item.pszText : L""});
    UINT image = (extended_style_ & LVS_EX_CHECKBOXES) ? kUnchecked : 0;
    // A state image given with the item wins over the default one. The number sits in bits 12 and
    // up, so 0x2000 means image 2.
    if ((item.mask & LVIF_STATE) && (item.stateMask & LVIS_STATEIMAGEMASK))
        image = (item.state & LVIS_STATEIMAGEMASK) >> 12;
    state_images_.insert(state_images_.begin() + row, image);
    model_.InsertRow(row);
    return row;
}

// A row starts with its first cell and grows when a later column is set; the cells in between
// become empty. A null text empties the cell.
bool ListViewWidget::SetStoredText(int row, int column, const wchar_t* text) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= model_.columnCount()) return false;
    std::vector<std::wstring>& cells = rows_[static_cast<size_t>(row)];
    if (column >= static_cast<int>(cells.size())) cells.resize(static_cast<size_t>(column) + 1);
    cells[static_cast<size_t>(column)] = text ? text : L"";
    RedrawRows(row, row);
    return true;
}

// Takes a point in control coordinates and fills in the item, column and flags. The fields are set
// to a miss first, so that a point on the header, below the rows or right of the last column
// leaves item -1. The column is told just for the sub-item form; the plain one leaves it 0.
int ListViewWidget::HitTest(LVHITTESTINFO* info, bool sub_item) const {
    if (!info) return -1;
    const QPoint p = QPoint(info->pt.x, info->pt.y) - viewport()->pos();
    info->iItem = -1;
    info->iSubItem = 0;
    info->flags = LVHT_NOWHERE;
    if (!viewport()->rect().contains(p)) return -1;
    const int row = rowAt(p.y());
    const int column = columnAt(p.x());
    if (row < 0 || column < 0) return -1;
    info->iItem = row;
    if (sub_item) info->iSubItem = column;
    info->flags = CheckBoxAt(QPoint(info->pt.x, info->pt.y)) == row ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
    return row;
}

// Applies the parts named in stateMask in turn: image, focus, selection. Row -1 means all rows for
// the image and the selection, but is passed over for the focus. A failed image change returns
// before the other two are touched.
bool ListViewWidget::SetItemState(int row, const LVITEMW& item) {
    if (item.stateMask & LVIS_STATEIMAGEMASK) {
        const UINT image = (item.state & LVIS_STATEIMAGEMASK) >> 12;
        if (row == -1) {
            // Each change notifies the parent, which may destroy the list, so the window is tested
            // on every round.
            for (int r = 0; r < static_cast<int>(state_images_.size()) && IsWindow(hwnd_); ++r) SetStateImage(r, image);
        } else if (!SetStateImage(row, image)) {
            return false;
        }
    }
    if ((item.stateMask & LVIS_FOCUSED) && row >= 0 && row < model_.rowCount()) {
        // The focus moves without touching the selection.
        if (item.state & LVIS_FOCUSED)
            selectionModel()->setCurrentIndex(model_.index(row, 0), QItemSelectionModel::NoUpdate);
        else if (currentIndex().isValid() && currentIndex().row() == row)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    if (!(item.stateMask & LVIS_SELECTED)) return true;
    const bool select = item.state & LVIS_SELECTED;
    if (row == -1) {
        if (select)
            selectAll();
        else
            clearSelection();
        return true;
    }
    if (row < 0 || row >= model_.rowCount()) return false;
    // Rows widens the one index to its whole row, and other rows keep their selection. The parent
    // hears of it through selectionChanged.
    selectionModel()->select(model_.index(row, 0), (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                      QItemSelectionModel::Rows);
    return true;
}

// Just the bits asked for in mask are looked up; a row that does not exist has state 0.
UINT ListViewWidget::ItemState(int row, UINT mask) const {
    if (row < 0 || row >= model_.rowCount()) return 0;
    UINT state = 0;
    if ((mask & LVIS_SELECTED) && selectionModel()->isRowSelected(row, {})) state |= LVIS_SELECTED;
    if ((mask & LVIS_FOCUSED) && currentIndex().isValid() && currentIndex().row() == row) state |= LVIS_FOCUSED;
    if (mask & LVIS_STATEIMAGEMASK) state |= INDEXTOSTATEIMAGEMASK(StateImage(row));
    return state;
}

// The first row after start that fits, or -1; a start of -1 searches from the top. When both flags
// are given, selected wins over focused.
int ListViewWidget::NextItem(int start, LPARAM flags) const {
    const int count = model_.rowCount();
    if (flags & LVNI_SELECTED) {
        // From the selection's ranges: a walk over every row would be slow in long lists.
        int best = -1;
        for (const QItemSelectionRange& r : selectionModel()->selection()) {
            // The ranges come in no particular order, so the smallest fitting row is kept. With
            // rows 3 to 5 and 9 selected, start 4 finds 5, and start 5 finds nothing in the first
            // range and gives 9.
            const int candidate = std::max(r.top(), start + 1);
            if (candidate <= r.bottom() && candidate < count && (best < 0 || candidate < best)) best = candidate;
        }
        return best;
    }
    if (flags & LVNI_FOCUSED) {
        const int row = currentIndex().isValid() ? currentIndex().row() : -1;
        return row > start ? row : -1;
    }
    return start + 1 < count ? start + 1 : -1;
}

// Adds up the heights of the ranges and does not walk the rows: 3 to 5 and 9 alone make 4.
int ListViewWidget::SelectedCount() const {
    int count = 0;
    for (const QItemSelectionRange& r : selectionModel()->selection()) count += r.bottom() - r.top() + 1;
    return count;
}

// Counts rows that fit whole: 100 pixels with 18 pixel rows give 5.
int ListViewWidget::RowsPerPage() const { return std::max(viewport()->height() / row_height_, 0); }

int ListViewWidget::TopIndex() const {
    const int row = rowAt(0);
    // An empty list has no row at the top edge and answers 0.
    return row < 0 ? 0 : row;
}

void ListViewWidget::LayOut() {
    // Qt lays rows out later; a message answers from the layout of now.
    executeDelayedItemsLayout();
    // Also brings the scroll bars' ranges up to date; a value set against an old range would be
    // cut to it, for example right after rows were added.
    updateGeometries();
}

// The scroll bars go with the rows' background, so that a dark list has no
// light system bars beside it: the groove in that colour, the handle a
// little towards the opposite end of the scale.
void ListViewWidget::ColourScrollBars() {
    const QColor back(GetRValue(background_), GetGValue(background_), GetBValue(background_));
    // Lightness runs from 0 to 255, so 128 splits dark from light backgrounds.
    const QColor handle = back.lightness() < 128 ? back.lighter(220) : back.darker(140);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        QPalette palette = bar->palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Dark, QPalette::Shadow})
            palette.setColor(role, back);
        for (QPalette::ColorRole role : {QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::Mid})
            palette.setColor(role, handle);
        bar->setPalette(palette);
        bar->setAutoFillBackground(true);
    }
}

// Scrolls no further than needed: a row above the top becomes the top, one below becomes the last
// whole row. With 5 rows to a page and row 0 on top, row 7 sets the bar to 3, which shows rows 3
// to 7. A visible row moves nothing.
void ListViewWidget::EnsureVisible(int row) {
    if (row < 0 || row >= model_.rowCount()) return;
    LayOut();
    const int top = TopIndex();
    const int page = std::max(RowsPerPage(), 1);
    QScrollBar* bar = verticalScrollBar();
    if (row < top)
        bar->setValue(row);
    else if (row >= top + page)
        bar->setValue(row - page + 1);
}

// Marks the rows for repainting later and draws nothing now. Ends outside the list are cut to it,
// and an empty or reversed range does nothing. The strip spans the viewport, so the space right of
// the last column is repainted too.
void ListViewWidget::RedrawRows(int first, int last) {
    const int count = model_.rowCount();
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (first > last) return;
    const int top = rowViewportPosition(first);
    const int bottom = rowViewportPosition(last) + rowHeight(last);
    viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
}

// Answers the list's messages for ListViewProc. Each case counts as handled; just the default
// branch hands that decision to FontMessage, and what is refused there goes on to DefWindowProc.
LRESULT ListViewWidget::Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
    *handled = true;
    switch (msg) {
    case LVM_SETITEMCOUNT:
        if (keeps_rows_) return TRUE;  // only room to come: nothing to show yet
        model_.SetCount(static_cast<int>(wparam));
        if (!(lparam & LVSICF_NOINVALIDATEALL)) viewport()->update();
        return TRUE;
    case LVM_GETITEMCOUNT:
        return model_.rowCount();
    case LVM_DELETEITEM:
        if (static_cast<int>(wparam) < 0 || static_cast<int>(wparam) >= model_.rowCount()) return FALSE;
        // Texts and images go before the model's row, so that when the view hears of the removal
        // the later rows have already moved up.
        if (keeps_rows_) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(wparam));
            state_images_.erase(state_images_.begin() + static_cast<std::ptrdiff_t>(wparam));
        }
        model_.RemoveRow(static_cast<int>(wparam));
        return TRUE;
    case LVM_DELETEALLITEMS:
        rows_.clear();
        state_images_.clear();
        model_.SetCount(0);
        return TRUE;
    case LVM_INSERTITEMW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lparam);
        // A list that stores no rows refuses the insert with -1; its rows come from
        // LVM_SETITEMCOUNT.
        return keeps_rows_ && item ? InsertStoredRow(*item) : -1;
    }
    case LVM_SETITEMTEXTW: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lparam);
        return keeps_rows_ && item && SetStoredText(static_cast<int>(wparam), item->iSubItem, item->pszText);
    }
    case LVM_INSERTCOLUMNW: {
        const auto* column = reinterpret_cast<const LVCOLUMNW*>(lparam);
        if (!column) return -1;
        ListColumn c;
        if ((column->mask & LVCF_TEXT) && column->pszText) c.text = column->pszText;
        if (column->mask & LVCF_FMT) c.fmt = column->fmt;
        const int index = model_.InsertColumn(static_cast<int>(wparam), std::move(c));
        // The section exists once the model has announced the column, so the width comes after the
        // insert. Without a width given, the column is 50 pixels wide.
        horizontalHeader()->resizeSection(index, (column->mask & LVCF_WIDTH) ? std::max(column->cx, 0) : 50);
        return index;
    }
    case LVM_GETCOLUMNW: {
        auto* column = reinterpret_cast<LVCOLUMNW*>(lparam);
        const int index = static_cast<int>(wparam);
        if (!column || index < 0 || index >= static_cast<int>(model_.columns().size())) return FALSE;
        const ListColumn& c = model_.columns()[static_cast<size_t>(index)];
        if (column->mask & LVCF_FMT) column->fmt = c.fmt;
        if (column->mask & LVCF_WIDTH) column->cx = columnWidth(index);
        if ((column->mask & LVCF_TEXT) && column->pszText && column->cchTextMax > 0) {
            // Cut so that the closing zero still fits: room for 10 characters takes at most 9 of
            // the text.
            const size_t n = std::min(c.text.size(), static_cast<size_t>(column->cchTextMax - 1));
            std::copy_n(c.text.begin(), n, column->pszText);
            column->pszText[n] = L'\0';
        }
        return TRUE;
    }
    case LVM_SETCOLUMNWIDTH:
        if (static_cast<int>(wparam) < 0 || static_cast<int>(wparam) >= model_.columnCount()) return FALSE;
        horizontalHeader()->resizeSection(static_cast<int>(wparam), std::max(static_cast<int>(lparam), 0));
        return TRUE;
    case LVM_GETCOLUMNWIDTH:
        return columnWidth(static_cast<int>(wparam));
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(header_hwnd_);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = extended_style_;
        // A mask of 0 replaces the whole style; any other changes just the bits it names. Mask and
        // value both LVS_EX_CHECKBOXES turn the boxes on and leave the grid lines as they were.
        const DWORD mask = wparam ? static_cast<DWORD>(wparam) : ~DWORD{0};
        SetExtendedStyle((extended_style_ & ~mask) | (static_cast<DWORD>(lparam) & mask));
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return extended_style_;
    case LVM_SETBKCOLOR:
        // Drops the top byte, which holds no part of the colour.
        background_ = static_cast<COLORREF>(lparam) & 0x00FFFFFF;
        ColourScrollBars();
        viewport()->update();
        return TRUE;
    case LVM_SETIMAGELIST:
        // Only the small images' height matters here: rows are at least that high.
        if (wparam == LVSIL_SMALL && lparam) {
            int cx = 0, cy = 0;
            if (ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(lparam), &cx, &cy)) SetRowHeight(cy);
        }
        return 0;
    case LVM_GETITEMRECT: {
        // The caller puts the wanted part into rect->left, and it is read before the answer
        // overwrites it. LVIR_LABEL gives the first cell, anything else the whole row.
        auto* rect = reinterpret_cast<RECT*>(lparam);
        const int row = static_cast<int>(wparam);
        if (!rect || row < 0 || row >= model_.rowCount()) return FALSE;
        *rect = ToRect(rect->left == LVIR_LABEL ? CellRect(row, 0) : RowBounds(row));
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        // The rectangle carries the question as well: top holds the column and left the part.
        // Column 0 with LVIR_BOUNDS means the whole row, and any other request means the cell.
        auto* rect = reinterpret_cast<RECT*>(lparam);
        const int row = static_cast<int>(wparam);
        if (!rect || row < 0 || row >= model_.rowCount() || rect->top < 0 || rect->top >= model_.columnCount())
            return FALSE;
        const int column = rect->top;
        *rect = ToRect(column == 0 && rect->left == LVIR_BOUNDS ? RowBounds(row) : CellRect(row, column));
        return TRUE;
    }
    case LVM_GETITEMTEXTW: {
        auto* item = reinterpret_cast<LVITEMW*>(lparam);
        if (!item) return 0;
        return ItemText(static_cast<int>(wparam), item->iSubItem, item->pszText, item->cchTextMax);
    }
    case LVM_GETSTRINGWIDTHW: {
        const auto* text = reinterpret_cast<const wchar_t*>(lparam);
        if (!text) return 0;
        HDC dc = CreateCompatibleDC(nullptr);
        SIZE size{0, 0};
        GetTextExtentPoint32W(dc, text, static_cast<int>(std::wstring_view(text).size()), &size);
        DeleteDC(dc);
        return size.cx;
    }
    case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lparam);
        return item && SetItemState(static_cast<int>(wparam), *item);
    }
    case LVM_GETITEMSTATE:
        return ItemState(static_cast<int>(wparam), static_cast<UINT>(lparam));
    case LVM_GETNEXTITEM:
        return NextItem(static_cast<int>(wparam), lparam);
    case LVM_GETSELECTEDCOUNT:
        return SelectedCount();
    case LVM_ENSUREVISIBLE:
        EnsureVisible(static_cast<int>(wparam));
        return TRUE;
    case LVM_GETTOPINDEX:
        return TopIndex();
    case LVM_GETCOUNTPERPAGE:
        return RowsPerPage();
    case LVM_SCROLL: {
        LayOut();
        // Vertical distance comes in pixels but the bar counts rows, and the division drops the
        // remainder: with 18 pixel rows, 40 moves two rows and 10 moves none.
        const int rows = static_cast<int>(lparam) / row_height_;
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(wparam));
        return TRUE;
    }
    case LVM_REDRAWITEMS:
        RedrawRows(static_cast<int>(wparam), static_cast<int>(lparam));
        return TRUE;
    case LVM_UPDATE:
        RedrawRows(static_cast<int>(wparam), static_cast<int>(wparam));
        return TRUE;
    case LVM_HITTEST:
        return HitTest(reinterpret_cast<LVHITTESTINFO*>(lparam), false);
    case LVM_SUBITEMHITTEST:
        return HitTest(reinterpret_cast<LVHITTESTINFO*>(lparam), true);
    case WM_SETREDRAW:
        setUpdatesEnabled(wparam != 0);
        // Changes made while drawing was off were not shown, so everything is repainted when it
        // comes back on.
        if (wparam) viewport()->update();
        return 0;
    default: {
        LRESULT result = 0;
        *handled = FontMessage(msg, wparam, lparam, &result);
        if (*handled) viewport()->update();
        return result;
    }
    }
}

// ---- header -----------------------------------------------------------------

HeaderWidget::HeaderWidget(HWND hwnd, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), hwnd_(hwnd) {
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

// Asks for a repaint later; it does not paint at once.
void HeaderWidget::Flush(const QRect& rect) { viewport()->update(rect); }

void HeaderWidget::paintEvent(QPaintEvent* event) {
    if (!IsWindow(hwnd_)) return;
    // PaintDefault draws to the size in the window's record, so the record must hold the header's
    // present size before the painting starts.
    SyncRecord();
    const QImage* image = PaintWindow(hwnd_, event->region());
    if (!image) return;
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    painter.drawImage(0, 0, *image);
}

// Draws the face, then a divider on the last pixel column of each section and its label 4 pixels
// in from both sides. Section positions already include sideways scrolling, so the labels stay
// above their columns.
void HeaderWidget::PaintDefault(HDC dc) {
    RECT client;
    GetClientRect(hwnd_, &client);
    HBRUSH face = CreateSolidBrush(RGB(240, 240, 240));
    FillRect(dc, &client, face);
    DeleteObject(face);
    HBRUSH edge = CreateSolidBrush(RGB(200, 200, 200));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    auto* list = dynamic_cast<ListViewWidget*>(parentWidget());
    for (int i = 0; i < count(); ++i) {
        const int width = sectionSize(i);
        if (width <= 0) continue;
        const int left = sectionViewportPosition(i);
        RECT divider{left + width - 1, client.top, left + width, client.bottom};
        FillRect(dc, &divider, edge);
        RECT text{left + 4, client.top, left + width - 4, client.bottom};
        const int fmt = list && i < static_cast<int>(list->model().columns().size())
                            ? list->model().columns()[static_cast<size_t>(i)].fmt
                            : LVCFMT_LEFT;
        const std::wstring label = list ? list->model().columns()[static_cast<size_t>(i)].text : std::wstring();
        DrawTextW(dc, label.c_str(), -1, &text, DrawFormat(fmt) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    DeleteObject(edge);
}

// Answers the header's messages. Widths and places come from the header itself, texts and formats
// from the list's model, so a header without a list cannot answer HDM_GETITEM.
LRESULT HeaderWidget::Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
    *handled = true;
    auto* list = dynamic_cast<ListViewWidget*>(parentWidget());
    switch (msg) {
    case HDM_GETITEMCOUNT:
        return count();
    case HDM_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lparam);
        const int i = static_cast<int>(wparam);
        if (!rect || i < 0 || i >= count()) return FALSE;
        const int left = sectionViewportPosition(i);
        *rect = RECT{left, 0, left + sectionSize(i), height()};
        return TRUE;
    }
    case HDM_GETITEMW: {
        auto* item = reinterpret_cast<HDITEMW*>(lparam);
        const int i = static_cast<int>(wparam);
        if (!item || !list || i < 0 || i >= static_cast<int>(list->model().columns().size())) return FALSE;
        const ListColumn& c = list->model().columns()[static_cast<size_t>(i)];
        if (item->mask & HDI_WIDTH) item->cxy = sectionSize(i);
        // Just the alignment bits are told, not other flags of the column's format.
        if (item->mask & HDI_FORMAT) item->fmt = c.fmt & HDF_JUSTIFYMASK;
        if ((item->mask & HDI_TEXT) && item->pszText && item->cchTextMax > 0) {
            const size_t n = std::min(c.text.size(), static_cast<size_t>(item->cchTextMax - 1));
            std::copy_n(c.text.begin(), n, item->pszText);
            item->pszText[n] = L'\0';
        }
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lparam);
        if (!info) return -1;
        info->iItem = -1;
        info->flags = HHT_NOWHERE;
        const int x = info->pt.x;
        if (info->pt.y < 0 || info->pt.y >= height()) return -1;
        // The last item whose right edge is near wins, as the divider drags it.
        for (int i = count() - 1; i >= 0; --i) {
            // With columns of 100 and 80 pixels, x 97 is within 4 of the edge at 100 and hits the
            // first divider. If the second column has width 0 both edges lie at 100, and going
            // from the end finds the second one, so a hidden column can be dragged open again.
            const int right = sectionViewportPosition(i) + sectionSize(i);
            if (std::abs(x - right) <= kDividerSlop) {
                info->iItem = i;
                info->flags = HHT_ONDIVIDER;
                return i;
            }
        }
        // Past the last column this is -1, and the item and flags keep the miss set above.
        const int i = logicalIndexAt(x);
        if (i >= 0) {
            info->iItem = i;
            info->flags = HHT_ONHEADER;
        }
        return i;
    }
    default:
        *handled = false;
        return 0;
    }
}

bool HeaderWidget::MouseMessage(QMouseEvent* event, UINT msg) {
    NoteModifiers(event->modifiers());
    if (!IsWindow(hwnd_)) return false;
    const QPoint p = event->position().toPoint();
    default_requested_ = false;
    SendMessage(hwnd_, msg, MouseKeys(event), MAKELPARAM(p.x(), p.y()));
    return std::exchange(default_requested_, false) && IsWindow(hwnd_);
}

void HeaderWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Remembers whether Qt saw the press. The moves and the release follow this, so a press that a
    // subclass swallowed does not start sizing a column.
    pressed_ = MouseMessage(event, WM_LBUTTONDOWN);
    if (pressed_) QHeaderView::mousePressEvent(event);
}

void HeaderWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press is a press too: a swallowed one must not size a column.
    if (event->button() != Qt::LeftButton) return;
    pressed_ = MouseMessage(event, WM_LBUTTONDOWN);
    if (pressed_) QHeaderView::mousePressEvent(event);
}

void HeaderWidget::mouseMoveEvent(QMouseEvent* event) {
    const bool passed = MouseMessage(event, WM_MOUSEMOVE);
    // Once Qt has the press, it gets the moves even if a subclass takes them, so a drag does not
    // stall. Without a button down, a move has to pass the window procedure first; a move with a
    // button whose press was swallowed is kept from Qt.
    if (pressed_ || (passed && event->buttons() == Qt::NoButton)) QHeaderView::mouseMoveEvent(event);
}

void HeaderWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The answer is ignored: if Qt got the press it must get the release too, or it would go on
    // sizing the column.
    MouseMessage(event, WM_LBUTTONUP);
    if (std::exchange(pressed_, false)) QHeaderView::mouseReleaseEvent(event);
}

// The table view places the header, not the window layer, so the window's record has to be copied
// from the widget after each move, resize and before painting.
void HeaderWidget::SyncRecord() {
    std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd_);
    if (!window) return;
    const QRect g = geometry();
    window->rect = RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void HeaderWidget::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    SyncRecord();
}

void HeaderWidget::moveEvent(QMoveEvent* event) {
    QHeaderView::moveEvent(event);
    SyncRecord();
}

}  // namespace platform::widgets_detail
