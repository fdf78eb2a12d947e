// orvo-frame: opens a skinned frame of a theme on a real window and drives it
// with a script of input events.
//
//   orvo-frame THEME.conf KIND [--script "CMD; CMD; ..."] [--show SECONDS]
//
// KIND is the theme window id (30 to 35); the frame stands at the left and
// top of that window's first control, sized and shaped by its area (KIND, 0,
// 0). It prints "window KIND W H" and its shapes, then runs the commands:
//   down X Y | move X Y | up X Y   left button, client coordinates
//   leave | key C                  the pointer leaves; characters typed,
//                                  or F1 to F12 pressed
//   hit X Y                        "hit X Y outside|caption|client ID"
//   pixel X Y                      "pixel X Y RRGGBB" of the painted window
//   led ID TEXT | label ID T[|T|T] [MS] | slider ID MIN MAX POS
//   enable ID 0|1 | show ID 0|1 | advance ID 0|1 | tab ID TEXT
//   theme PATH | shapes | wait MS | png PATH
// Messages reaching the frame's own map print as they arrive ("command ID",
// "hscroll ID POS thumbtrack|endscroll", "notify ID selchange", "syscommand
// close|minimize"); the tool acts on none of them. Without --show (and
// without QT_QPA_PLATFORM) it runs on Qt's offscreen platform.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/message_loop.h"
#include "skin/skin_mgr.h"
#include "tools/frame/frame_script.h"
#include "tools/script_commands.h"

using namespace platform;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: orvo-frame THEME.conf KIND [--script \"CMD; CMD; ...\"] [--show SECONDS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string theme = argv[1];
    char* end = nullptr;
    const long kind = std::strtol(argv[2], &end, 10);
    if (*end || kind < 0 || kind > 63) return Usage();
    std::string script;
    double show_seconds = 0;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--script") && i + 1 < argc)
            script = argv[++i];
        else if (!std::strcmp(argv[i], "--show") && i + 1 < argc)
            show_seconds = std::atof(argv[++i]);
        else
            return Usage();
    }
    if (show_seconds <= 0 && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    EnableWidgetWindows();
    MessageLoop loop;

    ComPtr<Skin::ISkinMgr> mgr;
    Skin::GetSkinMgr(mgr.put());
    if (!mgr || FAILED(mgr->LoadTheme(theme.c_str()))) {
        std::printf("theme failed: %s\n", theme.c_str());
        return 1;
    }
    ComPtr<Skin::ISkinScheme> scheme;
    mgr->GetScheme(scheme.put());
    RECT place{100, 100, 100, 100};
    Skin::ControlInfo first;
    if (scheme && scheme->GetControlAt(static_cast<int>(kind), 0, &first) == S_OK)
        place = RECT{first.place.left, first.place.top, first.place.left, first.place.top};

    orvo_frame::ToolFrame frame(static_cast<int>(kind));
    if (!frame.CreateFrame(L"orvo.FrameTool", L"orvo-frame", place)) {
        std::printf("frame failed\n");
        return 1;
    }
    ShowWindow(frame.hwnd(), SW_SHOW);
    RECT rc;
    GetWindowRect(frame.hwnd(), &rc);
    std::printf("window %ld %d %d\n", kind, static_cast<int>(rc.right - rc.left), static_cast<int>(rc.bottom - rc.top));
    orvo_frame::PrintShapes(frame);
    orvo_frame::StartScript(&frame, tools::SplitCommands(script), static_cast<int>(show_seconds * 1000));
    const int code = loop.Run();
    frame.DestroyWindow();
    return code;
}
