// The tree control and the one-line edit control on Qt's offscreen platform,
// driven by Qt input events: insertion places and walks, selection changes
// told to the parent, hit tests, label edits the parent refuses, takes or
// that are cancelled, parent-chosen colours, clicks, and an edit whose text
// is the window's text and whose keys pass its procedures first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "platform/widgets/widget_windows.h"
#include "platform/window/edit_control.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/tree_view.h"
#include "platform/window/window_impl.h"
#include "platform/window/window_pos.h"
#include "platform/window/window_subclass.h"
#include "platform/window/window_text.h"

using namespace platform;

namespace {

constexpr COLORREF kBack = RGB(10, 200, 90);
constexpr COLORREF kMarked = RGB(200, 30, 40);
// COLORREF has red in its lowest byte and QRgb has blue there, so each colour is written twice.
// RGB(10, 200, 90) becomes 0x0AC85A, without the alpha byte that Pixel() masks off.
constexpr QRgb kBackPixel = 0x0AC85A;
constexpr QRgb kMarkedPixel = 0xC81E28;

std::string Narrow(const std::wstring& w) { return QString::fromStdWString(w).toStdString(); }

// The parent: logs the notifications and answers label edits and colours.
class Host : public WindowImpl {
public:
    // Destroying the window here lets its last messages still find this class's WindowProc and a
    // living log.
    ~Host() override { DestroyWindow(); }
    std::vector<std::string> log;
    // No item in these tests has the value -1, so by default nothing is refused. marked_param
    // works the same way.
    LPARAM refuse_param = -1;  // items with this value may not be renamed
    bool accept_rename = true;
    LPARAM marked_param = -1;  // drawn in kMarked up to the tree's right edge
    bool swallow_rclick = false;

protected:
    // Context menu, edit change and key messages are logged and still go on to the base class.
    // WM_NOTIFY is answered here alone, and the value returned is the parent's decision.
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_CONTEXTMENU) log.push_back("contextmenu");
        // The high word of wparam is the notification code and lparam is the control's handle. The
        // text is read at once, so the log shows what the edit held at each change.
        if (msg == WM_COMMAND && (wparam >> 16) == EN_CHANGE)
            log.push_back("change " + Narrow(GetWindowText(reinterpret_cast<HWND>(lparam))));
        if (msg == WM_KEYDOWN) log.push_back("key " + std::to_string(wparam));
        if (msg != WM_NOTIFY) return WindowImpl::WindowProc(msg, wparam, lparam);
        auto* hdr = reinterpret_cast<NMHDR*>(lparam);
        switch (hdr->code) {
        case TVN_SELCHANGEDW: {
            auto* change = reinterpret_cast<NMTREEVIEWW*>(lparam);
            // Items are named by their lParam, and an absent one shows as 0. The last number is
            // the cause: 0 for a change by the program, 1 for the mouse.
            log.push_back("sel " + std::to_string(change->itemOld.lParam) + ">" + std::to_string(change->itemNew.lParam) +
                          " by " + std::to_string(change->action));
            return 0;
        }
        case TVN_BEGINLABELEDITW: {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(lparam);
            log.push_back("begin " + Narrow(info->item.pszText));
            // A nonzero answer refuses the edit before an editor opens.
            return info->item.lParam == refuse_param;
        }
        case TVN_ENDLABELEDITW: {
            auto* info = reinterpret_cast<NMTVDISPINFOW*>(lparam);
            // A null text is how the tree tells of a cancelled edit; an empty label would come as
            // a non-null pointer.
            log.push_back(info->item.pszText ? "end " + Narrow(info->item.pszText) : "end cancelled");
            // Nonzero lets the tree take the typed text, zero keeps the old label.
            return accept_rename;
        }
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(lparam);
            // Custom drawing goes in two stages. Unless this answer asks for them, the tree sends
            // no notifications for single items and the branch below is not reached.
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw->nmcd.lItemlParam == marked_param) {
                draw->clrTextBk = kMarked;
                RECT client;
                GetClientRect(hdr->hwndFrom, &client);
                // The background fills the item's rectangle, so moving its right side to the
                // client edge carries the colour past the end of the label.
                draw->nmcd.rc.right = client.right;
            }
            return CDRF_NEWFONT;
        }
        case NM_DBLCLK:
            log.push_back("dblclk");
            return 0;
        case NM_RCLICK:
            log.push_back("rclick");
            // Nonzero means the click is dealt with, and no WM_CONTEXTMENU follows.
            return swallow_rclick;
        default:
            return 0;
        }
    }
};

