/*
 * Turns command-line options into a lyrics path and a setting, starts the scripted player on that
 * path, and measures and drives a window through Qt. Nothing is kept here: the path travels in the
 * caller's string from option parsing to the player call, while the save folder goes straight into
 * the shared settings store.
 */
#include "tools/window/lyrics_kind_parts.h"

#include <QKeySequence>
#include <QTest>
#include <QWidget>

#include "base/string_conversions.h"
#include "core/config.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/window_pos.h"
#include "tools/window/stand_in.h"

using namespace platform;

namespace orvo_window {

size_t TakeLyricsOption(const std::vector<std::string>& args, size_t at, std::string* lrc) {
    // Both options need a value, so a trailing "--lrc" also gives 0, which main reports as an
    // unknown argument.
    if (at + 1 >= args.size()) return 0;
    if (args[at] == "--lrc") {
        *lrc = args[at + 1];
    } else if (args[at] == "--save-dir") {
        orvo::ComPtr<orvo::IConfig> config;
        orvo::GetConfig(config.put());
        config->SetString(L"main.save-dir", netbase::Utf8ToWide(args[at + 1]).c_str());
    } else {
        return 0;
    }
    return 2;
}

bool PlayWithLyricsFile(World& world, const std::string& lrc) {
    if (lrc.empty()) return true;
    if (!world.player->scripted()) {
        Out("error --lrc needs the scripted player (no --play)");
        return false;
    }
    world.player->OpenItem(L"T", L"A", netbase::Utf8ToWide(lrc));
    world.player->SetState(orvo::kPlayPlaying);
    return true;
}

std::string FrameSizeLine(HWND frame, HWND view) {
    RECT client{0, 0, 0, 0};
    GetClientRect(frame, &client);
    RECT place{0, 0, 0, 0};
    if (view) {
        RECT screen{0, 0, 0, 0};
        GetWindowRect(view, &screen);
        // Only the corner is converted; the size carries over. With the client origin at screen
        // 100,200, a view at 110,220 to 310,260 becomes 10 20 210 60.
        POINT corner{screen.left, screen.top};
        ScreenToClient(frame, &corner);
        const LONG x = static_cast<LONG>(corner.x), y = static_cast<LONG>(corner.y);
        place = RECT{x, y, x + (screen.right - screen.left), y + (screen.bottom - screen.top)};
    }
    return "size " + std::to_string(client.right) + " " + std::to_string(client.bottom) + " view " +
           std::to_string(place.left) + " " + std::to_string(place.top) + " " + std::to_string(place.right) + " " +
           std::to_string(place.bottom);
}

bool RightClickAt(HWND frame, const QPoint& at) {
    QWidget* widget = WidgetOfWindow(frame);
    if (!widget) return false;
    QPoint local = at;
    // QTest delivers to exactly the widget it is given, so the child must be found and the point
    // remapped: 15,26 over a child at 10,20 becomes 5,6.
    if (QWidget* child = widget->childAt(at)) {
        local = child->mapFrom(widget, at);
        widget = child;
    }
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, local);
    return true;
}

bool KeyClickOn(HWND window, const std::string& name) {
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(name));
    QWidget* widget = WidgetOfWindow(window);
    // The empty check must precede sequence[0]; of a multi-chord name only the first chord is
    // sent.
    if (sequence.isEmpty() || !widget) return false;
    QTest::keyClick(widget, sequence[0].key(), sequence[0].keyboardModifiers());
    return true;
}

}  // namespace orvo_window
