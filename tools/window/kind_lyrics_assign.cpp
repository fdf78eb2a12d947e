// Kind "lyrics-assign": the dialog binding a lyrics file to the current item
// (--current L:R; the controller opens it only when there is one).
#include "tools/window/dialog_kind.h"
#include "ui/dialogs/lyrics_dialogs.h"

namespace orvo_window {
namespace {

class LyricsAssignKind : public DialogKind {
protected:
    std::unique_ptr<platform::Dialog> Make() override {
        orvo::ComPtr<orvo::IMedia> item = library_world().CurrentItem();
        if (!item) {
            Out("error no current item (--current L:R)");
            return nullptr;
        }
        return std::make_unique<orvo::CLyricsAssignDlg>(item.get());
    }
};

}  // namespace

std::unique_ptr<WindowKind> MakeLyricsAssignKind() { return std::make_unique<LyricsAssignKind>(); }

}  // namespace orvo_window
