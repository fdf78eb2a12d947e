// The screen side of the report list control and its header: a QTableView
// over an owner-data model, and a QHeaderView that paints through the
// header window's WM_PAINT (so a subclass can draw it). Input reaches the
// windows first as messages; what their procedures hand to the class
// procedure gets Qt's own handling afterwards.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/widgets/window_widget.h"
#include "platform/window/list_view.h"

namespace platform::widgets_detail {

// Registers "SysListView32" and "SysHeader32" with the layer and the screen side.
void RegisterListControls();

struct ListColumn {
    std::wstring text;
    int fmt = LVCFMT_LEFT;
};

// Holds only the row count and the columns; cells are never asked of it.
class ListModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetCount(int count);
    void RemoveRow(int row);
    void InsertRow(int row);
    int InsertColumn(int index, ListColumn column);
    const std::vector<ListColumn>& columns() const { return columns_; }

private:
    int count_ = 0;
    std::vector<ListColumn> columns_;
};

class HeaderWidget;

class ListViewWidget : public QTableView, public WindowWidget {
public:
    ListViewWidget(HWND hwnd, QWidget* parent);
    ~ListViewWidget() override;

    QWidget* AsWidget() override { return this; }
    void ApplyGeometry(const QRect& rect) override;
    void Flush(const QRect&) override {}
    void Invalidated() override { viewport()->update(); }

    HWND hwnd() const { return hwnd_; }
    ListModel& model() { return model_; }
    void AttachHeader(HeaderWidget* header, HWND header_hwnd);
    HWND header_hwnd() const { return header_hwnd_; }

    // The class procedure's share of the control's messages.
    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled);
    // The message in flight came back to the class procedure unhandled.
    void RequestDefault() { default_requested_ = true; }
    void DefaultKey(WPARAM virtual_key);
    void DefaultDoubleClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    LRESULT Notify(NMHDR* hdr) const;
    // Sends the mouse message through the window's procedures; true when it
    // came back for Qt's own handling.
    bool MouseMessage(QMouseEvent* event, UINT msg);
    QPoint ToControl(const QPoint& viewport_point) const { return viewport_point + viewport()->pos(); }
    QRect RowBounds(int row) const;         // control coordinates
    QRect CellRect(int row, int column) const;
    int ItemText(int row, int column, wchar_t* buffer, int size) const;
    void DrawRowDefault(HDC dc, int row, const QRect& bounds, bool selected);
    int HitTest(LVHITTESTINFO* info, bool sub_item) const;
    bool SetItemState(int row, const LVITEMW& item);
    // Check boxes (kept rows with LVS_EX_CHECKBOXES): the state image of a
    // row (0 none, 1 unchecked, 2 checked), its box, and a change the parent
    // hears of.
    UINT StateImage(int row) const;
    bool SetStateImage(int row, UINT image);
    QRect CheckBoxRect(int row) const;  // control coordinates
    int CheckBoxAt(const QPoint& control_point) const;  // the row, -1 for none
    void ToggleCheck(int row);
    void DrawCheckBox(HDC dc, const QRect& box, bool checked) const;
    void SetExtendedStyle(DWORD style);
    UINT ItemState(int row, UINT mask) const;
    int NextItem(int start, LPARAM flags) const;
    int SelectedCount() const;
    void LayOut();
    void EnsureVisible(int row);
    int RowsPerPage() const;
    int TopIndex() const;
    void RedrawRows(int first, int last);
    void SetRowHeight(int height);
    void DrawGrid(HDC dc, const QRect& bounds) const;

    // Kept rows (a plain report list): the texts per row and column.
    bool SetStoredText(int row, int column, const wchar_t* text);
    int InsertStoredRow(const LVITEMW& item);

    // The scroll bars in the colours of the rows' background.
    void ColourScrollBars();

    HWND hwnd_;
    HWND header_hwnd_ = nullptr;
    ListModel model_;
    bool keeps_rows_ = false;
    std::vector<std::vector<std::wstring>> rows_;
    std::vector<UINT> state_images_;  // per kept row
    int box_pressed_ = -1;            // the row whose box the button went down on
    COLORREF background_ = 0x00FFFFFF;
    DWORD extended_style_ = 0;
    int row_height_ = 18;
    bool default_requested_ = false;
    HBITMAP canvas_ = nullptr;  // the rows are drawn here, then shown
    QTimer scroll_settle_;      // LVN_ENDSCROLL once scrolling stops
};

class HeaderWidget : public QHeaderView, public WindowWidget {
public:
    HeaderWidget(HWND hwnd, QWidget* parent);

    QWidget* AsWidget() override { return this; }
    // The table lays its header out; the layer's record follows (resizeEvent).
    void ApplyGeometry(const QRect&) override {}
    void Flush(const QRect& rect) override;
    void Invalidated() override { viewport()->update(); }
    void RequestDefault() { default_requested_ = true; }
    HWND hwnd() const { return hwnd_; }

    LRESULT Control(UINT msg, WPARAM wparam, LPARAM lparam, bool* handled);
    void PaintDefault(HDC dc);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool MouseMessage(QMouseEvent* event, UINT msg);
    void SyncRecord();

    HWND hwnd_;
    bool default_requested_ = false;
    bool pressed_ = false;  // a press that Qt saw, so its moves and release go to Qt too
};

}  // namespace platform::widgets_detail
