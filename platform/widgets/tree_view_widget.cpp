/*
 * Runs the tree view and the single-line edit as Qt widgets driven by window messages. A message
 * enters the class's window procedure, which finds the widget for the handle, offers the message
 * to its Control method and falls back to DefWindowProc when that declines. Qt events travel the
 * other way: the tree turns them into WM_NOTIFY for its parent, while the edit posts keys to its
 * own queue and acts on them only when they come back. Since a parent may delete items or destroy
 * the window while answering, the code rechecks live_ and IsWindow around such calls. Registration
 * must precede creating either control.
 */
#include "platform/widgets/tree_view_widget.h"

#include <QApplication>

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>

#include "platform/gdi/qt_bridge.h"
#include "platform/widgets/control_widgets.h"
#include "platform/window/backend.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/queue_state.h"
#include "platform/window/window.h"
#include "platform/window/window_observer.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_text.h"

namespace platform::widgets_detail {
namespace {

// Pixels of space either side of a label's text.
constexpr int kLabelPad = 2;

// The right and bottom edges are exclusive, unlike QRect::right(): a rectangle at left 10 with
// width 5 gives right 15, where QRect::right() says 14.
RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
// A COLORREF holds red in the low byte and blue in the third, so 0xFF8000 becomes red 0, green
// 128, blue 255. ToColorRef packs the same order back.
QColor ToColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
COLORREF ToColorRef(const QColor& c) {
    return static_cast<COLORREF>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// The cast yields null when the handle's widget is missing or of another kind, so the window
// procedures test the result before using it.
TreeViewWidget* TreeOf(HWND hwnd) { return dynamic_cast<TreeViewWidget*>(FindWindowWidget(hwnd)); }
EditWidget* EditOf(HWND hwnd) { return dynamic_cast<EditWidget*>(FindWindowWidget(hwnd)); }

// Style changes and context menus are settled here; the rest goes to Control first. Without a
// widget, those remaining messages go straight to DefWindowProc.
LRESULT TreeViewProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    TreeViewWidget* w = TreeOf(hwnd);
    switch (msg) {
    case WM_CONTEXTMENU:
        // As a child window does by default: the parent decides.
        if (HWND parent = GetParent(hwnd)) return SendMessage(parent, WM_CONTEXTMENU, wparam, lparam);
        return 0;
    case WM_STYLECHANGED:
        if (w) w->SyncStyle();
        return 0;
    case OCM_NOTIFY:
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

// WM_KEYDOWN and WM_CHAR arrive here after keyPressEvent has posted them, and this is where they
// finally move the cursor or change the text. A subclass that swallows them therefore stops the
// edit.
LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    EditWidget* w = EditOf(hwnd);
    switch (msg) {
    case WM_KEYDOWN:
        if (w) w->DefaultKey(wparam);
        return 0;
    case WM_CHAR:
        if (w) w->DefaultChar(static_cast<wchar_t>(wparam));
        return 0;
    case OCM_NOTIFY:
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

WindowWidget* MakeTree(HWND hwnd, QWidget* parent) { return new TreeViewWidget(hwnd, parent); }
WindowWidget* MakeEdit(HWND hwnd, QWidget* parent) { return new EditWidget(hwnd, parent); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)); }

}  // namespace

// Each class is registered twice under one name: with the window layer for its procedure, and with
// the widget layer for the factory that makes its Qt widget. Both names must stay the same for the
// two halves to meet.
void RegisterTreeAndEditControls() {
    WNDCLASS tree;
    tree.style = CS_DBLCLKS;
    tree.lpfnWndProc = &TreeViewProc;
    tree.lpszClassName = WC_TREEVIEW;
    RegisterClass(&tree);
    WNDCLASS edit;
    edit.style = CS_DBLCLKS;
    edit.lpfnWndProc = &EditProc;
    edit.lpszClassName = WC_EDIT;
    RegisterClass(&edit);
    RegisterControlWidget(WC_TREEVIEW, &MakeTree);
    RegisterControlWidget(WC_EDIT, &MakeEdit);
}

// ---- label editing ------------------------------------------------------------

LabelDelegate::LabelDelegate(TreeViewWidget* tree) : QStyledItemDelegate(tree), tree_(tree) {}

// Returning null keeps Qt from opening an editor, which is how a parent's refusal in
// BeginLabelEdit takes effect for keyboard, mouse and TVM_EDITLABELW alike.
QWidget* LabelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (!tree_->BeginLabelEdit(tree_->itemFromIndex(index))) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// The model takes the new text only if the parent accepts it in EndLabelEdit; otherwise the old
// label stays.
void LabelDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    const QString text = line->text();
    if (tree_->EndLabelEdit(&text)) model->setData(index, text, Qt::DisplayRole);
}

// ---- tree ---------------------------------------------------------------------

TreeViewWidget::TreeViewWidget(HWND hwnd, QWidget* parent) : QTreeWidget(parent), hwnd_(hwnd) {
    setColumnCount(1);
    setHeaderHidden(true);
    setFrameShape(QFrame::NoFrame);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate carries the label-edit notices, so editing without it would never ask the
    // parent.
    setItemDelegate(new LabelDelegate(this));
    header()->setStretchLastSection(true);
    // The style is read once here and again on WM_STYLECHANGED; root marks and edit triggers
    // follow it at both times.
    SyncStyle();
    // One signal serves mouse, keyboard and TVM_SELECTITEM changes; action_ tells SelectionChanged
    // which of them is under way.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) { SelectionChanged(now, before); });
}

void TreeViewWidget::SyncStyle() {
    const DWORD style = StyleOf(hwnd_);
    setRootIsDecorated((style & TVS_LINESATROOT) != 0);
    // Without TVS_EDITLABELS no user gesture starts an edit, but TVM_EDITLABELW still can, because
    // it calls editItem directly.
    setEditTriggers((style & TVS_EDITLABELS) ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                             : QAbstractItemView::NoEditTriggers);
}

// Fills in the sender fields and sends the notice synchronously, so structures on the caller's
// stack stay valid and the parent's changes to them can be read afterwards. The result is 0, the
// same as a parent with nothing to say, when there is no parent or the window is gone.
LRESULT TreeViewWidget::Notify(NMHDR* hdr) const {
    HWND parent = GetParent(hwnd_);
    if (!parent || !IsWindow(hwnd_)) return 0;
    hdr->hwndFrom = hwnd_;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd_));
    return SendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// A handle is the item's address. It is looked up in live_ before anything dereferences it, so a
