// Kind "properties ROW": the file-properties dialog of the song list on row
// ROW of the current list (--current L:R, or the data folder's current
// list), owned by the stand-in controller as by the view. Its 关闭 prints
// "closed 2"; Save's list event shows as "list-event 4 ROW -1 -1".
#include <cstdlib>

#include "tools/window/library_world.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/dialogs/media_info_dlg.h"

using namespace platform;

namespace orvo_window {
namespace {

class PrintingInfoDlg : public orvo::ui::CMediaInfoDlg {
protected:
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        if (msg == WM_COMMAND && LOWORD(wparam) == IDCANCEL) Out("closed " + std::to_string(IDCANCEL));
        return CMediaInfoDlg::DialogProc(msg, wparam, lparam, result);
    }
};

class PropertiesKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        char* end = nullptr;
        const long row = std::strtol(args[at].c_str(), &end, 10);
        if (!args[at].empty() && *end == '\0' && row >= 0) {
            row_ = static_cast<int>(row);
            return 1;
        }
        return world_.TakeOption(args, at);
    }

    bool Open(World& world) override {
        if (!world_.Open()) return false;
        orvo::ComPtr<orvo::IMediaList> list = world_.CurrentList();
        if (!list) {
            Out("error no current list (--current L:R or --data DIR)");
            return false;
        }
        if (!dialog_.Create(world.controller->hwnd())) {
            Out("error the dialog cannot be made");
            return false;
        }
        dialog_.SetItem(list.get(), row_);
        return true;
    }
    HWND window() override { return IsWindow(dialog_.hwnd()) ? dialog_.hwnd() : nullptr; }
    bool Run(const std::string& verb, std::istringstream& args, bool* ok) override { return world_.Run(verb, args, ok); }
    void Close() override {
        if (IsWindow(dialog_.hwnd())) SendMessage(dialog_.hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        world_.Finish();
    }

private:
    LibraryWorld world_;
    int row_ = 0;
    PrintingInfoDlg dialog_;
};

}  // namespace

std::unique_ptr<WindowKind> MakePropertiesKind() { return std::make_unique<PropertiesKind>(); }

}  // namespace orvo_window