// Takes over the edit's keys: logs them and hands Enter to the parent.
class EditSubclass : public WindowSubclass {
public:
    std::vector<std::string> log;

protected:
    // Each message still ends in DefaultProc, so the edit goes on typing and moving its cursor as
    // usual while this class listens.
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == WM_KEYDOWN) {
            log.push_back("key " + std::to_string(wparam));
            // The edit does not pass Enter up by itself in the test below: the parent's only key
            // entry comes from this call.
            if (wparam == static_cast<WPARAM>(VK_RETURN)) SendMessage(GetParent(subclassed()), WM_KEYDOWN, wparam, lparam);
        }
        if (msg == WM_SETFOCUS) log.push_back("setfocus");
        if (msg == WM_KILLFOCUS) log.push_back("killfocus");
        return DefaultProc(msg, wparam, lparam);
    }
};

class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        RECT place{0, 0, 300, 300};
        ASSERT_TRUE(host.Create(L"test.treehost", nullptr, L"host", 0, 0, &place));
        // The tree covers x 0 to 199 and y 0 to 259 of the host, with the edit below it. The fixed
        // points in the tests rely on this size.
        tree = CreateWindowEx(0, WC_TREEVIEW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_EDITLABELS, 0, 0, 200,
                              260, host.hwnd(), reinterpret_cast<void*>(51), nullptr, nullptr);
        ASSERT_NE(tree, nullptr);
        edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 270, 200, 22, host.hwnd(),
                              reinterpret_cast<void*>(14), nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        ShowWindow(host.hwnd(), SW_SHOW);
        // The style is changed after creation. The old bits are read and kept, since writing the
        // new flag alone would drop WS_VISIBLE and the edit label style.
        SetWindowLongPtr(tree, GWL_STYLE, GetWindowLongPtr(tree, GWL_STYLE) | TVS_LINESATROOT);
        // The tests send Qt events to the widgets behind the handles. The cast gives null for a
        // widget of another class, so both are asserted before use.
        view = qobject_cast<QTreeWidget*>(WidgetOfWindow(tree));
        line = qobject_cast<QLineEdit*>(WidgetOfWindow(edit));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(line, nullptr);
    }

    // Returns the new item's handle, or null when the parent handle is dead.
    HTREEITEM Add(HTREEITEM parent, HTREEITEM after, const wchar_t* text, LPARAM param) {
        TVINSERTSTRUCTW insert;
        insert.hParent = parent;
        insert.hInsertAfter = after;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = const_cast<wchar_t*>(text);
        insert.item.lParam = param;
        insert.item.iImage = 4;
        insert.item.iSelectedImage = 3;
        return TreeView_InsertItem(tree, &insert);
    }
    // Labels depth first, children indented by one blank per level.
    std::string Walk(HTREEITEM first = nullptr, int depth = 0) {
        std::string out;
        for (HTREEITEM i = first ? first : TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i)) {
            out += std::string(static_cast<size_t>(depth), ' ') + Narrow(TreeView_GetItemText(tree, i)) + ";";
            // Walk takes a null first item as "start at the root", so it must not be called for an
            // item without children: that would begin again at the root without end.
            if (HTREEITEM child = TreeView_GetChild(tree, i)) out += Walk(child, depth + 1);
        }
        return out;
    }
    QPoint Centre(HTREEITEM item) {
        // TRUE asks for the label's rectangle, not the whole row. It is in the tree's coordinates
        // while mouse events go to the viewport, so the viewport's offset is taken off.
        const RECT rc = TreeView_GetItemRect(tree, item, TRUE);
        return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2) - view->viewport()->pos();
    }
    // The mask drops alpha, which leaves a value that compares directly with the QRgb constants
    // above.
    QRgb Pixel(int x, int y) { return view->grab().toImage().pixel(x, y) & 0xFFFFFFu; }
    // Runs the event loop for a while, so that pending layout, painting and posted work is done
    // before the next check.
    void Settle(int ms = 50) { QTest::qWait(ms); }

    Host host;
    HWND tree = nullptr;
    HWND edit = nullptr;
    QTreeWidget* view = nullptr;
    QLineEdit* line = nullptr;
};

}  // namespace