// handle to a deleted item, or one of the TVI_ constants, comes back as null.
QTreeWidgetItem* TreeViewWidget::ItemOf(HTREEITEM handle) const {
    auto* item = reinterpret_cast<QTreeWidgetItem*>(handle);
    return live_.count(item) ? item : nullptr;
}

// The caller's value lives in the item's UserRole data as a 64-bit integer; a null item gives 0.
LPARAM TreeViewWidget::ParamOf(const QTreeWidgetItem* item) {
    return item ? static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong()) : 0;
}

// A parent handle that is not live fails the insert with null. A sibling that is unknown, or
// belongs to another parent, only loses the position: the item goes to the end.
HTREEITEM TreeViewWidget::Insert(const TVINSERTSTRUCTW& insert) {
    QTreeWidgetItem* parent = invisibleRootItem();
    if (insert.hParent && insert.hParent != TVI_ROOT) {
        parent = ItemOf(insert.hParent);
        if (!parent) return nullptr;
    }
    int index = parent->childCount();
    if (insert.hInsertAfter == TVI_FIRST) {
        index = 0;
    } else if (insert.hInsertAfter && insert.hInsertAfter != TVI_LAST) {
        QTreeWidgetItem* after = ItemOf(insert.hInsertAfter);
        const int at = after ? parent->indexOfChild(after) : -1;
        // The new item goes just behind its sibling: after the child at index 2 it becomes index
        // 3.
        if (at >= 0) index = at + 1;
    }
    auto* item = new QTreeWidgetItem;
    if (insert.item.mask & TVIF_TEXT)
        item->setText(0, QString::fromWCharArray(insert.item.pszText ? insert.item.pszText : L""));
    item->setData(0, Qt::UserRole, static_cast<qlonglong>((insert.item.mask & TVIF_PARAM) ? insert.item.lParam : 0));
    // Qt refuses to open an editor on an item without this flag, whatever the edit triggers are.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The item is made known before it joins the tree, so its handle already resolves for anything
    // the insertion sets off.
    live_.insert(item);
    parent->insertChild(index, item);
    return HandleOf(item);
}

// Removes a whole subtree from live_, children first, and drops a label edit inside it. It frees
// nothing: the caller deletes the item afterwards, which takes the children with it.
void TreeViewWidget::Forget(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
    live_.erase(item);
    if (editing_ == item) editing_ = nullptr;
}

