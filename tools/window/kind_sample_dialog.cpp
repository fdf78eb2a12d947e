// The kind "dialog-sample": a modeless dialog with one control of each kind,
// on which the dialog commands can be tried and checked. It prints what the
// dialog is told ("command ID CODE", "list-change ROW OLD NEW"), "chosen PATH"
// for what its browse button's chooser gave, and "closed RESULT" when it
// ends; its button 1200 opens a modal dialog (edit 3001) that prints
// "modal-closed RESULT TEXT".
#include <string>

#include "base/string_conversions.h"
#include "platform/dialog/common_dialogs.h"
#include "platform/dialog/dialog.h"
#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"
#include "tools/window/dialog_commands.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"

using namespace platform;

namespace orvo_window {
namespace {

// These numbers appear in the printed "command ID CODE" lines and name the controls for
// GetDlgItem, so a changed id also changes the tool's output.
constexpr int kPrompt = 1016, kName = 2001, kBind = 2064, kMode = 1102, kRows = 1064, kBrowse = 1023, kMore = 1200;
constexpr int kModalEdit = 3001;

// Small modal dialog whose object lives on the caller's stack: DoModal destroys only the window,
// so text_ can still be read after it returns.
class ModalSample : public Dialog {
public:
    ModalSample()
        : Dialog(DialogTemplate{L"更多",
                                240,
                                90,
                                {
                                    {DialogItem::kEdit, kModalEdit, L"", {10, 10, 230, 34}},
                                    {DialogItem::kDefButton, IDOK, L"确定", {70, 54, 145, 80}},
                                    {DialogItem::kButton, IDCANCEL, L"取消", {155, 54, 230, 80}},
                                }}) {}

protected:
    // Copies the edit's text on OK and on Cancel alike, while the edit still exists. FALSE then
    // leaves the click to the Dialog base, which has to end the modal loop, since nothing here
    // calls EndDialog.
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM, LRESULT&) override {
        // The high word has to be checked too, because notifications other than clicks arrive as
        // WM_COMMAND with their own codes.
        if (msg == WM_COMMAND && HIWORD(wparam) == BN_CLICKED && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL))
            text_ = GetDlgItemText(hwnd(), kModalEdit);
        return FALSE;
    }

public:
    // Stays empty until one of the two buttons is clicked.
    std::wstring text_;
};

// The modeless dialog under test. Fill gives the controls their content, and what they report
// afterwards comes back through DialogProc as printed lines.
class SampleDialog : public Dialog {
public:
    SampleDialog()
        : Dialog(DialogTemplate{L"对话框示例",
                                400,
                                300,
                                {
                                    {DialogItem::kStatic, kPrompt, L"歌名:", {10, 12, 70, 30}, SS_NOTIFY},
                                    {DialogItem::kEdit, kName, L"晴天", {80, 10, 300, 34}},
                                    {DialogItem::kButton, kBrowse, L"浏览...", {310, 10, 390, 34}},
                                    {DialogItem::kCheckBox, kBind, L"下载后自动与歌曲进行关联", {10, 44, 300, 64}},
                                    {DialogItem::kComboBox, kMode, L"", {10, 72, 200, 96}},
                                    {DialogItem::kListView, kRows, L"", {10, 104, 390, 220}},
                                    {DialogItem::kButton, kMore, L"更多...", {10, 262, 90, 288}},
                                    {DialogItem::kDefButton, IDOK, L"下载", {230, 262, 305, 288}},
                                    {DialogItem::kButton, IDCANCEL, L"取消", {315, 262, 390, 288}},
                                }}) {}

protected:
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        switch (msg) {
        case WM_INITDIALOG:
            Fill();
            return FALSE;
        case WM_COMMAND:
            return Command(LOWORD(wparam), HIWORD(wparam));
        // NMHDR is the first member of every notification structure, so it can be read before the
        // type is known. Only when both the id and the code match does lparam point to an
        // NMLISTVIEW.
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lparam);
            if (hdr->idFrom == kRows && hdr->code == LVN_ITEMCHANGED) {
                const auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
                // The states are bit masks, not row numbers. With focused as 1 and selected as 2,
                // row 0 gaining both at once prints "list-change 0 0 3".
                Out("list-change " + std::to_string(change->iItem) + " " + std::to_string(change->uOldState) + " " +
                    std::to_string(change->uNewState));
            }
            // Other notifications are answered with 0 as well, which for those that ask permission
            // means the change may go on.
            result = 0;
            return TRUE;
        }
        default:
            return FALSE;
        }
    }

