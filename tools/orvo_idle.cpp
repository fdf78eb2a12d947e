// orvo-idle: runs an idle-task host on a message-only window and its real
// 200 ms timer, driven by a script of operations given as arguments:
//
//   orvo-idle OP...
//     add        adds a runner; prints "added<TAB>SLOT"
//     add-self   adds a runner that removes its own slot on its first run
//     remove:N   empties slot N; prints "remove<TAB>N<TAB>OK" or "...FAIL"
//     ticks:N    waits for N timer ticks, printing "run<TAB>SLOT" for each
//                runner called, then "ticks<TAB>N<TAB>MS" (elapsed ms)
//
// Exit codes: 0 done, 2 bad arguments or no window.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/idle_host.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"

namespace {

using namespace orvo;

class PrintingRunner : public IAsyncRunner {
public:
    PrintingRunner(IdleHost* host, bool remove_self) : host_(host), remove_self_(remove_self) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Run(int) override {
        std::printf("run\t%d\n", slot);
        if (remove_self_ && !removed_) {
            removed_ = true;
            host_->Remove(slot);
        }
        return S_OK;
    }
    int slot = -1;

private:
    IdleHost* host_;
    bool remove_self_;
    bool removed_ = false;
};

class HostWindow : public platform::WindowImpl {
public:
    HostWindow() : host(window) {}
    ~HostWindow() override { DestroyWindow(); }
    platform::HWND window = nullptr;
    IdleHost host;
    int ticks = 0;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override {
        if (msg == platform::WM_TIMER && wparam == IdleHost::kTimerId) {
            ++ticks;
            host.RunNext(0);
            return 0;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
};

bool ParseCount(const std::string& text, int* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < 0 || value > 1000000) return false;
    *out = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvo-idle add|add-self|remove:N|ticks:N...\n");
        return 2;
    }
    HostWindow owner;
    owner.window = owner.Create(L"orvo.idle", platform::HWND_MESSAGE);
    if (!owner.window) {
        std::fprintf(stderr, "orvo-idle: no window\n");
        return 2;
    }
    std::vector<std::unique_ptr<PrintingRunner>> runners;
    for (int i = 1; i < argc; ++i) {
        const std::string op = argv[i];
        int n = 0;
        if (op == "add" || op == "add-self") {
            auto runner = std::make_unique<PrintingRunner>(&owner.host, op == "add-self");
            owner.host.Add(runner.get(), &runner->slot);
            std::printf("added\t%d\n", runner->slot);
            runners.push_back(std::move(runner));
        } else if (op.rfind("remove:", 0) == 0 && ParseCount(op.substr(7), &n)) {
            std::printf("remove\t%d\t%s\n", n, SUCCEEDED(owner.host.Remove(n)) ? "OK" : "FAIL");
        } else if (op.rfind("ticks:", 0) == 0 && ParseCount(op.substr(6), &n)) {
            const auto start = std::chrono::steady_clock::now();
            const int until = owner.ticks + n;
            platform::MSG msg{};
            while (owner.ticks < until && platform::GetMessage(&msg)) platform::DispatchMessage(&msg);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            std::printf("ticks\t%d\t%lld\n", n, static_cast<long long>(ms.count()));
        } else {
            std::fprintf(stderr, "orvo-idle: bad operation: %s\n", op.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