// The root and caret codes ignore item. A null item with TVGN_CHILD means the first top-level
// item, while parent and sibling codes return null for it.
HTREEITEM TreeViewWidget::Next(QTreeWidgetItem* item, WPARAM code) const {
    switch (code) {
    case TVGN_ROOT:
        return HandleOf(topLevelItem(0));
    case TVGN_CARET:
        return HandleOf(currentItem());
    case TVGN_CHILD:
        return HandleOf(item ? item->child(0) : topLevelItem(0));
    case TVGN_PARENT:
        return item ? HandleOf(item->parent()) : nullptr;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!item) return nullptr;
        // Top-level items report no parent, so their siblings are found through the invisible
        // root.
        QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
        const int at = parent->indexOfChild(item) + (code == TVGN_NEXT ? 1 : -1);
        return at >= 0 && at < parent->childCount() ? HandleOf(parent->child(at)) : nullptr;
    }
    default:
        return nullptr;
    }
}

BOOL TreeViewWidget::GetItem(TVITEMW* query) const {
    QTreeWidgetItem* item = ItemOf(query->hItem);
    if (!item) return FALSE;
    if ((query->mask & TVIF_TEXT) && query->pszText && query->cchTextMax > 0) {
        const std::wstring text = item->text(0).toStdWString();
        // One place is kept for the terminator: with cchTextMax 4, the label "hello" is returned
        // as "hel" and a null character.
        const size_t n = std::min(text.size(), static_cast<size_t>(query->cchTextMax - 1));
        std::wmemcpy(query->pszText, text.data(), n);
        query->pszText[n] = L'\0';
    }
    if (query->mask & TVIF_PARAM) query->lParam = ParamOf(item);
    if (query->mask & TVIF_STATE) {
        // The whole state is written, not only the bits asked for in a state mask.
        query->state = (item->isSelected() ? TVIS_SELECTED : 0u) | (item->isExpanded() ? TVIS_EXPANDED : 0u);
    }
    if (query->mask & TVIF_CHILDREN) query->cChildren = item->childCount() > 0 ? 1 : 0;
    return TRUE;
}

// Only the fields named in the mask change; a null text pointer with TVIF_TEXT sets an empty
// label.
BOOL TreeViewWidget::SetItem(const TVITEMW& change) {
    QTreeWidgetItem* item = ItemOf(change.hItem);
    if (!item) return FALSE;
    if (change.mask & TVIF_TEXT) item->setText(0, QString::fromWCharArray(change.pszText ? change.pszText : L""));
    if (change.mask & TVIF_PARAM) item->setData(0, Qt::UserRole, static_cast<qlonglong>(change.lParam));
    return TRUE;
}

// Gives the text's box in control coordinates, where visualItemRect works in viewport ones. A text
// 30 pixels wide gives 34 with its padding, cut to the cell's width. An item with no visible row
// gives an empty rectangle.
QRect TreeViewWidget::LabelRect(QTreeWidgetItem* item) const {
    const QRect cell = visualItemRect(item);
    if (!cell.isValid()) return {};
    const int width = fontMetrics().horizontalAdvance(item->text(0)) + 2 * kLabelPad;
    return QRect(cell.left(), cell.top(), std::min(width, std::max(cell.width(), 0)) , cell.height())
        .translated(viewport()->pos());
}

HTREEITEM TreeViewWidget::HitTest(TVHITTESTINFO* info) const {
    // The point comes in control coordinates and itemAt wants viewport ones. Points outside the
    // viewport are ruled out first and count as nowhere.
    const QPoint p = QPoint(info->pt.x, info->pt.y) - viewport()->pos();
    QTreeWidgetItem* item = viewport()->rect().contains(p) ? itemAt(p) : nullptr;
    info->hItem = HandleOf(item);
    if (!item) {
        info->flags = TVHT_NOWHERE;
    } else {
        // With a label at left 20 and width 34, x 19 is the indent, 20 to 53 the label, and 54
        // onwards the space to its right.
        const QRect label = LabelRect(item);
        if (info->pt.x < label.left())
            info->flags = TVHT_ONITEMINDENT;
        else if (info->pt.x >= label.left() + label.width())
            info->flags = TVHT_ONITEMRIGHT;
        else
            info->flags = TVHT_ONITEMLABEL;
    }
    return info->hItem;
}

BOOL TreeViewWidget::ItemRect(RECT* rc, bool text_only) const {
    HTREEITEM handle = nullptr;
    // On entry the first bytes of the RECT hold the item handle, and on success the rectangle
    // overwrites it. The bytes are copied because reading a RECT through a handle pointer would
    // break the aliasing rules.
    std::memcpy(&handle, rc, sizeof(handle));
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item) return FALSE;
    const QRect row = visualItemRect(item);
    if (!row.isValid()) return FALSE;  // under a collapsed parent
    if (text_only) {
        *rc = ToRect(LabelRect(item));
    } else {
        *rc = ToRect(QRect(0, row.top(), viewport()->width(), row.height()).translated(viewport()->pos()));
    }
    return TRUE;
}

