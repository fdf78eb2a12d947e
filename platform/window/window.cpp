/*
 * Holds the process-wide registry of windows and window classes and the calls that create, find,
 * change and destroy windows. Creation copies the procedure from the class into a shared record,
 * publishes the record under a new handle, then runs the creation messages; destruction runs the
 * closing messages and takes the record out again. One mutex guards the registry's maps, and it is
 * released before a window procedure or the backend is called, because those may call back in
 * here. Creation and destruction are tied to the owner thread, while lookups work from other
 * threads too.
 */
#include "platform/window/window.h"

#include <unistd.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <vector>

#include "platform/window/backend.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "platform/window/queue_state.h"
#include "platform/window/window_pos.h"

namespace platform {
namespace detail {
namespace {

// Folds a name so that lookups ignore case: "MyClass" and "MYCLASS" both give "myclass". It works
// one character at a time and follows the C locale.
std::wstring ClassKey(const wchar_t* name) {
    std::wstring key(name);
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return key;
}

struct ClassEntry {
    std::wstring name;  // as registered
    WNDCLASS wc;
};

// The mutex is not recursive, so no code holding it may call a function that looks up a window,
// such as IsWindow or DestroyWindow.
struct Registry {
    std::mutex mutex;
    // Ordered by handle, i.e. by creation.
    std::map<uintptr_t, std::shared_ptr<WindowRecord>> windows;
    std::map<std::wstring, ClassEntry> classes;  // by lower-case name
    // Handles count up and are never handed out twice.
    uintptr_t next_handle = 0x10010;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives every thread's queue
    return *registry;
}

uintptr_t HandleValue(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// Clears alive as well as erasing the entry, because callers may still hold the shared record and
// must be able to see that its window is gone.
void Unregister(WindowRecord& window) {
    window.alive = false;
    Registry& reg = TheRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.windows.erase(HandleValue(window.hwnd));
}

}  // namespace

// The returned pointer keeps the record's memory valid, not the window: another thread may destroy
// it right after the lock is released. HWND_MESSAGE is a marker for a parent and has no record.
std::shared_ptr<WindowRecord> LiveWindow(HWND hwnd) {
    if (!hwnd || hwnd == HWND_MESSAGE) return nullptr;
    Registry& reg = TheRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.windows.find(HandleValue(hwnd));
    if (it == reg.windows.end() || !it->second->alive) return nullptr;
    return it->second;
}

void ForgetWindowsOf(const ThreadQueue* queue) {
    Registry& reg = TheRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto it = reg.windows.begin(); it != reg.windows.end();) {
        if (it->second->owner.get() == queue) {
            it->second->alive = false;
            // erase returns the next entry, so the loop advances by hand only when it keeps one.
            it = reg.windows.erase(it);
        } else {
            ++it;
        }
    }
}

LRESULT CallProc(const WindowRecord& window, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Read once, so that the null test and the call use the same procedure even if
    // SetWindowLongPtr swaps it on another thread meanwhile.
    WNDPROC proc = window.proc.load();
    return proc ? proc(window.hwnd, msg, wparam, lparam) : 0;
}

}  // namespace detail

using detail::LiveWindow;
using detail::TheRegistry;

namespace {
thread_local DWORD t_last_error = ERROR_SUCCESS;

// LiveWindow for the public calls that report errors: it also sets the thread's last error, which
// plain lookups such as IsWindow leave alone.
std::shared_ptr<detail::WindowRecord> CheckedWindow(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = LiveWindow(hwnd);
    if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}
}  // namespace

DWORD GetLastError() { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

// Registers a copy of the class under its folded name, so a second name differing only in case is
// refused. The result depends on how many classes exist: the first gives 0xC001, and the modulo
// keeps it between 0xC000 and 0xFFFE, never 0.
ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    detail::Registry& reg = TheRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto [it, inserted] =
        reg.classes.try_emplace(detail::ClassKey(wc->lpszClassName), detail::ClassEntry{wc->lpszClassName, *wc});
    if (!inserted) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The caller's string may not outlive the call, so the stored class points at the entry's own
    // copy. Map nodes do not move, which keeps the pointer valid until the class is unregistered.
    it->second.wc.lpszClassName = it->second.name.c_str();
    // Atoms are only told apart from 0 by callers.
    return static_cast<ATOM>(0xC000 + reg.classes.size() % 0x3FFF);
}

BOOL UnregisterClass(const wchar_t* class_name) {
    if (!class_name) return FALSE;
    std::wstring key = detail::ClassKey(class_name);
    detail::Registry& reg = TheRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.classes.find(key);
    if (it == reg.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    // A class with live windows stays registered. Checking and erasing happen under the same lock
    // that CreateWindowEx holds to look up the class and insert the window, so no window can
    // appear in between.
    for (auto& [handle, window] : reg.windows)
        if (window->alive && detail::ClassKey(window->class_name.c_str()) == key) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    reg.classes.erase(it);
    return TRUE;
}

// The copy's lpszClassName still points into the registry, so it must not be used after the class
// is unregistered.
BOOL GetClassInfo(const wchar_t* class_name, WNDCLASS* out) {
    if (!class_name || !out) return FALSE;
    detail::Registry& reg = TheRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.classes.find(detail::ClassKey(class_name));
    if (it == reg.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    *out = it->second.wc;
    return TRUE;
}

// Checks the parent, fills a private record, publishes it, tells the backend, then sends
// WM_NCCREATE and WM_CREATE directly to the procedure. The handle can be found by other threads
// before those messages have run.
HWND CreateWindowEx(DWORD ex_style, const wchar_t* class_name, const wchar_t* window_name, DWORD style, int x,
                    int y, int width, int height, HWND parent, void* menu, void* /*instance*/, void* param) {
    if (!class_name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (parent && parent != HWND_MESSAGE) {
        std::shared_ptr<detail::WindowRecord> parent_window = CheckedWindow(parent);
        if (!parent_window) return nullptr;
        // Children live on their parent's thread, so that destroying the
        // parent can destroy them.
        if (!parent_window->owner->IsOwnerThread()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
    }
    auto window = std::make_shared<detail::WindowRecord>();
    window->parent = parent;
    window->style = style;
    window->ex_style = ex_style;
    // Negative sizes become empty ones: x 10 with width -5 gives left 10 and right 10. The
    // CREATESTRUCT below still carries the sizes as passed.
    window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->title = window_name ? window_name : L"";
    if (style & WS_CHILD) window->control_id = reinterpret_cast<UINT_PTR>(menu);
    window->owner = detail::CurrentQueueShared();
    {
        detail::Registry& reg = TheRegistry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.classes.find(detail::ClassKey(class_name));
        if (it == reg.classes.end()) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // Takes the spelling used at registration, not the caller's. The procedure is copied too,
        // so replacing it later on one window does not affect the class.
        window->class_name = it->second.name;
        window->proc = it->second.wc.lpfnWndProc;
        window->hwnd = reinterpret_cast<HWND>(reg.next_handle);
        // Rising handles (0x10010, 0x10014 and so on) keep the map in creation order, which
        // FindWindowEx relies on.
        reg.next_handle += 4;
        reg.windows.emplace(detail::HandleValue(window->hwnd), window);
    }
    HWND hwnd = window->hwnd;
    // Runs before WM_NCCREATE, so the backend already knows the window when its procedure first
    // runs. Message-only windows are not announced, yet Destroyed is called for them as well, so a
    // backend must expect handles it has never seen.
    if (detail::WindowBackend* backend = detail::Backend(); backend && parent != HWND_MESSAGE)
        backend->Created(hwnd, parent, style, ex_style, window->rect);
    // Lives on this stack frame, so a procedure must copy what it wants to keep beyond the
    // creation messages.
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = style;
    cs.lpszName = window->title.c_str();
    cs.lpszClass = window->class_name.c_str();
    cs.dwExStyle = ex_style;
    LPARAM lparam = reinterpret_cast<LPARAM>(&cs);
    // Zero refuses the window, so a procedure that does not handle WM_NCCREATE must pass it to
    // DefWindowProc, which answers TRUE. The window then gets WM_NCDESTROY but no WM_DESTROY.
    if (!detail::CallProc(*window, WM_NCCREATE, 0, lparam)) {
        detail::CallProc(*window, WM_NCDESTROY, 0, 0);
        detail::Unregister(*window);
        if (detail::WindowBackend* backend = detail::Backend()) backend->Destroyed(hwnd);
        return nullptr;
    }
    // Only -1 refuses here. By now the window counts as created, so it goes through the full
    // DestroyWindow sequence, children included.
    if (detail::CallProc(*window, WM_CREATE, 0, lparam) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may have destroyed its own window while handling WM_CREATE. The local shared
    // pointer keeps the record readable for this test.
    return window->alive ? hwnd : nullptr;
}

// Sends WM_DESTROY to the parent first, then destroys the children, then sends the parent
// WM_NCDESTROY. The handle stays valid during both messages and fails lookups afterwards.
BOOL DestroyWindow(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = CheckedWindow(hwnd);
    if (!window) return FALSE;
    if (!window->owner->IsOwnerThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (window->destroying) return TRUE;  // asked again from its own WM_DESTROY
    window->destroying = true;
    if (GetCapture() == hwnd) ReleaseCapture();
    detail::CallProc(*window, WM_DESTROY, 0, 0);
    // Handles are collected under the lock and destroyed after it is released, since each
    // DestroyWindow locks the registry again. Collecting after WM_DESTROY picks up children its
    // handler created and leaves out those it destroyed. A child that vanishes before its turn
    // just makes its call return FALSE.
    std::vector<HWND> children;
    {
        detail::Registry& reg = TheRegistry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        for (auto& [handle, child] : reg.windows)
            if (child->parent == hwnd && child->alive) children.push_back(child->hwnd);
    }
    for (HWND child : children) DestroyWindow(child);
    detail::CallProc(*window, WM_NCDESTROY, 0, 0);
    detail::Unregister(*window);
    // Comes after the handlers, so that messages and timers they queued for this window are
    // dropped too.
    window->owner->PurgeWindow(hwnd);
    if (detail::WindowBackend* backend = detail::Backend()) backend->Destroyed(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return LiveWindow(hwnd) ? TRUE : FALSE; }

// Gives the same number for the same name in any case: the first name gets 0xC000, the second
// 0xC001. Names are never removed, so the map's size is always the next free offset; after 0x4000
// names the call returns 0.
UINT RegisterWindowMessage(const wchar_t* name) {
    constexpr UINT kFirst = 0xC000, kLast = 0xFFFF;
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex mutex;
    static auto* numbers = new std::map<std::wstring, UINT>;  // for the whole run
    std::lock_guard<std::mutex> lock(mutex);
    const std::wstring key = detail::ClassKey(name);
    auto it = numbers->find(key);
    if (it != numbers->end()) return it->second;
    const UINT number = kFirst + static_cast<UINT>(numbers->size());
    if (number > kLast) return 0;
    numbers->emplace(key, number);
    return number;
}

HWND FindWindow(const wchar_t* class_name, const wchar_t* window_name) {
    return FindWindowEx(nullptr, nullptr, class_name, window_name);
}

// A null class or window name matches anything; titles compare exactly, classes without case.
// Message-only windows are found only with HWND_MESSAGE as parent, because null selects top-level
// windows.
HWND FindWindowEx(HWND parent, HWND child_after, const wchar_t* class_name, const wchar_t* window_name) {
    std::wstring key = class_name ? detail::ClassKey(class_name) : std::wstring();
    detail::Registry& reg = TheRegistry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Starts at the first handle above child_after, so a search can continue even when that window
    // has since been destroyed.
    auto it = child_after ? reg.windows.upper_bound(detail::HandleValue(child_after)) : reg.windows.begin();
    for (; it != reg.windows.end(); ++it) {
        const detail::WindowRecord& w = *it->second;
        if (!w.alive || w.parent != parent) continue;
        if (class_name && detail::ClassKey(w.class_name.c_str()) != key) continue;
        if (window_name && w.title != window_name) continue;
        return w.hwnd;
    }
    return nullptr;
}

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // The backend answers first; the defaults below apply only to messages it declines.
    if (detail::WindowBackend* backend = detail::Backend()) {
        LRESULT result = 0;
        if (backend->DefProc(hwnd, msg, wparam, lparam, &result)) return result;
    }
    switch (msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_RBUTTONUP: {
        // A right click asks for the window's context menu, at a screen point.
        POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ClientToScreen(hwnd, &at);
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y));
        return 0;
    }
    case WM_CONTEXTMENU: {
        // A child without a menu of its own leaves it to its parent.
        std::shared_ptr<detail::WindowRecord> window = CheckedWindow(hwnd);
        // Climbs one level per call: each parent whose procedure falls back to this default passes
        // the message on. wparam is unchanged, so the final handler still learns which window was
        // clicked.
        if (window && (window->style & WS_CHILD))
            if (HWND parent = GetParent(hwnd)) return SendMessage(parent, WM_CONTEXTMENU, wparam, lparam);
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(static_cast<uintptr_t>(lparam)) == HTCLIENT) SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return FALSE;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command, so they are masked off before comparing.
        switch (wparam & 0xFFF0) {
        case SC_CLOSE:
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return proc ? proc(hwnd, msg, wparam, lparam) : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    std::shared_ptr<detail::WindowRecord> window = CheckedWindow(hwnd);
    if (!window) return 0;
    switch (index) {
    case GWLP_USERDATA:
        return window->user_data.load();
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->proc.load());
    case GWL_STYLE:
        return static_cast<LONG_PTR>(window->style);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Returns the previous value. A return of 0 is ambiguous, since it stands for failure but can also
// be the old user data.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    std::shared_ptr<detail::WindowRecord> window = CheckedWindow(hwnd);
    if (!window) return 0;
    switch (index) {
    case GWLP_USERDATA:
        return window->user_data.exchange(value);
    case GWLP_WNDPROC:
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The exchange is atomic, and the old procedure it returns is what a subclassing caller
        // passes to CallWindowProc for messages it does not handle.
        return reinterpret_cast<LONG_PTR>(window->proc.exchange(reinterpret_cast<WNDPROC>(value)));
    case GWL_STYLE: {
        if (!window->owner->IsOwnerThread()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        const DWORD old = window->style;
        // These bits record window state and cannot be changed through the style. If the old style
        // has WS_VISIBLE and the new value lacks it, the bit stays set; if only the new value has
        // it, it is dropped.
        constexpr DWORD kKept = WS_VISIBLE | WS_DISABLED | WS_MINIMIZE;
        window->style = (static_cast<DWORD>(value) & ~kKept) | (old & kKept);
        // lparam is 0 here, not a pointer to the old and new styles, so handlers must read the
        // style with GetWindowLongPtr.
        SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), 0);
        return static_cast<LONG_PTR>(old);
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid) {
    std::shared_ptr<detail::WindowRecord> window = CheckedWindow(hwnd);
    if (!window) return 0;
    if (pid) *pid = static_cast<DWORD>(::getpid());
    return window->owner->thread_id();
}

HWND GetParent(HWND hwnd) {
    std::shared_ptr<detail::WindowRecord> window = CheckedWindow(hwnd);
    // The HWND_MESSAGE marker is not a real window, so message-only windows report no parent.
    if (!window || window->parent == HWND_MESSAGE) return nullptr;
    return window->parent;
}

int GetClassName(HWND hwnd, wchar_t* buffer, int max_count) {
    std::shared_ptr<detail::WindowRecord> window = CheckedWindow(hwnd);
    if (!window || !buffer || max_count <= 0) return 0;
    // Leaves room for the terminator: with max_count 4, "Button" is cut to "But" and 3 is
    // returned.
    size_t n = std::min(window->class_name.size(), static_cast<size_t>(max_count - 1));
    window->class_name.copy(buffer, n);
    buffer[n] = L'\0';
    return static_cast<int>(n);
}

}  // namespace platform
