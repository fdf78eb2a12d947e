// Kind "minilyrics": the mini lyrics strip, set up as "lyrics" is.
//   minilyrics [--lrc FILE] [--save-dir DIR]
// With FILE the scripted player is playing (state 3) an item "T" by "A"
// whose lyrics file is FILE, which the strip loads as it is made. Commands:
//   view        "view CURRENT": the line the strip shows (-1 for none)
//   paints      "paints N": how many times the view was drawn so far
//   size        "size W H view L T R B": the strip's client size and the
//               view's rectangle in it
//   rclick X Y  a right click at a client point of the strip
//   key NAME    a key pressed and released over the view (Qt's name)
//   wheel N     N notches of the mouse wheel over the view
#include "platform/window/message_queue.h"
#include "tools/window/lyrics_kind_parts.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/lyrics/frame_mini_lrc.h"

using namespace platform;

namespace orvo_window {
namespace {

class MiniLyricsKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        return TakeLyricsOption(args, at, &lrc_);
    }

    bool Open(World& world) override {
        if (!PlayWithLyricsFile(world, lrc_)) return false;
        if (!frame_.CreateLyricsFrame(world.player)) {
            Out("error the mini lyrics strip cannot be made");
            return false;
        }
        return true;
    }
    HWND window() override { return frame_.hwnd(); }

    bool Run(const std::string& verb, std::istringstream& args, bool* ok) override {
        orvo::ui::LrcView* view = frame_.view();
        if (verb == "view") {
            Out(view ? "view " + std::to_string(view->current()) : std::string("view none"));
        } else if (verb == "paints") {
            Out("paints " + std::to_string(view ? view->paints() : 0));
        } else if (verb == "size") {
            Out(FrameSizeLine(frame_.hwnd(), view ? view->hwnd() : nullptr));
        } else if (verb == "rclick") {
            int x = 0, y = 0;
            *ok = static_cast<bool>(args >> x >> y) && RightClickAt(frame_.hwnd(), QPoint(x, y));
        } else if (verb == "key") {
            std::string name;
            *ok = static_cast<bool>(args >> name) && view && KeyClickOn(view->hwnd(), name);
        } else if (verb == "wheel") {
            int notches = 0;
            *ok = static_cast<bool>(args >> notches) && view;
            if (*ok) SendMessage(view->hwnd(), WM_MOUSEWHEEL, static_cast<WPARAM>(notches * 120) << 16, 0);
        } else {
            return false;
        }
        return true;
    }

    void Close() override { frame_.DestroyWindow(); }

private:
    orvo::ui::FrameMiniLrc frame_;
    std::string lrc_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeMiniLyricsKind() { return std::make_unique<MiniLyricsKind>(); }

}  // namespace orvo_window