void TreeViewWidget::SelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* before) {
    if (!IsWindow(hwnd_)) return;
    NMTREEVIEWW change;
    change.hdr.code = TVN_SELCHANGEDW;
    // Taking the action resets it, so a further selection change made while the parent handles
    // this notice is not blamed on the same click or key.
    change.action = std::exchange(action_, TVC_UNKNOWN);
    // The item that lost the selection may be the one being deleted.
    if (before && live_.count(before)) {
        change.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        change.itemOld.hItem = HandleOf(before);
        change.itemOld.lParam = ParamOf(before);
    }
    if (now) {
        change.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
        change.itemNew.hItem = HandleOf(now);
        change.itemNew.lParam = ParamOf(now);
        change.itemNew.state = TVIS_SELECTED;
        // Qt can report the new current item before marking it selected. Selecting it here lets a
        // parent that queries the item during the notice see it as selected.
        if (!now->isSelected()) now->setSelected(true);
    }
    Notify(&change.hdr);
}

// Asks the parent for leave to edit; a non-zero answer refuses. Only after consent does editing_
// name the item, so a refused edit sends no end notice.
bool TreeViewWidget::BeginLabelEdit(QTreeWidgetItem* item) {
    if (!item || !live_.count(item) || !IsWindow(hwnd_)) return false;
    const std::wstring label = item->text(0).toStdWString();
    NMTVDISPINFOW info;
    info.hdr.code = TVN_BEGINLABELEDITW;
    info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
    info.item.hItem = HandleOf(item);
    info.item.lParam = ParamOf(item);
    // The text points into the local label, so it is valid only while the parent handles the
    // notice.
    info.item.pszText = const_cast<wchar_t*>(label.c_str());
    info.item.cchTextMax = static_cast<int>(label.size()) + 1;
    if (Notify(&info.hdr)) return false;
    editing_ = item;
    edit_told_ = false;
    return true;
}

bool TreeViewWidget::EndLabelEdit(const QString* text) {
    // Both members are settled before the parent is told, so an editor closed during the notice
    // does not send a second end notice.
    QTreeWidgetItem* item = std::exchange(editing_, nullptr);
    edit_told_ = true;
    if (!item || !IsWindow(hwnd_)) return false;
    std::wstring label = text ? text->toStdWString() : std::wstring();
    NMTVDISPINFOW info;
    info.hdr.code = TVN_ENDLABELEDITW;
    info.item.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_TEXT;
    info.item.hItem = HandleOf(item);
    info.item.lParam = ParamOf(item);
    info.item.pszText = text ? label.data() : nullptr;
    info.item.cchTextMax = text ? static_cast<int>(label.size()) + 1 : 0;
    const LRESULT accepted = Notify(&info.hdr);
    // A cancelled edit is never accepted, and neither is one whose item the parent deleted while
    // answering.
    return text && accepted && live_.count(item);
}

// After a commit edit_told_ is already true, because setModelData ran first, so only an abandoned
// edit is reported from here.
void TreeViewWidget::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Escape or a lost edit: the parent hears of it with no text.
    if (editing_ && !edit_told_) EndLabelEdit(nullptr);
    QTreeWidget::closeEditor(editor, hint);
}

void TreeViewWidget::paintEvent(QPaintEvent* event) {
    NMTVCUSTOMDRAW draw;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    draw.nmcd.rc = ToRect(event->rect().translated(viewport()->pos()));
    // The answer is kept for drawRow, which runs inside the base paintEvent below and asks the
    // parent about a row only if CDRF_NOTIFYITEMDRAW is set.
    prepaint_ = Notify(&draw.nmcd.hdr);
    QPainter painter(viewport());
    painter.fillRect(event->rect(), ToColor(has_background_ ? background_ : ToColorRef(palette().color(QPalette::Base))));
    // The viewport takes one active painter at a time, so this one must end before the base class
    // opens its own.
    painter.end();
    QTreeWidget::paintEvent(event);
    if (prepaint_ & CDRF_NOTIFYPOSTPAINT) {
        draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(&draw.nmcd.hdr);
    }
}

