// Kind "lrc-upload": the lyrics upload dialog with the process-wide uploader
// (--service lyrics-upload=...); its status line is control 1024.
#include "tools/window/dialog_kind.h"
#include "ui/dialogs/lrc_upload_dlg.h"

namespace orvo_window {
namespace {

class LrcUploadKind : public DialogKind {
protected:
    std::unique_ptr<platform::Dialog> Make() override { return std::make_unique<orvo::CLrcUploadDlg>(); }
};

}  // namespace

std::unique_ptr<WindowKind> MakeLrcUploadKind() { return std::make_unique<LrcUploadKind>(); }

}  // namespace orvo_window
