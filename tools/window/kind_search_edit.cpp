// Kind "search-edit": the search box of the library window alone. A host of
// 320 x 40 stands in for the window: it holds the focus at the start, edit
// 14 sits at 10,10 - 310,30, and an Enter that
// reaches the host prints "parent-key 13 TEXT" with the edit's text then.
// "theme PATH" loads another theme (the edit takes its colours at once).
#include <memory>

#include "base/string_conversions.h"
#include "platform/dialog/dialog.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/controls.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "platform/window/window_text.h"
#include "skin/skin_mgr.h"
#include "tools/window/dialog_commands.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/search/mac_edit.h"

using namespace platform;

namespace orvo_window {
namespace {

constexpr int kSearchEdit = 14;

class SearchHost : public Dialog {
public:
    SearchHost() : Dialog(DialogTemplate{L"搜索", 320, 40, {{DialogItem::kEdit, kSearchEdit, L"", {10, 10, 310, 30}}}}) {}

protected:
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM, LRESULT& result) override {
        switch (msg) {
        case WM_INITDIALOG: {
            HWND edit = GetDlgItem(kSearchEdit);
            edit_.SubclassWindow(edit);
            edit_.Init();
            SetFocus(hwnd());
            result = FALSE;  // the host keeps the focus
            return TRUE;
        }
        case WM_KEYDOWN:
            if (wparam == static_cast<WPARAM>(VK_RETURN))
                Out("parent-key 13 " + OneLine(GetDlgItemText(hwnd(), kSearchEdit)));
            return TRUE;
        case WM_COMMAND:
            // A window, not a dialog: Enter and Escape end nothing.
            return LOWORD(wparam) == IDOK || (LOWORD(wparam) == IDCANCEL && !closing_);
        default:
            return FALSE;
        }
    }

public:
    bool closing_ = false;

private:
    orvo::ui::CMacEdit edit_;
};

class SearchEditKind : public WindowKind {
public:
    bool Open(World& world) override {
        if (!host_.Create(world.controller->hwnd())) {
            Out("error the host cannot be made");
            return false;
        }
        return true;
    }
    HWND window() override { return IsWindow(host_.hwnd()) ? host_.hwnd() : nullptr; }
    bool Run(const std::string& verb, std::istringstream& args, bool* ok) override {
        if (verb != "theme") return false;
        std::string path;
        std::getline(args >> std::ws, path);
        orvo::ComPtr<Skin::ISkinMgr> skins;
        Skin::GetSkinMgr(skins.put());
        *ok = skins && SUCCEEDED(skins->LoadTheme(path.c_str()));
        return true;
    }
    void Close() override {
        host_.closing_ = true;
        host_.DestroyWindow();
    }

private:
    SearchHost host_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeSearchEditKind() { return std::make_unique<SearchEditKind>(); }

}  // namespace orvo_window