// Paints the row itself instead of calling the base drawRow. The parent may alter the colours and
// the left and right edges in draw before the label is painted, or answer CDRF_SKIPDEFAULT to
// leave the label out; the branch marks are drawn by then.
void TreeViewWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeWidgetItem* item = itemFromIndex(index);
    if (!item) return;
    // The branch marks left of the label, then the label in the row's colours.
    const QRect cell = visualRect(index);
    drawBranches(painter, QRect(option.rect.left(), option.rect.top(), cell.left() - option.rect.left(), option.rect.height()),
                 index);
    const bool selected = item->isSelected();
    const bool focused = selected && hasFocus();
    const QRect label = LabelRect(item);  // control coordinates
    NMTVCUSTOMDRAW draw;
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.rc = ToRect(label);
    draw.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
    draw.nmcd.lItemlParam = ParamOf(item);
    draw.nmcd.uItemState = (selected ? CDIS_SELECTED : 0u) | (focused ? CDIS_FOCUS : 0u);
    draw.clrText = ToColorRef(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    draw.clrTextBk = selected ? ToColorRef(palette().color(QPalette::Highlight))
                              : (has_background_ ? background_ : ToColorRef(palette().color(QPalette::Base)));
    // Adds one for each ancestor, so a grandchild of a top-level item is two levels below it.
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) ++draw.iLevel;
    LRESULT answer = CDRF_DODEFAULT;
    if (prepaint_ & CDRF_NOTIFYITEMDRAW) answer = Notify(&draw.nmcd.hdr);
    if (answer & CDRF_SKIPDEFAULT) return;
    const QPoint origin = viewport()->pos();
    // The horizontal extent is read back from the notice and returned to viewport coordinates,
    // while top and height stay those of the row.
    const QRect back(draw.nmcd.rc.left - origin.x(), option.rect.top(), draw.nmcd.rc.right - draw.nmcd.rc.left,
                     option.rect.height());
    painter->fillRect(back, ToColor(draw.clrTextBk));
    painter->setPen(ToColor(draw.clrText));
    painter->setFont(font());
    painter->drawText(back.adjusted(kLabelPad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      item->text(0));
}

void TreeViewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) action_ = TVC_BYMOUSE;
    // The right button only asks for the menu; it does not move the selection.
    if (event->button() == Qt::RightButton) return;
    QTreeWidget::mousePressEvent(event);
    // A click that changes no selection leaves the action unused; clearing it keeps a later change
    // made by program from passing as a mouse one.
    action_ = TVC_UNKNOWN;
}

void TreeViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !IsWindow(hwnd_)) return;
    NMHDR hdr;
    hdr.code = NM_DBLCLK;
    // A parent that answers non-zero keeps the item from opening or closing.
    if (Notify(&hdr) == 0 && IsWindow(hwnd_)) QTreeWidget::mouseDoubleClickEvent(event);
}

// Marks changes made inside the base handler as coming from the keyboard, with the same reset
// afterwards as for the mouse.
void TreeViewWidget::keyPressEvent(QKeyEvent* event) {
    action_ = TVC_BYKEYBOARD;
    QTreeWidget::keyPressEvent(event);
    action_ = TVC_UNKNOWN;
}

void TreeViewWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (!IsWindow(hwnd_)) return;
    const QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        // NM_RCLICK carries no coordinates in its NMHDR, so the cursor position is set before the
        // notice goes out.
        detail::SetCursorPosition(POINT{global.x(), global.y()});
        NMHDR hdr;
        hdr.code = NM_RCLICK;
        // A non-zero answer means the parent has dealt with the click, and no WM_CONTEXTMENU
        // follows.
        if (Notify(&hdr) != 0 || !IsWindow(hwnd_)) return;
    }
    // A menu asked for by key has no mouse point and is marked with -1, -1. The message goes to
    // the tree's own window first, whose procedure passes it to the parent.
    const LPARAM where = event->reason() == QContextMenuEvent::Keyboard ? MAKELPARAM(-1, -1)
                                                                         : MAKELPARAM(global.x(), global.y());
    SendMessage(hwnd_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd_), where);
}

void TreeViewWidget::focusInEvent(QFocusEvent* event) {
    // Qt would make the first row current on focus; a tree selects nothing
    // until it is told to or clicked.
    if (currentItem()) {
        QTreeWidget::focusInEvent(event);
    } else {
        QAbstractScrollArea::focusInEvent(event);
    }
    // drawRow reports CDIS_FOCUS from hasFocus(), so the rows are repainted whenever focus comes
    // or goes.
    viewport()->update();
}

void TreeViewWidget::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}