private:
    // Runs once from WM_INITDIALOG, when the controls exist. The order matters: strings before the
    // selection, columns before the rows that fill them.
    void Fill() {
        SendDlgItemMessage(hwnd(), kMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"顺序播放"));
        SendDlgItemMessage(hwnd(), kMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"随机播放"));
        // Index 0 is valid only once the strings are in; on an empty combo box there would be
        // nothing to select.
        SendDlgItemMessage(hwnd(), kMode, CB_SETCURSEL, 0, 0);
        HWND rows = GetDlgItem(kRows);
        const wchar_t* heads[] = {L"歌名", L"歌手"};
        for (int c = 0; c < 2; ++c) {
            LVCOLUMNW column;
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            // The field is not const because the same structure also serves for reading a column
            // back. Inserting only reads the text, so the literal is not written to.
            column.pszText = const_cast<wchar_t*>(heads[c]);
            // 230 + 140 = 370, which fits the list's width of 380 (10 to 390) without sideways
            // scrolling.
            column.cx = c == 0 ? 230 : 140;
            platform::SendMessage(rows, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
        }
        const wchar_t* songs[][2] = {{L"晴天", L"周杰伦"}, {L"七里香", L"周杰伦"}, {L"AC/DC: Live", L"AC/DC"}};
        for (int r = 0; r < 3; ++r) {
            // Inserting creates the row with its column 0 text; column 1 is a subitem and can be
            // set only on a row that exists.
            ListView_InsertItem(rows, r, songs[r][0]);
            ListView_SetItemText(rows, r, 1, songs[r][1]);
        }
    }

    // Prints each command before deciding on it, so codes that are otherwise ignored, such as
    // those of the edit or the combo box, show in the output too. TRUE means the click was dealt
    // with here.
    BOOL Command(int id, UINT code) {
        Out("command " + std::to_string(id) + " " + std::to_string(code));
        if (code != BN_CLICKED) return FALSE;
        if (id == kBrowse) {
            const std::vector<std::wstring> paths = GetOpenFileNames(hwnd(), L"打开媒体文件", L"媒体文件 (*.mp3)");
            for (const std::wstring& path : paths) Out("chosen " + OneLine(path));
            // A cancelled chooser gives no paths: nothing is printed and the edit keeps its text.
            // With several files each one is printed, but only the first goes into the edit.
            if (!paths.empty()) SetDlgItemText(hwnd(), kName, paths.front().c_str());
            return TRUE;
        }
        if (id == kMore) {
            ModalSample more;
            // Blocks here until the inner dialog ends, so "modal-closed" always follows whatever
            // is printed while it is open.
            const INT_PTR result = more.DoModal(hwnd());
            Out("modal-closed " + std::to_string(result) + " " + OneLine(more.text_));
            return TRUE;
        }
        if (id == IDOK || id == IDCANCEL) {
            Out("closed " + std::to_string(id));
            EndDialog(id);
            return TRUE;
        }
        return FALSE;
    }
};

class SampleDialogKind : public WindowKind {
public:
    bool Open(World&) override {
        if (!dialog_.Create(nullptr)) {
            Out("error the dialog cannot be made");
            return false;
        }
        return true;
    }
    HWND window() override { return dialog_.hwnd(); }
    // This kind has no verb of its own, and false says so to the caller.
    bool Run(const std::string&, std::istringstream&, bool*) override { return false; }
    // Destroys the window without going through Command, so this way of ending prints no "closed"
    // line.
    void Close() override { dialog_.DestroyWindow(); }

private:
    SampleDialog dialog_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeSampleDialogKind() { return std::make_unique<SampleDialogKind>(); }

}  // namespace orvo_window
