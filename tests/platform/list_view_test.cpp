// The report list control and its header on Qt's offscreen platform, driven
// by Qt input events: owner data through LVN_GETDISPINFOW, rows drawn by the
// parent through NM_CUSTOMDRAW, the notifications, keys, drops, selection
// that follows removed rows, a header whose painting and presses a
// subclass takes over, and rows with check boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/window_paint.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/drop_files.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/list_view.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_subclass.h"

using namespace platform;

namespace {

// COLORREF keeps red in its low byte, while Pixel() returns 0xRRGGBB, so the tests spell these
// colours in the other order: RGB(200, 30, 40) is read back as 0xC81E28 and RGB(10, 200, 90) as
// 0x0AC85A.
constexpr COLORREF kOddRow = RGB(200, 30, 40);
constexpr COLORREF kBackground = RGB(10, 200, 90);

// The parent: answers cell texts, draws odd rows itself and logs the rest.
class Host : public WindowImpl {
public:
    // The window goes while the object is still a Host: a message sent during destruction reaches
    // the WindowProc below, and the log it may write to still exists. Left to the base destructor,
    // the virtual call would no longer land in this class.
    ~Host() override { DestroyWindow(); }
    std::vector<std::string> log;
    // Grows by one per LVN_GETDISPINFOW. An owner-data list must raise it when it paints, and a
    // list that keeps its rows must leave it at 0.
    int text_requests = 0;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg != WM_NOTIFY) {
            if (msg == WM_CONTEXTMENU) log.push_back("contextmenu");
            return WindowImpl::WindowProc(msg, wparam, lparam);
        }
        auto* hdr = reinterpret_cast<NMHDR*>(lparam);
        switch (hdr->code) {
        // The answer is written into the control's own buffer. wcsncpy leaves the buffer
        // unterminated when the text fills it, so the last slot is set to zero by hand. Row 3,
        // column 1 reads "3,1", which lets a test tell from the text alone which cell was asked
        // for.
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lparam);
            ++text_requests;
            const std::wstring text = std::to_wstring(info->item.iItem) + L"," + std::to_wstring(info->item.iSubItem);
            wcsncpy(info->item.pszText, text.c_str(), static_cast<size_t>(info->item.cchTextMax) - 1);
            info->item.pszText[info->item.cchTextMax - 1] = L'\0';
            return 0;
        }
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lparam);
            // Item notices come only if the first stage asks for them. Without this return value
            // CDDS_ITEMPREPAINT would not arrive and the odd rows would be drawn by the control.
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw->nmcd.dwItemSpec % 2 == 1) {
                HBRUSH brush = CreateSolidBrush(kOddRow);
                FillRect(draw->nmcd.hdc, &draw->nmcd.rc, brush);
                DeleteObject(brush);
                // Tells the control to draw nothing more for this row, so the fill stays visible.
                // For even rows CDRF_DODEFAULT leaves the drawing to the control, which then has
                // to ask for their texts.
                return CDRF_SKIPDEFAULT;
            }
            return CDRF_DODEFAULT;
        }
        case NM_DBLCLK:
            // iItem is -1 when the double click met no row, and it is logged as such.
            log.push_back("dblclk " + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(lparam)->iItem));
            return 0;
        case NM_RETURN:
            log.push_back("return");
            return 0;
        case LVN_ITEMCHANGED: {
            auto* change = reinterpret_cast<NMLISTVIEW*>(lparam);
            // The states are logged as plain numbers. LVIS_SELECTED is 2, so "changed 4 0>2" says
            // that row 4 became selected and "changed 4 2>0" that it lost the selection. With
            // check boxes the state image is added in the bits from 12 up.
            log.push_back("changed " + std::to_string(change->iItem) + " " + std::to_string(change->uOldState) + ">" +
                          std::to_string(change->uNewState));
            return 0;
        }
        case LVN_ENDSCROLL:
            log.push_back("endscroll");
            return 0;
        default:
            return 0;
        }
    }
};

