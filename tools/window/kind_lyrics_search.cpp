// Kind "lyrics-search": the lyrics search dialog for the current item (none
// without --current), searching and downloading through the lyrics service
// (--service lyrics-search=...) into --save-dir's "lyrics" folder.
#include "tools/window/dialog_kind.h"
#include "ui/dialogs/lyrics_dialogs.h"

namespace orvo_window {
namespace {

class LyricsSearchKind : public DialogKind {
protected:
    std::unique_ptr<platform::Dialog> Make() override {
        return std::make_unique<orvo::CLyricsSearchDlg>(library_world().CurrentItem().get());
    }
};

}  // namespace

std::unique_ptr<WindowKind> MakeLyricsSearchKind() { return std::make_unique<LyricsSearchKind>(); }

}  // namespace orvo_window