LRESULT TreeViewWidget::Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
    *handled = true;
    switch (msg) {
    case TVM_INSERTITEMW:
        return lparam ? reinterpret_cast<LRESULT>(Insert(*reinterpret_cast<const TVINSERTSTRUCTW*>(lparam))) : 0;
    case TVM_DELETEITEM: {
        auto handle = reinterpret_cast<HTREEITEM>(lparam);
        if (!handle || handle == TVI_ROOT) {
            // The handles are forgotten before the items are destroyed, since clear() can raise a
            // selection change and SelectionChanged must not read an item on its way out.
            live_.clear();
            editing_ = nullptr;
            clear();
            return TRUE;
        }
        QTreeWidgetItem* item = ItemOf(handle);
        if (!item) return FALSE;
        // Forget must come before delete: it walks the children, and it keeps the dying item out
        // of the selection notice the deletion may cause.
        Forget(item);
        delete item;
        return TRUE;
    }
    case TVM_EXPAND: {
        QTreeWidgetItem* item = ItemOf(reinterpret_cast<HTREEITEM>(lparam));
        if (!item) return FALSE;
        // The mask drops additional flags and leaves collapse, expand or toggle; whatever is
        // neither toggle nor expand closes the item.
        const WPARAM code = wparam & TVE_TOGGLE;
        const bool open = code == TVE_TOGGLE ? !item->isExpanded() : code == TVE_EXPAND;
        item->setExpanded(open);
        return TRUE;
    }
    case TVM_GETITEMRECT:
        return lparam ? ItemRect(reinterpret_cast<RECT*>(lparam), wparam != 0) : FALSE;
    case TVM_GETCOUNT:
        // Counts items at all depths, including those under collapsed parents.
        return static_cast<LRESULT>(live_.size());
    case TVM_GETNEXTITEM: {
        auto handle = reinterpret_cast<HTREEITEM>(lparam);
        QTreeWidgetItem* item = handle && handle != TVI_ROOT ? ItemOf(handle) : nullptr;
        // A stale handle ends the query, whereas a null one or TVI_ROOT goes on to Next as a null
        // item.
        if (handle && handle != TVI_ROOT && !item) return 0;
        return reinterpret_cast<LRESULT>(Next(item, wparam));
    }
    case TVM_SELECTITEM: {
        if ((wparam & 0xFF) != TVGN_CARET) return FALSE;
        auto handle = reinterpret_cast<HTREEITEM>(lparam);
        QTreeWidgetItem* item = handle ? ItemOf(handle) : nullptr;
        if (handle && !item) return FALSE;
        if (item) {
            // Ancestors are opened first, because a row under a collapsed parent cannot be
            // scrolled into view.
            for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
            setCurrentItem(item);
            scrollToItem(item);
        } else {
            clearSelection();
            setCurrentItem(nullptr);
        }
        return TRUE;
    }
    case TVM_HITTEST:
        return lparam ? reinterpret_cast<LRESULT>(HitTest(reinterpret_cast<TVHITTESTINFO*>(lparam))) : 0;
    case TVM_EDITLABELW: {
        QTreeWidgetItem* item = ItemOf(reinterpret_cast<HTREEITEM>(lparam));
        if (!item) return 0;
        if (state() == QAbstractItemView::EditingState) return 0;
        scrollToItem(item);
        // This leads through createEditor to BeginLabelEdit, where the parent may refuse, so
        // success is read from the view's state afterwards.
        editItem(item, 0);
        // The label's editor is no window of the layer: the tree stands for it.
        return state() == QAbstractItemView::EditingState ? reinterpret_cast<LRESULT>(hwnd_) : 0;
    }
    case TVM_ENDEDITLABELNOW: {
        if (state() != QAbstractItemView::EditingState || !editing_) return FALSE;
        QWidget* editor = indexWidget(indexFromItem(editing_));
        if (!editor) return FALSE;
        // A non-zero wparam cancels, and closeEditor tells the parent with no text. Otherwise
        // commitData runs setModelData, which offers the typed text to the parent before the
        // editor closes.
        if (wparam) {
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        } else {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
        }
        return TRUE;
    }
    case TVM_SETBKCOLOR: {
        // The value -1 stands for no colour of its own, both as the argument that restores the
        // palette's base and as the returned previous value.
        const LRESULT before = has_background_ ? static_cast<LRESULT>(background_) : -1;
        has_background_ = static_cast<COLORREF>(lparam) != static_cast<COLORREF>(-1);
        background_ = static_cast<COLORREF>(lparam);
        viewport()->update();
        return before;
    }
    case TVM_GETBKCOLOR:
        return has_background_ ? static_cast<LRESULT>(background_) : -1;
    case TVM_GETITEMW:
        return lparam ? GetItem(reinterpret_cast<TVITEMW*>(lparam)) : FALSE;
    case TVM_SETITEMW:
        if (!lparam || !SetItem(*reinterpret_cast<const TVITEMW*>(lparam))) return FALSE;
        viewport()->update();
        return TRUE;
    default:
        *handled = false;
        return 0;
    }
}

