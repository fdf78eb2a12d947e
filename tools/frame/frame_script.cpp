/*
 * Drives a skinned window with text commands and prints what happens, one line per event.
 * StartScript hands the commands to a Script object, which runs one per timer shot, so the message
 * loop turns between them. Run turns a command into Qt test input, a direct call on a shape, or a
 * probe of the painted window. Messages that the input causes come back through
 * ToolFrame::ProcessFrameMessage, which prints them with the same Out helper, so commands and
 * their effects appear in the order they happened. When the commands run out or the window is
 * gone, the script waits its show time and ends the loop.
 */
#include "tools/frame/frame_script.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/gdi/qt_bridge.h"
#include "platform/text_encoding.h"
#include "platform/widgets/widget_windows.h"
#include "skin/shapes/shape_button.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_led.h"
#include "skin/shapes/shape_slider.h"
#include "skin/shapes/shape_tab.h"
#include "skin/shapes/shape_wnd.h"

namespace orvo_frame {

using namespace platform;
using namespace Skin;

namespace {

void Out(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Flushed per line, because stdout is fully buffered when it goes to a pipe; a reader then
    // sees lines as they happen, in step with stderr.
    std::fflush(stdout);
}

// The first cast that succeeds gives the name, so a derived type has to be tested before its base.
// A new shape type goes above any type it derives from; a type not listed prints as "Shape".
const char* TypeName(Shape* s) {
    if (dynamic_cast<ShapeButton*>(s)) return "ShapeButton";
    if (dynamic_cast<ShapeImageEx*>(s)) return "ShapeImageEx";
    if (dynamic_cast<ShapeImage*>(s)) return "ShapeImage";
    if (dynamic_cast<ShapeLabel*>(s)) return "ShapeLabel";
    if (dynamic_cast<ShapeSlider*>(s)) return "ShapeSlider";
    if (dynamic_cast<ShapeLed*>(s)) return "ShapeLed";
    if (dynamic_cast<ShapeTab*>(s)) return "ShapeTab";
    if (dynamic_cast<ShapeWnd*>(s)) return "ShapeWnd";
    return "Shape";
}

class Script : public QObject {
public:
    Script(ToolFrame* frame, std::vector<std::string> commands, int show_ms)
        : frame_(frame), commands_(std::move(commands)), show_ms_(show_ms) {}

    // Queues the next step instead of calling it, so control returns to the message loop between
    // commands even with a delay of 0. With this as the timer's context, a pending shot is dropped
    // if the script is destroyed first.
    void Next(int delay_ms) {
        QTimer::singleShot(delay_ms, this, [this] { Step(); });
    }

private:
    QWidget* Widget() const { return WidgetOfWindow(frame_->hwnd()); }

    // Client coordinates of the script, held to where the window stood when
    // the button went down, so a drag reads as the pointer's own path.
    QPoint Local(int x, int y) const {
        RECT rc;
        GetWindowRect(frame_->hwnd(), &rc);
        const QPoint origin = pressed_ ? press_origin_ : QPoint(rc.left, rc.top);
        // While the button is down, the point is counted from where the window stood at the press.
        // If the window was pressed at (100, 100) and has since moved to (130, 100), "move 50 10"
        // becomes (20, 10) in the widget, which is still (150, 110) on the screen. Without this, a
        // window that follows the pointer would shift the later points of the drag.
        return origin + QPoint(x, y) - QPoint(rc.left, rc.top);
    }

    void Step() {
        // The window is checked before each command because an earlier one may have destroyed it.
        // Either ending takes the same way out: wait show_ms, then post the quit message.
        if (next_ >= commands_.size() || !IsWindow(frame_->hwnd())) {
            QTimer::singleShot(show_ms_, [] { PostQuitMessage(0); });
            return;
        }
        // next_ moves on before the command runs, so the error line below reads the command back
        // at next_ - 1.
        std::istringstream in(commands_[next_++]);
        std::string verb;
        in >> verb;
        int delay = 0;
        // A blank command is passed over silently. A bad one is reported and the script goes on
        // with the next.
        if (!verb.empty() && !Run(verb, in, &delay)) Out("bad command: " + commands_[next_ - 1]);
        Next(delay);
    }

