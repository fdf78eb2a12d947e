// Kind "lyrics": the full lyrics window.
//   lyrics [--lrc FILE] [--save-dir DIR]
// With FILE the scripted player is playing (state 3) an item "T" by "A"
// whose lyrics file is FILE, which the window loads as it is made;
// --save-dir sets main.save-dir. Commands:
//   view        "view CURRENT OFFSET CUR NEXT" (offset "%.1f", colours
//               RRGGBB), then " drag SECONDS" ("%.2f") while dragging
//   settle      real time until the window's lyrics requests end (10 s at most)
//   size        "size W H view L T R B": the frame's client size and the
//               view's rectangle in it
//   rclick X Y  a right click at a client point of the frame
//   menukey     the context-menu key
//   key NAME    a key pressed and released (Qt's name: Escape, Return ...)
//   wheel N     N notches of the mouse wheel over the view
//   theme CONF  loads another theme
//   again       the scripted player opens its current item once more
// Printed: "dialog N" when the match dialog opens over N candidates,
// "loaded PATH" when a download's lines show, and the match dialog's lines
// (match_watch.h). While the match dialog is open the dialog commands whose
// control it has (click 1, select 1064 ROW, check 2067 1, type 2001 TEXT ...)
// act on it.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>

#include "base/string_conversions.h"
#include "core/config.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_clock.h"
#include "platform/window/window_pos.h"
#include "skin/skin_mgr.h"
#include "tools/window/dialog_commands.h"
#include "tools/window/lyrics_kind_parts.h"
#include "tools/window/match_watch.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/lyrics/frame_lyrics.h"

using namespace platform;

namespace orvo_window {
namespace {

constexpr int kSettleLimitMs = 10000;

std::string Hex(COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

class LyricsKind : public WindowKind {
public:
    LyricsKind()
        : frame_([](lyrics::LyricsLookup* lookup, const std::deque<lyrics::LyricsCandidate>& candidates) {
              Out("dialog " + std::to_string(candidates.size()));
              auto dialog = std::make_unique<orvo::ui::CLyricsMatchDlg>(lookup, candidates, PrintingMatchWatch());
              if (!dialog->Open(lookup->window())) return std::unique_ptr<lyrics::ILyricsMatchDialog>();
              return std::unique_ptr<lyrics::ILyricsMatchDialog>(std::move(dialog));
          }),
          match_commands_([this] { return MatchDialog(); }) {}

    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        return TakeLyricsOption(args, at, &lrc_);
    }

    bool Open(World& world) override {
        PrintBeeps();
        world_player_ = world.player;
        if (!PlayWithLyricsFile(world, lrc_)) return false;
        if (!frame_.CreateLyricsFrame(world.player)) {
            Out("error the lyrics window cannot be made");
            return false;
        }
        return true;
    }
    HWND window() override { return frame_.hwnd(); }
    std::vector<Skin::Shape*> shapes() override {
        const auto& all = frame_.shapes();
        return {all.begin(), all.end()};
    }

    bool Run(const std::string& verb, std::istringstream& args, bool* ok) override {
        if (RunInMatchDialog(verb, args, ok)) {
            // its lines are printed as they happen
        } else if (verb == "view") {
            View();
        } else if (verb == "settle") {
            Settle();
        } else if (verb == "size") {
            Out(FrameSizeLine(frame_.hwnd(), frame_.view() ? frame_.view()->hwnd() : nullptr));
        } else if (verb == "rclick") {
            int x = 0, y = 0;
            *ok = static_cast<bool>(args >> x >> y) && RightClickAt(frame_.hwnd(), QPoint(x, y));
        } else if (verb == "menukey") {
            // The key goes to the focus, the view, whose default hands it up.
            const HWND target = frame_.view() ? frame_.view()->hwnd() : frame_.hwnd();
            SendMessage(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), MAKELPARAM(-1, -1));
        } else if (verb == "key") {
            std::string name;
            *ok = static_cast<bool>(args >> name) && KeyClickOn(frame_.hwnd(), name);
        } else if (verb == "wheel") {
            int notches = 0;
            *ok = static_cast<bool>(args >> notches) && frame_.view();
            if (*ok)
                SendMessage(frame_.view()->hwnd(), WM_MOUSEWHEEL, static_cast<WPARAM>(notches * 120) << 16, 0);
        } else if (verb == "again") {
            *ok = world_player_ && world_player_->scripted();
            if (*ok) world_player_->OpenAgain();
        } else if (verb == "theme") {
            std::string conf;
            orvo::ComPtr<Skin::ISkinMgr> skins;
            Skin::GetSkinMgr(skins.put());
            *ok = static_cast<bool>(args >> conf) && skins && SUCCEEDED(skins->LoadTheme(conf.c_str()));
        } else {
            return false;
        }
        ReportLoaded();
        return true;
    }

    void Close() override { frame_.DestroyWindow(); }

private:
    HWND MatchDialog() {
        auto* dialog = dynamic_cast<orvo::ui::CLyricsMatchDlg*>(frame_.lookup().match_dialog());
        return dialog && dialog->hwnd() && IsWindow(dialog->hwnd()) ? dialog->hwnd() : nullptr;
    }

    // A dialog command for a control the open match dialog has.
    bool RunInMatchDialog(const std::string& verb, std::istringstream& args, bool* ok) {
        const HWND dialog = MatchDialog();
        if (!dialog) return false;
        const std::streampos start = args.tellg();
        int id = 0;
        const bool has_control = static_cast<bool>(args >> id) && GetDlgItem(dialog, id);
        args.clear();
        args.seekg(start);
        return has_control && match_commands_.Run(verb, args, ok);
    }

    void View() {
        orvo::ui::PinkView* view = frame_.view();
        if (!view) {
            Out("view none");
            return;
        }
        char text[160];
        std::snprintf(text, sizeof text, "view %d %.1f %s %s", view->current(), view->offset(),
                      Hex(view->current_color()).c_str(), Hex(view->next_color()).c_str());
        std::string line = text;
        if (view->dragging()) {
            std::snprintf(text, sizeof text, " drag %.2f", view->drag_time());
            line += text;
        }
        Out(line);
    }

    void Settle() {
        QElapsedTimer timer;
        timer.start();
        // A search answer starts a download: quiet means no request for a while.
        int quiet_ms = 0;
        while (timer.elapsed() < kSettleLimitMs && quiet_ms < 300) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            SettleMessageQueue();
            if (frame_.lookup().holder().busy()) {
                quiet_ms = 0;
            } else {
                quiet_ms += 10;
                QTest::qWait(10);
            }
        }
    }

    // A finished download whose lines now show.
    void ReportLoaded() {
        const std::wstring& shown = frame_.lookup().shown_path();
        const std::wstring& downloaded = frame_.lookup().holder().download_path();
        if (shown.empty() || shown == reported_ || shown != downloaded) return;
        reported_ = shown;
        Out("loaded " + netbase::WideToUtf8(shown));
    }

    orvo::ui::FrameLyrics frame_;
    DialogCommands match_commands_;
    ScriptedPlayer* world_player_ = nullptr;
    std::string lrc_;
    std::wstring reported_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeLyricsKind() { return std::make_unique<LyricsKind>(); }

}  // namespace orvo_window
