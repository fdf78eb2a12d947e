// Kind "open-url": the open-URL dialog; "url TEXT" when it ends with OK.
#include "base/string_conversions.h"
#include "tools/window/dialog_kind.h"
#include "ui/dialogs/open_url_dlg.h"

namespace orvo_window {
namespace {

class OpenUrlKind : public DialogKind {
protected:
    std::unique_ptr<platform::Dialog> Make() override {
        auto dialog = std::make_unique<orvo::COpenURLDlg>();
        dialog_ = dialog.get();
        return dialog;
    }
    void AfterEnd(platform::INT_PTR result) override {
        if (result == platform::IDOK) Out("url " + netbase::WideToUtf8(dialog_->url()));
    }

private:
    orvo::COpenURLDlg* dialog_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowKind> MakeOpenUrlKind() { return std::make_unique<OpenUrlKind>(); }

}  // namespace orvo_window