// Takes over the list: logs keys and drops, and can swallow presses.
class ListSubclass : public WindowSubclass {
public:
    std::vector<std::string> log;
    std::vector<std::wstring> dropped;
    bool swallow_presses = false;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        switch (msg) {
        case WM_KEYDOWN:
            // GetKeyState sets the top bit of its signed result while a key is down, hence the
            // test for a negative value. Delete with Shift held gives "key 46 shift".
            log.push_back("key " + std::to_string(wparam) + (GetKeyState(VK_SHIFT) < 0 ? " shift" : "") +
                          (GetKeyState(VK_CONTROL) < 0 ? " ctrl" : ""));
            // Delete ends here and the list never sees it. Other keys break out to DefaultProc,
            // and the control can still act on them: Return becomes NM_RETURN at the parent,
            // Ctrl+A selects the rows.
            if (wparam == static_cast<WPARAM>(VK_DELETE)) return 0;
            break;
        case WM_DROPFILES: {
            auto drop = reinterpret_cast<HDROP>(wparam);
            // The index 0xFFFFFFFF asks for the number of files instead of a path.
            const UINT n = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
            for (UINT i = 0; i < n; ++i) {
                // With a null buffer the call returns the length without the terminator, so one
                // more character is reserved for it. The second call returns the length copied,
                // and the resize cuts the spare character off. A path of 309 characters gets a
                // buffer of 310, so no fixed limit such as MAX_PATH applies.
                std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
                dropped.push_back(path);
            }
            // Frees the drop handle, so it has to come after the last path has been read.
            DragFinish(drop);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (swallow_presses) return 0;
            break;
        default:
            break;
        }
        return DefaultProc(msg, wparam, lparam);
    }
};

// Paints the header in one colour and swallows presses on dividers of
// zero-width columns, as a skinned view does.
class HeaderSubclass : public WindowSubclass {
protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        // The paint message is answered in full here and not passed on; otherwise the header's own
        // painting could cover the colour. BeginPaint and EndPaint must stay paired around the
        // fill.
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(subclassed(), &ps);
            RECT rc;
            GetClientRect(subclassed(), &rc);
            HBRUSH brush = CreateSolidBrush(RGB(1, 2, 250));
            FillRect(dc, &rc, brush);
            DeleteObject(brush);
            EndPaint(subclassed(), &ps);
            return 0;
        }
        if (msg == WM_LBUTTONDOWN) {
            HDHITTESTINFO hit;
            hit.pt = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
            // The hit test returns the header item under the point, or -1 for none, and only a
            // real item is asked for its rectangle. Equal left and right edges mean a hidden
            // column. Returning 0 then keeps the press from the header, so no resize starts; any
            // other press goes on to DefaultProc.
            const int item = static_cast<int>(SendMessage(subclassed(), HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            RECT rc;
            if (item >= 0 && SendMessage(subclassed(), HDM_GETITEMRECT, static_cast<WPARAM>(item),
                                         reinterpret_cast<LPARAM>(&rc)) &&
                rc.right == rc.left)
                return 0;
        }
        return DefaultProc(msg, wparam, lparam);
    }
};

