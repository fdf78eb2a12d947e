/*
 * Keeps accelerator tables under numeric handles and turns matching key messages into WM_COMMAND.
 * A table is an immutable list held by shared_ptr: Find copies the pointer under the lock, and
 * callers read the list without it. TranslateAccelerator can thus send its command unlocked, and
 * the command's handler may even destroy the table being searched.
 */
#include "platform/window/accelerator.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace platform {
namespace {

struct Tables {
    std::mutex mutex;
    // Handles are only looked up here as numbers, so a stale or made-up one finds nothing.
    std::map<uintptr_t, std::shared_ptr<const std::vector<ACCEL>>> tables;
    uintptr_t next = 0x7A000;  // never reused
};

Tables& TheTables() {
    static Tables* tables = new Tables;
    return *tables;
}

std::shared_ptr<const std::vector<ACCEL>> Find(HACCEL table) {
    Tables& t = TheTables();
    std::lock_guard lock(t.mutex);
    auto it = t.tables.find(reinterpret_cast<uintptr_t>(table));
    return it == t.tables.end() ? nullptr : it->second;
}

}  // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto list = std::make_shared<const std::vector<ACCEL>>(entries, entries + count);
    Tables& t = TheTables();
    std::lock_guard lock(t.mutex);
    const uintptr_t handle = t.next;
    t.next += 4;
    t.tables.emplace(handle, std::move(list));
    return reinterpret_cast<HACCEL>(handle);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    Tables& t = TheTables();
    std::lock_guard lock(t.mutex);
    return t.tables.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* dst, int count) {
    std::shared_ptr<const std::vector<ACCEL>> list = Find(table);
    if (!list) return 0;
    if (!dst) return static_cast<int>(list->size());
    // A buffer smaller than the table gets the first entries: count 3 with 5 entries copies 3 and
    // returns 3.
    const int n = std::min(count, static_cast<int>(list->size()));
    for (int i = 0; i < n; ++i) dst[i] = (*list)[static_cast<size_t>(i)];
    return n;
}

// The first matching entry wins, and only one command is sent for a message.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    if (!msg || !hwnd) return 0;
    if (msg->message != WM_CHAR && msg->message != WM_KEYDOWN) return 0;
    std::shared_ptr<const std::vector<ACCEL>> list = Find(table);
    if (!list) return 0;
    for (const ACCEL& a : *list) {
        const bool virt = (a.fVirt & FVIRTKEY) != 0;
        // Modified virtual keys would need the key state, which no table uses.
        if (virt && (a.fVirt & (FSHIFT | FCONTROL | FALT))) continue;
        if ((virt ? msg->message != WM_KEYDOWN : msg->message != WM_CHAR) || msg->wParam != a.key) continue;
        // The 1 in the high word marks the command as coming from an accelerator: cmd 100 gives
        // wParam 0x10064.
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

}  // namespace platform
