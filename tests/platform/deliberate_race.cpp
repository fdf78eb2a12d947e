// A data race on purpose, for the ThreadSanitizer build only: a counter with
// no lock, written by a std::thread and by a window's timer that Qt's event
// dispatch drives through our window layer, as a window procedure and a
// worker of ours would race. ThreadSanitizer must report it under the
// project's suppressions, naming this file (deliberate_race_test.sh).
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/window/message_loop.h"
#include "platform/window/message_queue.h"
#include "tests/platform/window_test_support.h"

using namespace platform;

namespace {

int unlocked_counter = 0;  // the race: no lock, no atomic
constexpr UINT_PTR kTimer = 1;
constexpr int kTicks = 20;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MessageLoop loop;
    std::atomic<bool> writer_done{false};
    int ticks = 0;
    orvo_test::FnWindow window([&](UINT msg, WPARAM wparam, LPARAM) -> LRESULT {
        if (msg != WM_TIMER || wparam != kTimer) return 0;
        ++unlocked_counter;
        if (++ticks >= kTicks && writer_done.load(std::memory_order_relaxed)) PostQuitMessage(0);
        return 0;
    });
    const HWND hwnd = window.CreateMessageOnly();
    if (!hwnd || SetTimer(hwnd, kTimer, 10) != kTimer) return 2;
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i) {
            ++unlocked_counter;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        writer_done.store(true, std::memory_order_relaxed);
    });
    loop.Run();
    writer.join();
    KillTimer(hwnd, kTimer);
    return 0;
}