// Gives each test a fresh host with an owner-data list of ten rows and three columns. The helpers
// translate between control coordinates, which the messages use, and viewport coordinates, which
// Qt's mouse events and grabs use.
class ListView : public ::testing::Test {
protected:
    void SetUp() override {
        RECT place{0, 0, 400, 300};
        ASSERT_TRUE(host.Create(L"test.listhost", nullptr, L"host", 0, 0, &place));
        // LVS_OWNERDATA makes the list hold only a row count and ask the parent for each text. For
        // a child window the menu argument carries the control id, here 52.
        list = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 400, 300,
                              host.hwnd(), reinterpret_cast<void*>(52), nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        ShowWindow(host.hwnd(), SW_SHOW);
        const wchar_t* names[] = {L"A", L"B", L"C"};
        // Column 0 spans x = 0 to 60, column 1 spans 60 to 160, and column 2 lies with no width at
        // 160. The pixel positions and sums in the tests rest on these numbers, so changing a
        // width means changing them too.
        const int widths[] = {60, 100, 0};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW column;
            // Only the fields named in the mask count; leaving out LVCF_WIDTH, for instance, would
            // make the list ignore cx.
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.pszText = const_cast<wchar_t*>(names[i]);
            column.cx = widths[i];
            column.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            ASSERT_EQ(SendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)), i);
        }
        SendMessage(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(kBackground));
        SendMessage(list, LVM_SETITEMCOUNT, 10, LVSICF_NOINVALIDATEALL);
        // qobject_cast gives null for a widget of another class, so the assertion after it also
        // proves that the list is backed by a QTableView. A failed assertion in SetUp keeps the
        // test body from running with a null view.
        view = qobject_cast<QTableView*>(WidgetOfWindow(list));
        ASSERT_NE(view, nullptr);
        // Runs the events still pending from showing and filling the window, so that layout is
        // done before a test measures or clicks.
        QApplication::processEvents();
    }

    // The rectangle is in control coordinates, so its top includes the header's height: row 0
    // starts at the header's bottom edge, not at 0.
    RECT Rect(int row, int column) { return ListView_GetSubItemRect(list, row, column, LVIR_LABEL); }
    // A viewport point of the row's centre, given in control coordinates.
    QPoint RowPoint(int row) {
        // Subtracting the viewport's position inside the view turns the control point into a
        // viewport point. Without it a click would land too low by the header's height and could
        // hit a later row.
        const RECT rc = Rect(row, 0);
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - view->viewport()->pos();
    }
    // grab() makes the widget paint itself into an image, so reading a pixel also runs the custom
    // draw path. The mask drops the alpha byte and leaves 0xRRGGBB.
    QRgb Pixel(QWidget* widget, int x, int y) { return widget->grab().toImage().pixel(x, y) & 0xFFFFFFu; }
    std::wstring Text(int row, int column) { return ListView_GetItemText(list, row, column); }
    void Settle(int ms = 150) { QTest::qWait(ms); }
    std::vector<int> Selected() { return ListView_GetSelectedRows(list); }

    // The host owns the parent window. The list is its child and goes with it, so the two pointers
    // below need no clean-up of their own.
    Host host;
    HWND list = nullptr;
    QTableView* view = nullptr;
};

}  // namespace

TEST_F(ListView, OwnerDataCellsRectsAndHitTests) {
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 10);
    EXPECT_EQ(Text(3, 1), L"3,1");
    const RECT a = Rect(2, 0), b = Rect(2, 1);
    EXPECT_EQ(a.bottom - a.top, 18);
    EXPECT_EQ(b.left, a.right);
    EXPECT_EQ(b.right - b.left, 100);
    RECT bounds;
    // LVM_GETITEMRECT reads the wanted part of the row from left before it overwrites the
    // rectangle, so this must be set before each such call. The bounds cover all columns: 60 + 100
    // + 0 = 160.
    bounds.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessage(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&bounds)));
    EXPECT_EQ(bounds.right - bounds.left, 160);
    EXPECT_EQ(bounds.top, a.top);
    RECT header;
    GetWindowRect(reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0)), &header);
    EXPECT_EQ(Rect(0, 0).top, header.bottom - header.top);  // rows start under the header

    // The four points cover both columns and both ways to miss. x = 70 lies in column 1, and
    // bottom - 1 is the last pixel line of the row because bottom is exclusive. A point under row
    // 9, or at x = 390 beyond the columns' end at 160, must give row -1 with column 0.
    struct Case {
        POINT pt;
        int item;
        int sub;
    } cases[] = {{{5, a.top + 2}, 2, 0}, {{70, b.bottom - 1}, 2, 1}, {{70, Rect(9, 0).bottom + 5}, -1, 0}, {{390, a.top + 2}, -1, 0}};
    for (const Case& c : cases) {
        LVHITTESTINFO hit;
        hit.pt = c.pt;
        EXPECT_EQ(SendMessage(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), c.item) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(hit.iSubItem, c.sub);
    }
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_WIDTH;
    ASSERT_TRUE(SendMessage(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&column)));
    EXPECT_EQ(column.fmt, LVCFMT_RIGHT);
    EXPECT_EQ(column.cx, 100);
    EXPECT_GT(SendMessage(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(L"000000")), 10);
}

