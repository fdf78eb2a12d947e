// Kind "options PAGE [--program PATH]": the options dialog opened at page
// PAGE (0 general, 1 lyrics, 2 recommended lists, 3 file types, 4 about)
// over the tool's settings, as the controller opens it. The dialog commands
// drive it (answer-folder and answer-color answer its choosers). Besides the
// settings changes ("set KEY VALUE") it prints "page-apply N" when page N's
// own Apply work runs and "closed 1|2" when OK or Cancel ends it. Its own
// command:
//   assoc      "assoc EXT yes|no" for .wma, .mp3, .rm and .ogg, in that
//              order: whether the desktop opens EXT with the program now
// Associations name PATH, by default the orvo of this build.
#include <cstdlib>

#include "platform/shell/file_types.h"
#include "platform/window/controls.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/options/association_choices.h"
#include "ui/options/option_dialog.h"

using namespace platform;

namespace orvo_window {
namespace {

// The dialog, telling how it ends.
class ToolOptionsDialog : public orvo::ui::COptionDlg {
public:
    using COptionDlg::COptionDlg;

protected:
    BOOL DialogProc(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
        const BOOL handled = COptionDlg::DialogProc(msg, wparam, lparam, result);
        const int id = LOWORD(wparam);
        if (msg == WM_COMMAND && HIWORD(wparam) == BN_CLICKED && (id == IDOK || id == IDCANCEL))
            Out("closed " + std::to_string(id));
        return handled;
    }
};

class OptionsKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        const std::string& arg = args[at];
        if (arg == "--program" && at + 1 < args.size()) {
            program_ = args[at + 1];
            return 2;
        }
        if (page_ < 0 && arg.size() == 1 && arg[0] >= '0' && arg[0] < '0' + orvo::ui::COptionDlg::kPageCount) {
            page_ = arg[0] - '0';
            return 1;
        }
        return 0;
    }

    bool Open(World&) override {
        orvo::ui::SetAssociationProgram(program_);
        dialog_ = std::make_unique<ToolOptionsDialog>(page_ < 0 ? 0 : page_);
        dialog_->set_page_applied_hook([](int index) { Out("page-apply " + std::to_string(index)); });
        if (!dialog_->Create(nullptr)) {
            Out("error the options dialog cannot be made");
            return false;
        }
        return true;
    }

    HWND window() override { return dialog_ ? dialog_->hwnd() : nullptr; }

    bool Run(const std::string& verb, std::istringstream&, bool*) override {
        if (verb != "assoc") return false;
        for (const orvo::ui::AssociationEntry& entry : orvo::ui::kAssociationTable) {
            const bool associated = IsAssociated(orvo::ui::kAssociationType, entry.extension);
            Out(std::string("assoc ") + entry.extension + (associated ? " yes" : " no"));
        }
        return true;
    }

    void Close() override { dialog_.reset(); }

private:
    int page_ = -1;
    std::string program_ = ORVO_BUILD_PROGRAM;
    std::unique_ptr<ToolOptionsDialog> dialog_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeOptionsKind() { return std::make_unique<OptionsKind>(); }

}  // namespace orvo_window
