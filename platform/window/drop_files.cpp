/*
 * Keeps the set of windows that accept dropped files, and the handles that carry a drop.
 * DragAcceptFiles changes the set and AcceptsDroppedFiles asks it, both under g_mutex. A handle is
 * a heap object that MakeDropHandle creates, the query functions read without a lock and
 * DragFinish deletes.
 */
#include "platform/window/drop_files.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/window/window.h"

namespace platform {

struct HDROP__ {
    std::vector<std::wstring> paths;
    POINT point;
};

namespace {

std::mutex g_mutex;
// Allocated once and not destroyed, so the set is still there for calls made while the program's
// statics are torn down.
std::set<HWND>& Accepting() {
    static auto* windows = new std::set<HWND>;
    return *windows;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    std::lock_guard lock(g_mutex);
    // Handles are not reused quickly, but dead ones should not pile up.
    std::erase_if(Accepting(), [](HWND h) { return !IsWindow(h); });
    if (accept && IsWindow(hwnd))
        Accepting().insert(hwnd);
    else
        Accepting().erase(hwnd);
}

bool AcceptsDroppedFiles(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    return IsWindow(hwnd) && Accepting().count(hwnd);
}

HDROP MakeDropHandle(std::vector<std::wstring> paths, POINT point) {
    return new HDROP__{std::move(paths), point};
}

UINT DragQueryFileW(HDROP drop, UINT index, wchar_t* buffer, UINT size) {
    if (!drop) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size()) return 0;
    const std::wstring& path = drop->paths[index];
    if (buffer && size > 0) {
        // One place is kept for the zero: a path of 10 characters with size 4 copies 3 and returns
        // 3, not 10.
        const size_t n = std::min<size_t>(path.size(), size - 1);
        std::copy_n(path.begin(), n, buffer);
        buffer[n] = L'\0';
        return static_cast<UINT>(n);
    }
    return static_cast<UINT>(path.size());
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    if (!drop || !point) return FALSE;
    *point = drop->point;
    return TRUE;
}

void DragFinish(HDROP drop) { delete drop; }

}  // namespace platform