TEST_F(ListView, ParentDrawsRowsItSkipsAndTheControlTheOthers) {
    const RECT even = Rect(0, 0), odd = Rect(1, 1);
    const QPoint vp = view->viewport()->pos();
    EXPECT_EQ(Pixel(view->viewport(), even.left + 1 - vp.x(), even.top + 1 - vp.y()), 0x0AC85Au);  // the background
    // The host fills the rectangle of the whole row, so a pixel inside column 1 has its colour as
    // well.
    EXPECT_EQ(Pixel(view->viewport(), odd.left + 30 - vp.x(), odd.top + 5 - vp.y()), 0xC81E28u);
    // This point is in viewport coordinates. Ten rows of 18 pixels end at y = 180, so y = 250
    // shows the list's background colour with no row in the way.
    EXPECT_EQ(Pixel(view->viewport(), 300, 250), 0x0AC85Au);  // below the rows
    EXPECT_GT(host.text_requests, 0);
}

TEST_F(ListView, DoubleClicksReturnAndKeysReachTheParentAndTheSubclass) {
    ListSubclass sub;
    ASSERT_TRUE(sub.SubclassWindow(list));
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    // y = 280 is below the last row, which ends at 180, so the parent must still get a double
    // click, with item -1.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 280));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    Settle(20);
    // The clicks also change the selection and log lines of their own, so only the two kinds of
    // notice under test are picked out, in their order.
    std::vector<std::string> clicks;
    for (const std::string& line : host.log)
        if (line.rfind("dblclk", 0) == 0 || line == "return") clicks.push_back(line);
    EXPECT_EQ(clicks, (std::vector<std::string>{"dblclk 2", "dblclk -1", "return"}));
    // The codes are VK_RETURN, VK_DELETE and the letter A. The subclass logs them before the
    // control acts, so Delete is listed although it goes no further.
    EXPECT_EQ(sub.log, (std::vector<std::string>{"key 13", "key 46 shift", "key 65 ctrl"}));
    // Ctrl+A went on to the control, which selected every row.
    EXPECT_EQ(SendMessage(list, LVM_GETSELECTEDCOUNT, 0, 0), 10);
}

TEST_F(ListView, SelectionFollowsTheRowsThatStay) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(4));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 4}));
    // The log also holds the change of row 1, so the line is searched for and not expected at a
    // fixed place.
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "changed 4 0>2"), host.log.end());
    EXPECT_EQ(SendMessage(list, LVM_GETITEMSTATE, 4, LVIS_SELECTED), static_cast<LRESULT>(LVIS_SELECTED));
    SendMessage(list, LVM_DELETEITEM, 0, 0);
    // The selection belongs to the rows and not to their numbers: with row 0 gone, rows 1 and 4
    // are now 0 and 3.
    EXPECT_EQ(Selected(), (std::vector<int>{0, 3}));
    EXPECT_EQ(SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 9);
    // The third argument is the new state and the fourth the mask of bits to change, so 0 with
    // LVIS_SELECTED clears that one bit. Row 0 keeps its selection.
    ListView_SetItemState(list, 3, 0, LVIS_SELECTED);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    SendMessage(list, LVM_SETITEMCOUNT, 0, 0);
    EXPECT_EQ(Selected(), std::vector<int>{});
}