// ---- edit ---------------------------------------------------------------------

EditWidget::EditWidget(HWND hwnd, QWidget* parent) : QLineEdit(parent), hwnd_(hwnd) {
    const DWORD style = StyleOf(hwnd);
    setFrame((style & WS_BORDER) != 0);
    setReadOnly((style & ES_READONLY) != 0);
    const std::wstring text = GetWindowText(hwnd);
    if (!text.empty()) {
        applying_text_ = true;
        setText(QString::fromStdWString(text));
        applying_text_ = false;
    }
    // Keeps the palette from before any theme colours, as the base from which ApplyColours starts
    // each time.
    own_palette_ = palette();
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { Changed(now); });
}

void EditWidget::TellParent(UINT code) {
    HWND parent = GetParent(hwnd_);
    if (!parent || !IsWindow(hwnd_)) return;
    // The control id fills the low 16 bits and the code the next 16: id 5 with code 2 makes
    // 0x20005.
    const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(hwnd_)) & 0xFFFF;
    SendMessage(parent, WM_COMMAND, id | (static_cast<WPARAM>(code) << 16), reinterpret_cast<LPARAM>(hwnd_));
}

// Handles changes from both sides. Only text typed or edited in the widget is written back to the
// window record; the parent hears EN_CHANGE in either case.
void EditWidget::Changed(const QString& text) {
    if (!applying_text_) {
        // Typed text is the window's text at once.
        if (std::shared_ptr<detail::WindowRecord> window = detail::LiveWindow(hwnd_)) {
            window->title = text.toStdWString();
            detail::NoteWindowChange(hwnd_);
        }
    }
    TellParent(EN_CHANGE);
}

void EditWidget::TextChanged(const std::wstring& text) {
    const QString now = QString::fromStdWString(text);
    // While this is set, Changed leaves the window's title alone, since the text came from outside
    // the widget. Qt emits no textChanged for equal text, hence the direct notice below.
    applying_text_ = true;
    if (now == this->text())
        TellParent(EN_CHANGE);  // a set text is news even when it is the same
    else
        setText(now);
    applying_text_ = false;
}

void EditWidget::keyPressEvent(QKeyEvent* event) {
    NoteModifiers(event->modifiers());
    if (!IsWindow(hwnd_)) return;
    // Keys go through the queue, so the loop's filters and a subclass see them.
    const WPARAM vk = VirtualKeyOf(event->key());
    // Typing a letter posts WM_KEYDOWN and then one WM_CHAR for each UTF-16 unit of its text.
    // Nothing is inserted yet; DefaultChar does that when the character returns through EditProc.
    if (vk) PostMessage(hwnd_, WM_KEYDOWN, vk, KeyLParam(event->modifiers()));
    for (QChar c : event->text()) PostMessage(hwnd_, WM_CHAR, c.unicode(), KeyLParam(event->modifiers()));
    // Keys with neither a virtual key nor text have no message to travel in, so Qt handles them at
    // once.
    if (!vk && event->text().isEmpty()) QLineEdit::keyPressEvent(event);
}

void EditWidget::keyReleaseEvent(QKeyEvent* event) {
    NoteModifiers(event->modifiers());
    if (WPARAM vk = VirtualKeyOf(event->key()); vk && IsWindow(hwnd_))
        PostMessage(hwnd_, WM_KEYUP, vk, KeyLParam(event->modifiers()));
}

void EditWidget::DefaultKey(WPARAM virtual_key) {
    // Characters come as WM_CHAR; here only the keys that move or delete.
    switch (virtual_key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_DELETE: {
        Qt::KeyboardModifiers modifiers;
        // The message carries only the virtual key, so Shift and Ctrl come from the key state; a
        // negative value means the key is down.
        if (GetKeyState(VK_SHIFT) < 0) modifiers |= Qt::ShiftModifier;
        if (GetKeyState(VK_CONTROL) < 0) modifiers |= Qt::ControlModifier;
        QKeyEvent press(QEvent::KeyPress, QtKeyOf(virtual_key), modifiers);
        // Calls the base handler by name: going through the override would post the key again and
        // loop for ever.
        QLineEdit::keyPressEvent(&press);
        return;
    }
    case VK_RETURN:
    case VK_ESCAPE:
        // Not the edit's: a dialog holding it acts on them (its default
        // button, IDCANCEL), as the dialog's own message handling does.
        for (QWidget* holder = parentWidget(); holder; holder = holder->parentWidget()) {
            if (!dynamic_cast<DialogWidget*>(holder)) continue;
            QKeyEvent press(QEvent::KeyPress, QtKeyOf(virtual_key), Qt::NoModifier);
            // The walk above only establishes that a dialog holds the edit. The key is sent to the
            // direct parent, and Qt passes it upwards while the widgets leave it unaccepted.
            QApplication::sendEvent(parentWidget(), &press);
            break;
        }
        return;
    default:
        return;
    }
}