    template <class T>
    T* Find(int id) {
        // Reports a missing id, or one whose shape is of another type, itself. Callers then still
        // return true, so the same command is not also printed as bad.
        T* shape = FindShapeAs<T>(frame_, id);
        if (!shape) Out("no such shape: " + std::to_string(id));
        return shape;
    }

    void Redraw() {
        InvalidateRect(frame_->hwnd(), nullptr, TRUE);
        UpdateWindow(frame_->hwnd());
    }

    // Returns false for an unknown verb, unreadable arguments or a failed action, which Step
    // prints as a bad command. A verb may set *delay to the milliseconds to wait before the next
    // command; it starts at 0.
    bool Run(const std::string& verb, std::istringstream& in, int* delay) {
        QWidget* widget = Widget();
        if (verb == "down" || verb == "move" || verb == "up") {
            int x = 0, y = 0;
            if (!(in >> x >> y) || !widget) return false;
            if (verb == "down") {
                // The origin is noted before the press is sent, since handling the press may
                // already move the window.
                RECT rc;
                GetWindowRect(frame_->hwnd(), &rc);
                press_origin_ = QPoint(rc.left, rc.top);
            }
            const QPoint at = Local(x, y);
            if (verb == "down") {
                QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
                pressed_ = true;
            } else if (verb == "move") {
                QTest::mouseMove(widget, at);
            } else {
                QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
                // Cleared after the release is sent, so the release point is still mapped from the
                // press origin like the moves before it.
                pressed_ = false;
            }
            return true;
        }
        if (verb == "leave") {
            if (!widget) return false;
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(widget, &leave);
            return true;
        }
        if (verb == "key") {
            std::string c;
            if (!(in >> c) || !widget) return false;
            // "F1" to "F12" press that function key; anything else is typed.
            const int f = c.size() >= 2 && c[0] == 'F' ? std::atoi(c.c_str() + 1) : 0;
            // "F5" gives 5 and presses Qt::Key_F1 + 4. "F" alone and "Foo" give 0, and "F13" is
            // out of range, so those are typed as characters.
            if (f >= 1 && f <= 12)
                QTest::keyClick(widget, static_cast<Qt::Key>(Qt::Key_F1 + f - 1));
            else
                QTest::keyClicks(widget, QString::fromStdString(c));
            *delay = 20;  // the posted characters pass the loop's filters first
            return true;
        }
        if (verb == "hit") {
            int x = 0, y = 0;
            if (!(in >> x >> y)) return false;
            Hit(x, y);
            return true;
        }
        if (verb == "pixel") {
            int x = 0, y = 0;
            if (!(in >> x >> y)) return false;
            // Pending painting is done first, so the back buffer shows the effect of the commands
            // before this one.
            UpdateWindow(frame_->hwnd());
            const QImage* image = WindowBackBuffer(frame_->hwnd());
            if (!image || !image->rect().contains(x, y)) return false;
            char buf[64];
            // The mask removes the alpha byte, leaving six hex digits: 0xFF102030 prints as
            // 102030.
            std::snprintf(buf, sizeof buf, "pixel %d %d %06X", x, y, image->pixel(x, y) & 0xFFFFFFu);
            Out(buf);
            return true;
        }
        if (verb == "led") {
            int id = 0;
            std::string text;
            in >> id;
            // Takes the rest of the command after the blanks, so the text may contain spaces.
            std::getline(in >> std::ws, text);
            if (auto* led = Find<ShapeLed>(id)) led->SetText(Utf8ToWideReplacing(text).c_str());
            return true;
        }
        if (verb == "label") {
            int id = 0;
            std::string texts;
            int ms = 1000;
            // The texts are read as one word, so they cannot hold spaces. "label 5 A|B 500" gives
            // the parts "A" and "B" and 500 ms; without the last number ms keeps its 1000.
            if (!(in >> id >> texts)) return false;
            in >> ms;
            std::vector<std::wstring> parts;
            std::istringstream split(texts);
            for (std::string part; std::getline(split, part, '|');) parts.push_back(Utf8ToWideReplacing(part));
            auto* label = Find<ShapeLabel>(id);
            if (!label) return true;
            if (parts.size() <= 1) {
                label->SetText(parts.empty() ? L"" : parts[0].c_str());
            } else {
                // The pointers refer to the strings in parts, so they are gathered after the split
                // has finished; a vector that still grew could move its strings and leave them
                // dangling.
                std::vector<const wchar_t*> ptrs;
                for (auto& p : parts) ptrs.push_back(p.c_str());
                label->SetTexts(ptrs.data(), static_cast<int>(ptrs.size()), static_cast<UINT>(ms));
            }
            return true;
        }
        if (verb == "slider") {
            int id = 0, min = 0, max = 0, pos = 0;
            if (!(in >> id >> min >> max >> pos)) return false;
            if (auto* slider = Find<ShapeSlider>(id)) {
                slider->SetRange(min, max);
                slider->SetPos(pos);
                slider->Invalidate();
            }
            return true;
        }
        if (verb == "enable" || verb == "show" || verb == "advance") {
            int id = 0, on = 0;
            if (!(in >> id >> on)) return false;
            if (verb == "advance") {
                if (auto* image = Find<ShapeImageEx>(id)) image->Advance(on != 0);
                return true;
            }
            // Any shape type will do for enable and show, so the lookup goes by id alone and
            // prints its own message instead of going through Find.
            Shape* shape = frame_->FindShape(id);
            if (!shape) {
                Out("no such shape: " + std::to_string(id));
                return true;
            }
            if (verb == "enable") {
                shape->Enable(on != 0);
            } else {
                shape->Show(on != 0);
                Redraw();
            }
            return true;
        }
        if (verb == "tab") {
            int id = 0;
            std::string text;
            in >> id;
            std::getline(in >> std::ws, text);
            if (auto* tab = Find<ShapeTab>(id)) tab->InsertItem(-1, Utf8ToWideReplacing(text).c_str(), 0);
            return true;
        }
        if (verb == "theme") {
            std::string path;
            std::getline(in >> std::ws, path);
            ComPtr<ISkinMgr> mgr;
            GetSkinMgr(mgr.put());
            // A theme that fails to load gets its own line, and the command still counts as
            // handled.
            if (!mgr || FAILED(mgr->LoadTheme(path.c_str()))) Out("theme failed: " + path);
            UpdateWindow(frame_->hwnd());
            return true;
        }
        if (verb == "shapes") {
            PrintShapes(*frame_);
            return true;
        }
        if (verb == "wait") {
            // The number goes straight into the delay that Step passes to Next, so the loop keeps
            // running during the wait.
            return static_cast<bool>(in >> *delay);
        }
        if (verb == "png") {
            std::string path;
            std::getline(in >> std::ws, path);
            return SavePng(path);
        }
        return false;
    }