TEST_F(ListView, ScrollingReportsTopPageAndOneEndScroll) {
    SendMessage(list, LVM_SETITEMCOUNT, 100, LVSICF_NOINVALIDATEALL);
    const int page = static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // Only whole rows count. The division drops a partly visible row at the bottom, and Rect(0,
    // 0).top is the height the header takes away.
    EXPECT_EQ(page, (300 - Rect(0, 0).top) / 18);
    SendMessage(list, LVM_ENSUREVISIBLE, 50, 0);
    // Scrolling down stops as soon as row 50 is the last whole row on the page. With a page of 15
    // rows, the top one would be 50 - 15 + 1 = 36.
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 50 - page + 1);
    // The vertical distance is in pixels: 54 are three rows of 18, which moves the top row from 50
    // - page + 1 to 50 - page + 4.
    SendMessage(list, LVM_SCROLL, 0, 18 * 3);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 50 - page + 4);
    // Two scrolls came right after each other, yet one end notice is expected for both. The wait
    // gives a delayed notice time to arrive, and a surplus one time to show up in the count.
    Settle();
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "endscroll"), 1);
    SendMessage(list, LVM_ENSUREVISIBLE, 0, 0);
    EXPECT_EQ(SendMessage(list, LVM_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ListView, DroppedFilesArriveWholeAndInOrder) {
    ListSubclass sub;
    ASSERT_TRUE(sub.SubclassWindow(list));
    // 5 + 300 + 4 = 309 characters, more than the 260 of MAX_PATH, so a path cut to that size
    // would fail the comparison.
    const std::wstring longest = L"/tmp/" + std::wstring(300, L'x') + L".mp3";
    QMimeData data;
    // Two local files surround nothing else: the third entry is a web address with no local path,
    // so it must be missing from the result while the order of the other two is kept.
    data.setUrls({QUrl::fromLocalFile("/music/二.mp3"), QUrl::fromLocalFile(QString::fromStdWString(longest)),
                  QUrl("http://127.0.0.1/not-a-file.mp3")});
    // Sends the enter event and then the drop, whatever the answer to the first was. The return
    // value tells whether the enter event was accepted; sub.dropped tells whether the files came
    // through. The events only point at data, which therefore has to outlive them.
    auto drop = [&] {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        return enter.isAccepted();
    };
    EXPECT_FALSE(drop());  // not accepted yet
    EXPECT_TRUE(sub.dropped.empty());
    DragAcceptFiles(list, TRUE);
    EXPECT_TRUE(drop());
    EXPECT_EQ(sub.dropped, (std::vector<std::wstring>{L"/music/二.mp3", longest}));
}

TEST_F(ListView, HeaderPaintsThroughItsSubclassAndSwallowedPressesKeepZeroWidth) {
    HWND header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    HeaderSubclass sub;
    ASSERT_TRUE(sub.SubclassWindow(header));
    QWidget* header_widget = WidgetOfWindow(header);
    ASSERT_NE(header_widget, nullptr);
    InvalidateRect(header, nullptr, TRUE);
    // The subclass fills with RGB(1, 2, 250), which reads 0x0102FA in the order that Pixel()
    // returns.
    EXPECT_EQ(Pixel(header_widget, 20, 5), 0x0102FAu);

    HDITEMW item;
    item.mask = HDI_FORMAT;
    ASSERT_TRUE(SendMessage(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item)));
    // The format field can carry other flags beside the alignment, so the mask is applied before
    // comparing. The right alignment was given to the list's column and must show up in its header
    // item.
    EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
    // Column 2 has width 0 at x = 160: dragging there is refused.
    QWidget* target = static_cast<QAbstractScrollArea*>(header_widget)->viewport();
    // The press falls on the empty rectangle of column 2 and HeaderSubclass swallows it. The move
    // and release that follow have no drag to continue, so the width stays 0.
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(160, 5));
    QTest::mouseMove(target, QPoint(220, 5));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(220, 5));
    EXPECT_EQ(SendMessage(list, LVM_GETCOLUMNWIDTH, 2, 0), 0);
    // Column 0's divider at x = 60 drags as usual.
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, QPoint(59, 5));
    // The press at x = 59 is one pixel inside column 0, whose width is not zero, so the subclass
    // passes it on and the drag starts. The check asks only for growth beyond 60, not for an exact
    // width.
    QTest::mouseMove(target, QPoint(80, 5));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, QPoint(80, 5));
    EXPECT_GT(SendMessage(list, LVM_GETCOLUMNWIDTH, 0, 0), 60);
}