TEST_F(Tree, InsertionPlacesWalksAndItemData) {
    HTREEITEM a = Add(TVI_ROOT, TVI_LAST, L"A", 1);
    HTREEITEM b = Add(TVI_ROOT, TVI_LAST, L"B", 2);
    // TVI_FIRST puts this before A although it is added last of the three. Under A, a2 comes
    // first, a1 goes before it, and a1.5 goes straight after a1, which gives a1, a1.5, a2.
    Add(TVI_ROOT, TVI_FIRST, L"first", 3);
    Add(a, TVI_LAST, L"a2", 12);
    HTREEITEM a1 = Add(a, TVI_FIRST, L"a1", 11);
    Add(a, a1, L"a1.5", 13);
    Add(b, nullptr, L"b1", 21);
    EXPECT_EQ(Walk(), "first;A; a1; a1.5; a2;B; b1;");
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(TreeView_GetParent(tree, a1), a);
    EXPECT_EQ(TreeView_GetParent(tree, a), nullptr);
    EXPECT_EQ(TreeView_GetPrevSibling(tree, b), a);
    EXPECT_EQ(TreeView_GetItemParam(tree, a1), 11);
    // Labels are cut to the caller's buffer.
    EXPECT_EQ(TreeView_GetItemText(tree, a1, 1), L"a");
    TVITEMW rename;
    // The mask names the fields to take, so the image numbers stay out of this change.
    rename.mask = TVIF_TEXT | TVIF_PARAM;
    rename.hItem = a1;
    rename.pszText = const_cast<wchar_t*>(L"renamed");
    rename.lParam = 99;
    EXPECT_TRUE(TreeView_SetItem(tree, &rename));
    EXPECT_EQ(TreeView_GetItemText(tree, a1), L"renamed");
    EXPECT_EQ(TreeView_GetItemParam(tree, a1), 99);
    // Deleting a parent deletes its children; their handles are dead.
    EXPECT_TRUE(TreeView_DeleteItem(tree, a));
    EXPECT_EQ(Walk(), "first;B; b1;");
    // Dead handles are recognised, not followed: the text is empty, expanding fails, and an
    // insertion under the deleted parent gives null instead of landing at the root.
    EXPECT_EQ(TreeView_GetItemText(tree, a1), L"");
    EXPECT_FALSE(TreeView_Expand(tree, a1, TVE_EXPAND));
    EXPECT_EQ(Add(a, TVI_LAST, L"orphan", 0), nullptr);
}

TEST_F(Tree, SelectionIsToldWithOldAndNewItemsHowEverItChanges) {
    HTREEITEM a = Add(TVI_ROOT, TVI_LAST, L"A", 1);
    HTREEITEM a1 = Add(a, TVI_LAST, L"a1", 11);
    HTREEITEM b = Add(TVI_ROOT, TVI_LAST, L"B", 2);
    // Opening A moves B down a row. The layout has to settle before Centre(b) is asked for, or the
    // click could land on another item.
    TreeView_Expand(tree, a, TVE_EXPAND);
    Settle();
    EXPECT_TRUE(TreeView_SelectItem(tree, a1));
    EXPECT_EQ(TreeView_GetSelection(tree), a1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(b));
    // Deleting the selected item moves the selection; the dead item is not told.
    TreeView_DeleteItem(tree, b);
    // The program's selection goes from nothing (0) to a1 (11) with cause 0, and the click goes
    // from a1 to B (2) with cause 1.
    EXPECT_EQ(host.log.at(0), "sel 0>11 by 0");
    EXPECT_EQ(host.log.at(1), "sel 11>2 by 1");
    ASSERT_EQ(host.log.size(), 3u);
    // The old item is given as 0, not as the deleted B's 2. Which item is selected next is left
    // open here.
    EXPECT_EQ(host.log[2].rfind("sel 0>", 0), 0u) << host.log[2];
}