    // Sorts a client point into three answers. It is "outside" if it lies beyond the client area
    // or in a part cut away by the window region. Otherwise the window's own hit test and the
    // shape lookup must agree for "client ID"; everything else is "caption".
    void Hit(int x, int y) {
        char buf[96];
        RECT client;
        GetClientRect(frame_->hwnd(), &client);
        // GetWindowRgn copies into a region that must already exist, hence the empty one made
        // first. ERROR means that the window has no region, and then the client rectangle alone
        // decides.
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const bool has_region = GetWindowRgn(frame_->hwnd(), rgn) != ERROR;
        const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom &&
                            (!has_region || PtInRegion(rgn, x, y));
        DeleteObject(rgn);
        if (!inside) {
            std::snprintf(buf, sizeof buf, "hit %d %d outside", x, y);
        } else {
            POINT screen{x, y};
            ClientToScreen(frame_->hwnd(), &screen);
            // WM_NCHITTEST takes screen coordinates, while HitShape below gets the client point as
            // it was given.
            const LRESULT code = ::platform::SendMessage(frame_->hwnd(), WM_NCHITTEST, 0,
                                                         MAKELPARAM(static_cast<int>(screen.x), static_cast<int>(screen.y)));
            Shape* shape = frame_->HitShape(POINT{x, y});
            if (code == HTCLIENT && shape)
                std::snprintf(buf, sizeof buf, "hit %d %d client %d", x, y, shape->id());
            else
                std::snprintf(buf, sizeof buf, "hit %d %d caption", x, y);
        }
        Out(buf);
    }

