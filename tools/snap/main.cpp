// orvo-snap: skinned frames that snap, as real windows, dragged by their
// background through the window layer's move loop.
//
//   orvo-snap [--workarea L,T,R,B] [--place TEXT]... [--frame N:L,T,R,B]...
//             [--drag I:DX,DY[:STEPS]]...
//
// Each --place prints "place L T R B" or "place none": how a remembered place
// with that text reads. Frames are numbered from 0 in the order given; N = 1
// makes a frame that takes touching frames along (the main windows), N = 0
// one that moves alone. Each prints "frame I registered" or "frame I
// unregistered" (only six take part). Each drag presses on frame I's
// background, moves the pointer by DX, DY in STEPS equal moves (1 when not
// given), releases, and prints "drag I DX DY" and "at I L T R B" for every
// frame. The work area is the screen's unless given. Without
// QT_QPA_PLATFORM it runs on Qt's offscreen platform.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/widgets/screen_area.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/geometry.h"
#include "platform/window/message_loop.h"
#include "platform/window/window_pos.h"
#include "ui/frame/dream_frame.h"
#include "ui/snap/magneticable.h"
#include "ui/snap/placement.h"
#include "ui/snap/work_area.h"

using namespace platform;
using namespace orvo::ui;

namespace {

class SnapFrameBase {
public:
    virtual ~SnapFrameBase() = default;
    virtual HWND Handle() const = 0;
};

// A frame without a theme: all background, so any point drags it.
template <int N>
class ToolSnapFrame : public Skin::DreamFrame<ToolSnapFrame<N>>,
                      public Magneticable<ToolSnapFrame<N>, N>,
                      public SnapFrameBase {
public:
    static constexpr int kThemeWindow = N ? 30 : 31;
    explicit ToolSnapFrame(const RECT& rect) { this->CreateFrame(L"orvo.SnapTool", L"orvo-snap", rect); }
    ~ToolSnapFrame() override { this->DestroyWindow(); }
    HWND Handle() const override { return this->hwnd(); }
};

struct Drag {
    int frame = 0, dx = 0, dy = 0, steps = 1;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-snap [--workarea L,T,R,B] [--place TEXT]... [--frame N:L,T,R,B]...\n"
                 "                 [--drag I:DX,DY[:STEPS]]...\n");
    return 2;
}

bool ParseRect(const char* text, RECT* out) {
    int l, t, r, b;
    char tail;
    if (std::sscanf(text, "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4 || r <= l || b <= t) return false;
    *out = RECT{l, t, r, b};
    return true;
}

RECT WindowRect(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r;
}

bool Registered(HWND hwnd) {
    for (HWND h : Magnets().registered)
        if (h == hwnd) return true;
    return false;
}

void PrintPlace(const std::string& text) {
    orvo::ComPtr<orvo::IConfig> config;
    orvo::GetConfig(config.put());
    const std::wstring wide(text.begin(), text.end());
    config->SetString(L"run.orvo-snap.place", wide.c_str());
    RECT r;
    if (ReadPlacementRect(config.get(), L"run.orvo-snap.place", &r))
        std::printf("place %ld %ld %ld %ld\n", static_cast<long>(r.left), static_cast<long>(r.top),
                    static_cast<long>(r.right), static_cast<long>(r.bottom));
    else
        std::printf("place none\n");
}

// Presses at the middle of the frame, moves the pointer in steps (each step
// handled before the next, as the move loop would see a real pointer) and
// releases where the pointer ends.
void RunDrag(HWND hwnd, const Drag& drag) {
    QWidget* widget = WidgetOfWindow(hwnd);
    if (!widget) return;
    const RECT start = WindowRect(hwnd);
    const QPoint grab((start.right - start.left) / 2, (start.bottom - start.top) / 2);
    const QPoint global_start(start.left + grab.x(), start.top + grab.y());
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, grab);
    QPoint global = global_start;
    for (int i = 1; i <= drag.steps; ++i) {
        global = global_start + QPoint(drag.dx * i / drag.steps, drag.dy * i / drag.steps);
        const RECT now = WindowRect(hwnd);
        QTest::mouseMove(widget, global - QPoint(now.left, now.top));
        QApplication::processEvents();
    }
    const RECT now = WindowRect(hwnd);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, global - QPoint(now.left, now.top));
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> places;
    std::vector<std::pair<int, RECT>> specs;
    std::vector<Drag> drags;
    bool have_work_area = false;
    RECT work_area;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--workarea") && has_value) {
            if (!ParseRect(argv[++i], &work_area)) return Usage();
            have_work_area = true;
        } else if (!std::strcmp(argv[i], "--place") && has_value) {
            places.push_back(argv[++i]);
        } else if (!std::strcmp(argv[i], "--frame") && has_value) {
            const char* spec = argv[++i];
            RECT r;
            if ((spec[0] != '0' && spec[0] != '1') || spec[1] != ':' || !ParseRect(spec + 2, &r)) return Usage();
            specs.emplace_back(spec[0] - '0', r);
        } else if (!std::strcmp(argv[i], "--drag") && has_value) {
            Drag d;
            char tail;
            const int n = std::sscanf(argv[++i], "%d:%d,%d:%d%c", &d.frame, &d.dx, &d.dy, &d.steps, &tail);
            if (n < 3 || n > 4 || d.steps < 1) return Usage();
            drags.push_back(d);
        } else {
            return Usage();
        }
    }
    for (const Drag& d : drags)
        if (d.frame < 0 || d.frame >= static_cast<int>(specs.size())) return Usage();

    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    MessageLoop loop;
    SetSnapWorkAreaSource([have_work_area, work_area] {
        RECT r = work_area;
        if (!have_work_area) SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
        return r;
    });

    for (const std::string& text : places) PrintPlace(text);
    std::vector<std::unique_ptr<SnapFrameBase>> frames;
    for (size_t i = 0; i < specs.size(); ++i) {
        if (specs[i].first)
            frames.push_back(std::make_unique<ToolSnapFrame<1>>(specs[i].second));
        else
            frames.push_back(std::make_unique<ToolSnapFrame<0>>(specs[i].second));
        ShowWindow(frames.back()->Handle(), SW_SHOWNA);
        std::printf("frame %zu %s\n", i, Registered(frames.back()->Handle()) ? "registered" : "unregistered");
    }
    QApplication::processEvents();
    for (const Drag& d : drags) {
        RunDrag(frames[d.frame]->Handle(), d);
        std::printf("drag %d %d %d\n", d.frame, d.dx, d.dy);
        for (size_t i = 0; i < frames.size(); ++i) {
            const RECT r = WindowRect(frames[i]->Handle());
            std::printf("at %zu %ld %ld %ld %ld\n", i, static_cast<long>(r.left), static_cast<long>(r.top),
                        static_cast<long>(r.right), static_cast<long>(r.bottom));
        }
    }
    std::fflush(stdout);
    frames.clear();
    return 0;
}