// A plain report list keeps its rows and tells each change of a row's
// selection, whoever made it, and nothing when nothing changed.
TEST(KeptRows, InsertSetDeleteAndOneChangeNoticePerRealChange) {
    Host host;
    RECT place{0, 0, 300, 200};
    ASSERT_TRUE(host.Create(L"test.keptrows", nullptr, L"host", 0, 0, &place));
    HWND list = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 300,
                               200, host.hwnd(), reinterpret_cast<void*>(1064), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ShowWindow(host.hwnd(), SW_SHOW);
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column;
        column.mask = LVCF_WIDTH;
        column.cx = 140;
        SendMessage(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    EXPECT_EQ(ListView_InsertItem(list, 0, L"晴天"), 0);
    EXPECT_EQ(ListView_InsertItem(list, 5, L"七里香"), 1);  // past the end: appended
    // Inserting at 0 pushes the earlier rows down, so the order is now 稻香, 晴天, 七里香. The texts set
    // and read below use these new positions.
    EXPECT_EQ(ListView_InsertItem(list, 0, L"稻香"), 0);
    EXPECT_TRUE(ListView_SetItemText(list, 1, 1, L"周杰伦"));
    EXPECT_FALSE(ListView_SetItemText(list, 3, 0, L"x"));
    EXPECT_FALSE(ListView_SetItemText(list, 0, 2, L"x"));  // no such column
    EXPECT_EQ(ListView_GetItemCount(list), 3);
    EXPECT_EQ(ListView_GetItemText(list, 0, 0), L"稻香");
    EXPECT_EQ(ListView_GetItemText(list, 1, 0), L"晴天");
    EXPECT_EQ(ListView_GetItemText(list, 1, 1), L"周杰伦");
    EXPECT_EQ(ListView_GetItemText(list, 2, 1), L"");
    EXPECT_EQ(host.text_requests, 0);  // kept rows never ask the parent

    // An action and the exact change notices it must cause. The steps share one list and run in
    // order, each starting from the selection the one before left, so they cannot be reordered or
    // dropped singly.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> notices;
    };
    auto* view = qobject_cast<QTableView*>(WidgetOfWindow(list));
    ASSERT_NE(view, nullptr);
    auto row_point = [&](int row) {
        const RECT rc = ListView_GetSubItemRect(list, row, 0, LVIR_LABEL);
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - view->viewport()->pos();
    };
    // Row 1 is selected first, and repeating that is silent. A plain click on row 2 deselects row
    // 1 before it selects row 2, giving two notices in that order. After the Ctrl click nothing is
    // selected, so the last two steps start from an empty selection.
    const std::vector<Step> steps = {
        {"program selects", [&] { ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED); }, {"changed 1 0>2"}},
        {"program selects it again", [&] { ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED); }, {}},
        {"user clicks another row",
         [&] { QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row_point(2)); },
         {"changed 1 2>0", "changed 2 0>2"}},
        {"user clicks the same row", [&] { QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, row_point(2)); },
         {}},
        {"user ctrl-clicks it off",
         [&] { QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, row_point(2)); },
         {"changed 2 2>0"}},
        {"program deselects what is not selected", [&] { ListView_SetItemState(list, 0, 0, LVIS_SELECTED); }, {}},
        {"program selects then deselects",
         [&] {
             ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
             ListView_SetItemState(list, 0, 0, LVIS_SELECTED);
         },
         {"changed 0 0>2", "changed 0 2>0"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before each action, so that the notices compared below belong to this step
        // alone.
        host.log.clear();
        step.act();
        std::vector<std::string> notices;
        for (const std::string& line : host.log)
            if (line.rfind("changed", 0) == 0) notices.push_back(line);
        EXPECT_EQ(notices, step.notices);
    }
    EXPECT_TRUE(ListView_DeleteItem(list, 0));
    // Both columns move up with the row.
    EXPECT_EQ(ListView_GetItemText(list, 0, 0), L"晴天");
    EXPECT_EQ(ListView_GetItemText(list, 0, 1), L"周杰伦");
    // Two rows are left, at 0 and 1, so 2 is just past the end.
    EXPECT_FALSE(ListView_DeleteItem(list, 2));
    EXPECT_TRUE(ListView_DeleteAllItems(list));
    EXPECT_EQ(ListView_GetItemCount(list), 0);
}