TEST_F(Tree, HitTestsNameTheItemUnderThePoint) {
    HTREEITEM a = Add(TVI_ROOT, TVI_LAST, L"Alpha", 1);
    HTREEITEM b = Add(TVI_ROOT, TVI_LAST, L"Beta", 2);
    Settle();
    const RECT ra = TreeView_GetItemRect(tree, a, TRUE);
    const RECT rb = TreeView_GetItemRect(tree, b, TRUE);
    EXPECT_GT(rb.top, ra.top);
    // The first two points lie just inside each label's left edge. At x 190 the point is past the
    // short label but still in B's row, (10, 250) is below both rows, and (400, 10) is outside the
    // 200 pixel wide tree.
    struct Case {
        POINT pt;
        HTREEITEM item;
        UINT flags;
    } cases[] = {
        {{ra.left + 2, (ra.top + ra.bottom) / 2}, a, TVHT_ONITEMLABEL},
        {{rb.left + 2, (rb.top + rb.bottom) / 2}, b, TVHT_ONITEMLABEL},
        {{190, (rb.top + rb.bottom) / 2}, b, TVHT_ONITEMRIGHT},
        {{10, 250}, nullptr, TVHT_NOWHERE},
        {{400, 10}, nullptr, TVHT_NOWHERE},
    };
    for (const Case& c : cases) {
        TVHITTESTINFO hit;
        hit.pt = c.pt;
        EXPECT_EQ(TreeView_HitTest(tree, &hit), c.item) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(hit.flags, c.flags) << c.pt.x << "," << c.pt.y;
    }
}

TEST_F(Tree, LabelEditsAreRefusedTakenKeptOrCancelled) {
    HTREEITEM fixed = Add(TVI_ROOT, TVI_LAST, L"fixed", 1);
    HTREEITEM item = Add(TVI_ROOT, TVI_LAST, L"old", 2);
    host.refuse_param = 1;
    Settle();
    EXPECT_EQ(TreeView_EditLabel(tree, fixed), nullptr);

    // The cases share one item and build on each other. "old" plus "new" is accepted as "oldnew";
    // then "oldnewx" is reported but refused, so the label stays; last, Escape drops the typed "y"
    // and no text is reported.
    struct Case {
        bool accept;
        const char* typed;
        Qt::Key finish;
        std::string told;
        std::wstring label;
    } cases[] = {
        {true, "new", Qt::Key_Return, "end oldnew", L"oldnew"},
        {false, "x", Qt::Key_Return, "end oldnewx", L"oldnew"},
        {true, "y", Qt::Key_Escape, "end cancelled", L"oldnew"},
    };
    for (const Case& c : cases) {
        host.log.clear();
        host.accept_rename = c.accept;
        ASSERT_NE(TreeView_EditLabel(tree, item), nullptr);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        // Clears the selection and puts the cursor at the end, so that typing adds to the label.
        // With the label selected, the first key would replace it.
        editor->end(false);
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, c.finish);
        Settle();
        // One begin and one end: finishing with a key must not report the end a second time when
        // the editor closes.
        ASSERT_EQ(host.log.size(), 2u) << c.told;
        EXPECT_EQ(host.log[0].rfind("begin ", 0), 0u);
        EXPECT_EQ(host.log[1], c.told);
        EXPECT_EQ(TreeView_GetItemText(tree, item), c.label) << c.told;
    }
    // An edit ended by the program: cancelled, then kept.
    host.log.clear();
    ASSERT_NE(TreeView_EditLabel(tree, item), nullptr);
    // TRUE in wparam cancels the edit, so the parent gets the same notification as after Escape.
    EXPECT_TRUE(SendMessage(tree, TVM_ENDEDITLABELNOW, TRUE, 0));
    EXPECT_EQ(host.log.back(), "end cancelled");
}