// Ctrl with a letter arrives as the letter's code minus 0x40, so Ctrl+V is 0x56 - 0x40 = 0x16. A
// read-only edit still selects and copies. Other control characters, such as the one Enter
// produces, are dropped.
void EditWidget::DefaultChar(wchar_t c) {
    switch (c) {
    case 0x01: selectAll(); return;  // Ctrl+A
    case 0x03: copy(); return;       // Ctrl+C
    case 0x08: if (!isReadOnly()) backspace(); return;
    case 0x16: if (!isReadOnly()) paste(); return;  // Ctrl+V
    case 0x18: if (!isReadOnly()) cut(); return;    // Ctrl+X
    case 0x1A: if (!isReadOnly()) undo(); return;   // Ctrl+Z
    default:
        if (c >= 0x20 && c != 0x7F && !isReadOnly()) insert(QString(QChar(static_cast<char16_t>(c))));
        return;
    }
}

void EditWidget::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!IsWindow(hwnd_)) return;
    // The window's own procedure hears of the focus before the parent does. TellParent checks the
    // window again, as the handler may have destroyed it.
    SendMessage(hwnd_, WM_SETFOCUS, 0, 0);
    TellParent(EN_SETFOCUS);
}

void EditWidget::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!IsWindow(hwnd_)) return;
    SendMessage(hwnd_, WM_KILLFOCUS, 0, 0);
    TellParent(EN_KILLFOCUS);
}

LRESULT EditWidget::Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled) {
    *handled = true;
    switch (msg) {
    case EM_SETSEL: {
        const int first = static_cast<int>(wparam);
        // A negative end means the end of the text, so 0 and -1 select everything. A negative
        // start removes the selection instead.
        const int end = static_cast<int>(lparam) < 0 ? static_cast<int>(text().size()) : static_cast<int>(lparam);
        if (first < 0) {
            deselect();
        } else {
            // Qt takes a length, not an end: 2 to 5 becomes start 2, length 3. An end before the
            // start is held at 0.
            setSelection(first, std::max(end - first, 0));
        }
        return 0;
    }
    case EM_LIMITTEXT:
        // Zero restores QLineEdit's default limit.
        setMaxLength(wparam ? static_cast<int>(wparam) : 32767);
        return 0;
    case EM_SETREADONLY:
        setReadOnly(wparam != 0);
        // The text colour depends on the read-only state, so colours are applied again after the
        // state changes.
        ApplyColours();
        return TRUE;
    case WM_STYLECHANGED:
        setReadOnly((StyleOf(hwnd_) & ES_READONLY) != 0);
        ApplyColours();
        return 0;
    case EM_SETTHEMECOLOURS:
        if (lparam) colours_ = *reinterpret_cast<const EditColours*>(lparam);
        ApplyColours();
        return TRUE;
    default: {
        LRESULT font_answer = 0;
        *handled = FontMessage(msg, wparam, lparam, &font_answer);
        return font_answer;
    }
    }
}

// The theme's colours over the control's own: an unset one keeps the palette's.
void EditWidget::ApplyColours() {
    // Starting from the saved palette lets a colour that has become unset fall back, where
    // building on the current palette would keep the old one.
    QPalette palette = own_palette_;
    const uint32_t text = isReadOnly() ? colours_.read_only_text : colours_.text;
    if (text != kEditColourUnset) palette.setColor(QPalette::Text, ToColor(text));
    if (colours_.background != kEditColourUnset) palette.setColor(QPalette::Base, ToColor(colours_.background));
    setPalette(palette);
    update();
}

void EditWidget::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // The themed border is drawn only on a frameless edit, so it never doubles Qt's frame.
    if (hasFrame() || colours_.border == kEditColourUnset) return;
    QPainter painter(this);
    painter.setPen(ToColor(colours_.border));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so an edit 100
    // wide is outlined with 99 to keep its right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace platform::widgets_detail