// Rows with check boxes: the program, a click on a box, a double click on it
// and the space bar flip them; every change, and a selection change too,
// tells the old and the new state image; a click on a box leaves the
// selection alone.
TEST(KeptRows, CheckBoxesFlipAndTellTheirOldAndNewState) {
    Host host;
    RECT place{0, 0, 300, 200};
    ASSERT_TRUE(host.Create(L"test.checkrows", nullptr, L"host", 0, 0, &place));
    HWND list = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 300, 200, host.hwnd(),
                               reinterpret_cast<void*>(1022), nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ShowWindow(host.hwnd(), SW_SHOW);
    LVCOLUMNW column;
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    SendMessage(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    ListView_InsertItem(list, 0, L"热门");  // made before the boxes: gets one with them
    // The result is the state image index less one: no image gives -1, image 1 is an empty box and
    // gives 0, image 2 is a ticked box and gives 1.
    EXPECT_EQ(ListView_GetCheckState(list, 0), -1);
    // The first argument is the mask of style bits to change, the second their new values. The
    // last call of this test uses the mask to switch off the boxes alone.
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES,
                LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
    ListView_InsertItem(list, 1, L"经典");
    // This row is ticked from the moment it is inserted: LVIF_STATE makes the state count, and the
    // state mask limits it to the image bits.
    LVITEMW ticked;
    ticked.mask = LVIF_TEXT | LVIF_STATE;
    ticked.iItem = 2;
    ticked.pszText = const_cast<wchar_t*>(L"新歌");
    ticked.state = INDEXTOSTATEIMAGEMASK(2);
    ticked.stateMask = LVIS_STATEIMAGEMASK;
    SendMessage(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ticked));
    EXPECT_EQ(ListView_GetCheckState(list, 0), 0);
    EXPECT_EQ(ListView_GetCheckState(list, 1), 0);
    EXPECT_EQ(ListView_GetCheckState(list, 2), 1);

    auto* view = qobject_cast<QTableView*>(WidgetOfWindow(list));
    ASSERT_NE(view, nullptr);
    QTest::qWait(10);
    // The box sits at the left of the first cell, vertically centred.
    auto box = [&](int row) {
        // The box is 13 pixels square, 3 in from the cell's left edge. In a row of 18 pixels it
        // starts (18 - 13) / 2 = 2 below the top. This copies the control's layout, so a change
        // there has to be made here too.
        const RECT rc = ListView_GetSubItemRect(list, row, 0, LVIR_LABEL);
        return QRect(rc.left + 3, rc.top + (rc.bottom - rc.top - 13) / 2, 13, 13).translated(-view->viewport()->pos());
    };
    auto label = [&](int row) {
        const RECT rc = ListView_GetSubItemRect(list, row, 0, LVIR_LABEL);
        return QPoint(rc.left + 100, (rc.top + rc.bottom) / 2) - view->viewport()->pos();
    };
    // The state image is kept from bit 12 up and the selection in bit 1. That makes 4096 for an
    // empty box, 8192 for a ticked one, and 4098 and 8194 when the row is selected.
    const std::string off = std::to_string(1 << 12), on = std::to_string(2 << 12);
    const std::string off_selected = std::to_string((1 << 12) | 2), on_selected = std::to_string((2 << 12) | 2);
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> notices;
    };
    // The steps build on each other. Clicks on boxes leave the selection bit clear, so the click
    // on the text of row 0 gives 4096>4098, and the space bar then acts on that row: 4098>8194.
    // Unticking with index -1 reports rows 0 and 2 only, since row 1 is already empty; row 2 was
    // ticked at its insertion.
    const std::vector<Step> steps = {
        {"program ticks", [&] { ListView_SetCheckState(list, 1, true); }, {"changed 1 " + off + ">" + on}},
        {"program ticks it again", [&] { ListView_SetCheckState(list, 1, true); }, {}},
        {"user clicks the box",
         [&] { QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box(1).center()); },
         {"changed 1 " + on + ">" + off}},
        {"user double-clicks a box",
         [&] {
             QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box(0).center());
             QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box(0).center());
         },
         {"changed 0 " + off + ">" + on, "changed 0 " + on + ">" + off}},
        {"user clicks the text", [&] { QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, label(0)); },
         {"changed 0 " + off + ">" + off_selected}},
        {"user presses space", [&] { QTest::keyClick(view, Qt::Key_Space); }, {"changed 0 " + off_selected + ">" + on_selected}},
        {"program unticks every row",
         [&] { ListView_SetCheckState(list, -1, false); },
         {"changed 0 " + on_selected + ">" + off_selected, "changed 2 " + on + ">" + off}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        host.log.clear();
        step.act();
        // Lets events that the action left in the queue run before the log is read.
        QTest::qWait(1);
        std::vector<std::string> notices;
        for (const std::string& line : host.log)
            if (line.rfind("changed", 0) == 0) notices.push_back(line);
        EXPECT_EQ(notices, step.notices);
    }

    // The last step cleared every box. Row 2 needs its tick again for the drawing check and for
    // the one after the deletion.
    ListView_SetCheckState(list, 2, true);
    // Hit tests name the box apart from the text.
    LVHITTESTINFO hit;
    // box() gives viewport coordinates and the hit test takes control coordinates, so the
    // viewport's offset is added back.
    const QPoint box_point = box(2).center() + view->viewport()->pos();
    hit.pt = POINT{box_point.x(), box_point.y()};
    EXPECT_EQ(SendMessage(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 2);
    EXPECT_EQ(hit.flags, LVHT_ONITEMSTATEICON);
    const QPoint text_point = label(2) + view->viewport()->pos();
    hit.pt = POINT{text_point.x(), text_point.y()};
    SendMessage(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    EXPECT_EQ(hit.flags, LVHT_ONITEMLABEL);

    // Drawn (the host draws odd rows itself): a ticked box has its tick, an
    // empty one is white inside.
    const QImage shown = view->viewport()->grab().toImage();
    // Rows 0 and 2 are even and therefore drawn by the control. The point at (5, 8) in the box
    // lies on the stroke of a tick: dark when ticked, white when empty.
    auto inside = [&](int row) { return shown.pixelColor(box(row).topLeft() + QPoint(5, 8)); };
    EXPECT_LT(inside(2).lightness(), 100);
    EXPECT_EQ(inside(0), QColor(Qt::white));

    // A deleted row takes its box with it; the rows after it keep theirs.
    EXPECT_TRUE(ListView_DeleteItem(list, 0));
    // The unticked row 1 has become row 0, and the ticked row 2 has become row 1.
    EXPECT_EQ(ListView_GetCheckState(list, 0), 0);
    EXPECT_EQ(ListView_GetCheckState(list, 1), 1);
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, 0);
    EXPECT_EQ(ListView_GetCheckState(list, 1), -1);
}

int main(int argc, char** argv) {
    // Qt chooses its platform when QApplication is constructed, so the variable must be set before
    // that. A value already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Comes after QApplication, without which no widget may be created, and before the tests make
    // their first window.
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