TEST_F(Tree, TheParentColoursRowsAndWidensTheirBackground) {
    SendMessage(tree, TVM_SETBKCOLOR, 0, static_cast<LPARAM>(kBack));
    Add(TVI_ROOT, TVI_LAST, L"plain", 1);
    HTREEITEM marked = Add(TVI_ROOT, TVI_LAST, L"marked", 2);
    host.marked_param = 2;
    Settle();
    const RECT rc = TreeView_GetItemRect(tree, marked, TRUE);
    const int y = (rc.top + rc.bottom) / 2 - view->viewport()->y();
    // x 195 is right of the label and has the marked colour only if the tree honours the widened
    // rectangle. The next point is below both rows and shows the tree's own background.
    EXPECT_EQ(Pixel(195, y), kMarkedPixel);
    EXPECT_EQ(Pixel(195, 250), kBackPixel);
}

TEST_F(Tree, DoubleAndRightClicksReachTheParent) {
    HTREEITEM a = Add(TVI_ROOT, TVI_LAST, L"A", 1);
    Settle();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, Centre(a));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, Centre(a), view->viewport()->mapToGlobal(Centre(a)));
    QApplication::sendEvent(view->viewport(), &menu);
    // The first right click was answered with zero, so "contextmenu" followed "rclick". From here
    // the parent answers nonzero, and the same event must log "rclick" alone.
    host.swallow_rclick = true;
    QApplication::sendEvent(view->viewport(), &menu);
    std::vector<std::string> clicks;
    // A click may also change the selection, so those entries are left out before comparing.
    for (const std::string& l : host.log)
        if (l.rfind("sel", 0) != 0) clicks.push_back(l);
    EXPECT_EQ(clicks, (std::vector<std::string>{"dblclk", "rclick", "contextmenu", "rclick"}));
}

TEST_F(Tree, EditTextIsTheWindowTextAndKeysPassItsProcedures) {
    EditSubclass sub;
    ASSERT_TRUE(sub.SubclassWindow(edit));
    // Setting the text by program also notifies the parent, which is where "change set" in the
    // expected list comes from.
    SetWindowText(edit, L"set");
    EXPECT_EQ(line->text(), QString("set"));
    line->setFocus();
    QApplication::setActiveWindow(WidgetOfWindow(host.hwnd()));
    // With the cursor at the end the text runs "seta", "setab" and, after Backspace, "seta". Left
    // and Enter change no text and so add no notification.
    line->end(false);
    QTest::keyClicks(line, "ab");
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClick(line, Qt::Key_Left);
    QTest::keyClick(line, Qt::Key_Return);
    Settle();
    EXPECT_EQ(GetWindowText(edit), L"seta");
    std::vector<std::string> changes, keys;
    for (const std::string& l : host.log)
        (l.rfind("change", 0) == 0 ? changes : keys).push_back(l);
    EXPECT_EQ(changes, (std::vector<std::string>{"change set", "change seta", "change setab", "change seta"}));
    // Everything in the parent's log that is not a change lands in keys, so this also proves that
    // the other keys stayed in the edit and Enter arrived once.
    EXPECT_EQ(keys, (std::vector<std::string>{"key 13"}));
    std::vector<std::string> sub_keys;
    for (const std::string& l : sub.log)
        if (l.rfind("key", 0) == 0) sub_keys.push_back(l);
    // These are virtual key codes, not characters: typed "a" and "b" come as 65 and 66, the codes
    // of the capital letters. Backspace is 8, Left 37 and Enter 13.
    EXPECT_EQ(sub_keys, (std::vector<std::string>{"key 65", "key 66", "key 8", "key 37", "key 13"}));
    // Left moved the cursor: the next character goes before the last one.
    QTest::keyClicks(line, "Z");
    Settle();
    EXPECT_EQ(GetWindowText(edit), L"setZa");
}

int main(int argc, char** argv) {
    // A platform chosen in the environment wins, so the tests can also be run on a visible
    // desktop. The choice must be made before QApplication is constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::EnableWidgetWindows();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
