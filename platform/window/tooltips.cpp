/*
 * Keeps one process-wide table from window handle to that window's tooltip rectangles, with a
 * single mutex around every access. Entries of destroyed windows linger until the next successful
 * SetWindowTools call sweeps them out, and readers receive a copy of the list.
 */
#include "platform/window/tooltips.h"

#include <map>
#include <mutex>

#include "platform/window/window.h"

namespace platform {
namespace {

struct Tools {
    std::mutex mutex;
    std::map<HWND, std::vector<WindowTool>> by_window;
};

Tools& TheTools() {
    static Tools* tools = new Tools;
    return *tools;
}

// Windows that are gone lose their tools (handles are never reused).
void PurgeLocked(Tools& t) {
    // IsWindow locks the window registry while the table's mutex is held, so the lock order is
    // tool table first, registry second. Taking them the other way round could deadlock.
    for (auto it = t.by_window.begin(); it != t.by_window.end();)
        it = IsWindow(it->first) ? std::next(it) : t.by_window.erase(it);
}

}  // namespace

BOOL SetWindowTools(HWND hwnd, std::vector<WindowTool> tools) {
    if (!IsWindow(hwnd)) return FALSE;
    Tools& t = TheTools();
    std::lock_guard lock(t.mutex);
    PurgeLocked(t);
    if (tools.empty())
        t.by_window.erase(hwnd);
    else
        t.by_window[hwnd] = std::move(tools);
    return TRUE;
}

BOOL SetWindowToolRect(HWND hwnd, UINT_PTR id, const RECT& rect) {
    Tools& t = TheTools();
    std::lock_guard lock(t.mutex);
    auto it = t.by_window.find(hwnd);
    if (it == t.by_window.end()) return FALSE;
    for (WindowTool& tool : it->second)
        if (tool.id == id) {
            tool.rect = rect;
            return TRUE;
        }
    return FALSE;
}

std::vector<WindowTool> GetWindowTools(HWND hwnd) {
    Tools& t = TheTools();
    std::lock_guard lock(t.mutex);
    auto it = t.by_window.find(hwnd);
    return it == t.by_window.end() ? std::vector<WindowTool>{} : it->second;
}

}  // namespace platform