    // The painted window; pixels the window region cuts away are transparent.
    bool SavePng(const std::string& path) {
        UpdateWindow(frame_->hwnd());
        const QImage* image = WindowBackBuffer(frame_->hwnd());
        if (!image) return false;
        // The format needs an alpha channel, so that the 0 written below means fully transparent
        // and not black.
        QImage out = image->convertToFormat(QImage::Format_ARGB32);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(frame_->hwnd(), rgn) != ERROR) {
            const QRegion region = RegionToQRegion(rgn);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    if (!region.contains(QPoint(x, y))) out.setPixel(x, y, 0);
        }
        DeleteObject(rgn);
        // A path that cannot be written makes the command fail, so Step reports it and no "png"
        // line appears.
        if (!out.save(QString::fromStdString(path), "PNG")) return false;
        Out("png " + path);
        return true;
    }

    ToolFrame* frame_;
    std::vector<std::string> commands_;
    size_t next_ = 0;
    int show_ms_;
    bool pressed_ = false;
    QPoint press_origin_;
};

}  // namespace

// Returns TRUE with a result of 0 for a message it prints, and FALSE for one it does not. Each
// case either fills buf or returns, because the code after the switch prints buf without checking.
BOOL ToolFrame::ProcessFrameMessage(HWND, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    char buf[96];
    result = 0;
    switch (msg) {
    case WM_COMMAND:
        std::snprintf(buf, sizeof buf, "command %u", static_cast<unsigned>(LOWORD(wparam)));
        break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        const WPARAM code = LOWORD(wparam);
        if (code != SB_THUMBTRACK && code != SB_ENDSCROLL) return FALSE;
        // The high word is cast to a signed 16-bit value so that negative positions survive:
        // 0xFFFB prints as -5 and not 65531. The lparam is printed as the id of the scrolling
        // control.
        std::snprintf(buf, sizeof buf, "%s %d %d %s", msg == WM_HSCROLL ? "hscroll" : "vscroll",
                      static_cast<int>(lparam), static_cast<int16_t>(HIWORD(wparam)),
                      code == SB_THUMBTRACK ? "thumbtrack" : "endscroll");
        break;
    }
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(lparam);
        if (!nm || nm->code != TCN_SELCHANGE) return FALSE;
        std::snprintf(buf, sizeof buf, "notify %d selchange", static_cast<int>(nm->idFrom));
        break;
    }
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a WM_SYSCOMMAND code internally, so they are masked
        // off before comparing: 0xF063 still counts as SC_CLOSE, 0xF060.
        if ((wparam & 0xFFF0) == SC_CLOSE)
            std::snprintf(buf, sizeof buf, "syscommand close");
        else if ((wparam & 0xFFF0) == SC_MINIMIZE)
            std::snprintf(buf, sizeof buf, "syscommand minimize");
        else
            return FALSE;
        break;
    default:
        return FALSE;
    }
    Out(buf);
    return TRUE;
}

void PrintShapes(const ToolFrame& frame) {
    char buf[160];
    for (Shape* s : frame.shapes()) {
        RECT r;
        s->GetRect(&r);
        std::snprintf(buf, sizeof buf, "shape %d %s %d %d %d %d %s", s->id(), TypeName(s), r.left, r.top, r.right,
                      r.bottom, s->IsVisible() ? "visible" : "hidden");
        Out(buf);
    }
}

void StartScript(ToolFrame* frame, std::vector<std::string> commands, int show_ms) {
    // The application object becomes the owner, so the script outlives this call. The frame is
    // borrowed and must stay alive while the message loop runs. Next(0) queues the first command,
    // so nothing runs until the loop does.
    auto* script = new Script(frame, std::move(commands), show_ms);
    script->setParent(QCoreApplication::instance());
    script->Next(0);
}

}  // namespace orvo_frame
