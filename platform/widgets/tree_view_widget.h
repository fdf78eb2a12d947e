// The screen side of the tree control and of the one-line edit control: a
// one-column QTreeWidget whose rows the parent colours through custom draw
// and whose labels it may refuse or take back, and a QLineEdit whose keys
// pass through the window's procedures first.
#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <string>
#include <unordered_set>

#include "platform/widgets/window_widget.h"
#include "platform/window/edit_control.h"
#include "platform/window/tree_view.h"

namespace platform::widgets_detail {

// Registers "SysTreeView32" and "Edit" with the layer and the screen side.
void RegisterTreeAndEditControls();

class TreeViewWidget;

// Asks the parent before a label edit starts and tells it how it ended.
class LabelDelegate : public QStyledItemDelegate {
public:
    explicit LabelDelegate(TreeViewWidget* tree);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TreeViewWidget* tree_;
};

class TreeViewWidget : public QTreeWidget, public WindowWidget {
public:
    TreeViewWidget(HWND hwnd, QWidget* parent);

    QWidget* AsWidget() override { return this; }
    void ApplyGeometry(const QRect& rect) override { setGeometry(rect); }
    void Flush(const QRect&) override {}
    void Invalidated() override { viewport()->update(); }

    HWND hwnd() const { return hwnd_; }
    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled);
    LRESULT Notify(NMHDR* hdr) const;
    void SyncStyle();

    // Label editing, for the delegate.
    bool BeginLabelEdit(QTreeWidgetItem* item);
    bool EndLabelEdit(const QString* text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    QTreeWidgetItem* ItemOf(HTREEITEM handle) const;
    static HTREEITEM HandleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }
    static LPARAM ParamOf(const QTreeWidgetItem* item);
    HTREEITEM Insert(const TVINSERTSTRUCTW& insert);
    void Forget(QTreeWidgetItem* item);
    HTREEITEM Next(QTreeWidgetItem* item, WPARAM code) const;
    BOOL GetItem(TVITEMW* item) const;
    BOOL SetItem(const TVITEMW& item);
    HTREEITEM HitTest(TVHITTESTINFO* info) const;
    BOOL ItemRect(RECT* rc, bool text_only) const;
    QRect LabelRect(QTreeWidgetItem* item) const;  // control coordinates
    void SelectionChanged(QTreeWidgetItem* now, QTreeWidgetItem* before);

    HWND hwnd_;
    std::unordered_set<QTreeWidgetItem*> live_;
    COLORREF background_ = 0x00FFFFFF;
    bool has_background_ = false;
    mutable LRESULT prepaint_ = 0;
    UINT action_ = TVC_UNKNOWN;
    QTreeWidgetItem* editing_ = nullptr;  // the item whose label is being edited
    bool edit_told_ = false;              // its end was already told
};

class EditWidget : public QLineEdit, public WindowWidget {
public:
    EditWidget(HWND hwnd, QWidget* parent);

    QWidget* AsWidget() override { return this; }
    void ApplyGeometry(const QRect& rect) override { setGeometry(rect); }
    void Flush(const QRect&) override {}
    void TextChanged(const std::wstring& text) override;

    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled);
    // What the control does with a key or character its procedures passed on.
    void DefaultKey(WPARAM virtual_key);
    void DefaultChar(wchar_t c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed(const QString& text);
    void TellParent(UINT code);
    void ApplyColours();

    HWND hwnd_;
    bool applying_text_ = false;
    EditColours colours_;
    QPalette own_palette_;
};

}  // namespace platform::widgets_detail
