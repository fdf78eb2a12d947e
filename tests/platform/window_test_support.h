// Helpers for the window-layer tests: a window whose procedure is a lambda,
// and a thread that owns such a window and runs a plain GetMessage loop.
#pragma once

#include <functional>
#include <future>
#include <thread>

#include "platform/thread.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"

namespace orvo_test {

using Handler = std::function<platform::LRESULT(platform::UINT, platform::WPARAM, platform::LPARAM)>;

class FnWindow : public platform::WindowImpl {
public:
    explicit FnWindow(Handler handler = nullptr) : handler_(std::move(handler)) {}
    ~FnWindow() override { DestroyWindow(); }

    platform::HWND CreateMessageOnly() { return Create(L"test.fn", platform::HWND_MESSAGE); }

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override {
        if (msg == platform::WM_NCCREATE) return platform::TRUE;
        if (handler_) return handler_(msg, wparam, lparam);
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }

private:
    Handler handler_;
};

// A thread with a message-only window and a GetMessage loop until WM_QUIT.
class LoopThread {
public:
    explicit LoopThread(Handler handler, const char* name = "test-loop") {
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, handler = std::move(handler), name, &ready] {
            platform::SetCurrentThreadName(name);
            FnWindow window(handler);
            hwnd_ = window.CreateMessageOnly();
            thread_id_ = platform::GetCurrentThreadId();
            ready.set_value();
            platform::MSG msg;
            while (platform::GetMessage(&msg)) platform::DispatchMessage(&msg);
        });
        started.wait();
    }
    ~LoopThread() { Stop(); }

    void Stop() {
        if (!thread_.joinable()) return;
        platform::PostThreadMessage(thread_id_, platform::WM_QUIT, 0, 0);
        thread_.join();
    }

    platform::HWND hwnd() const { return hwnd_; }
    platform::DWORD thread_id() const { return thread_id_; }

private:
    std::thread thread_;
    platform::HWND hwnd_ = nullptr;
    platform::DWORD thread_id_ = 0;
};

}  // namespace orvo_test
