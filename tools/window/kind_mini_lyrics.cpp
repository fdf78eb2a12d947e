// Kind "minilyrics": the mini lyrics strip, set up as "lyrics" is.
//   minilyrics [--lrc FILE] [--save-dir DIR]
// With FILE the scripted player is playing (state 3) an item "T" by "A"
// whose lyrics file is FILE, which the strip loads as it is made. Commands:
//   view        "view CURRENT": the line the strip shows (-1 for none)
//   paints      "paints N": how many times the view was drawn so far
//   size        "size W H view L T R B": the strip's client size and the
//               view's rectangle in it
//   key NAME    a key pressed and released over the view (Qt's name)
//   wheel N     N notches of the mouse wheel over the view
#include <QKeySequence>
#include <QTest>

#include "base/string_conversions.h"
#include "core/config.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/lyrics/frame_mini_lrc.h"

using namespace platform;

namespace orvo_window {
namespace {

class MiniLyricsKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        if (at + 1 >= args.size()) return 0;
        if (args[at] == "--lrc") {
            lrc_ = args[at + 1];
        } else if (args[at] == "--save-dir") {
            orvo::ComPtr<orvo::IConfig> config;
            orvo::GetConfig(config.put());
            config->SetString(L"main.save-dir", netbase::AnsiToWide(args[at + 1]).c_str());
        } else {
            return 0;
        }
        return 2;
    }

    bool Open(World& world) override {
        if (!lrc_.empty()) {
            if (!world.player->scripted()) {
                Out("error --lrc needs the scripted player (no --play)");
                return false;
            }
            world.player->OpenItem(L"T", L"A", netbase::AnsiToWide(lrc_));
            world.player->SetState(orvo::kPlayPlaying);
        }
        if (!frame_.CreateLyricsFrame()) {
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
            Size();
        } else if (verb == "key") {
            std::string name;
            *ok = static_cast<bool>(args >> name) && view && Key(view->hwnd(), name);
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
    void Size() {
        RECT client{0, 0, 0, 0};
        GetClientRect(frame_.hwnd(), &client);
        RECT view{0, 0, 0, 0};
        if (frame_.view()) {
            GetWindowRect(frame_.view()->hwnd(), &view);
            POINT corner{view.left, view.top};
            ScreenToClient(frame_.hwnd(), &corner);
            const LONG x = static_cast<LONG>(corner.x), y = static_cast<LONG>(corner.y);
            view = RECT{x, y, x + (view.right - view.left), y + (view.bottom - view.top)};
        }
        Out("size " + std::to_string(client.right) + " " + std::to_string(client.bottom) + " view " +
            std::to_string(view.left) + " " + std::to_string(view.top) + " " + std::to_string(view.right) + " " +
            std::to_string(view.bottom));
    }

    static bool Key(HWND target, const std::string& name) {
        const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(name));
        QWidget* widget = WidgetOfWindow(target);
        if (sequence.isEmpty() || !widget) return false;
        QTest::keyClick(widget, sequence[0].key(), sequence[0].keyboardModifiers());
        return true;
    }

    orvo::ui::FrameMiniLrc frame_;
    std::string lrc_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeMiniLyricsKind() { return std::make_unique<MiniLyricsKind>(); }

}  // namespace orvo_window
