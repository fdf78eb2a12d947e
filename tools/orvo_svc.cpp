// orvo-svc: plays a file through the player service (IPlayer) and prints each
// notification as it comes, one per line: "state NEW OLD" for a state change,
// "error CODE TEXT" for a failed open.
//
//   orvo-svc [--device NAME] play FILE
//
// NAME picks the output ("wave_out:null", "direct_sound"); without it the
// service chooses. The tool plays the file to its end and closes it. The
// engine's own diagnostic lines go to standard error.
// Exit codes: 0 played to the end, 1 the open failed, 2 bad arguments,
// 3 the service did not answer in time.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/string_conversions.h"
#include "core/player_service.h"

namespace {

// Where the notifications go: standard output as the tool started with it.
std::FILE* out = stdout;

class Printer : public orvo::detail::SimplyEventReceiver<orvo::IPlayNotify, orvo::IID_IPlayNotify> {
public:
    ~Printer() override { Unadvise(); }

    void OnStateChanged(int new_state, int old_state) override {
        std::fprintf(out, "state %d %d\n", new_state, old_state);
        std::fflush(out);
        Note(new_state, false);
    }
    void OnError(int code, const wchar_t* text) override {
        std::fprintf(out, "error %d %s\n", code, netbase::WideToUtf8(text ? text : L"").c_str());
        std::fflush(out);
        Note(state_, true);
    }
    void Reserved4() override {}
    void Reserved5(int) override {}
    void Reserved6(int, int, int, int) override {}
    void Reserved7(int) override {}

    // Waits until `done` holds for (state, failed); false after timeout_s.
    template <class Done>
    bool WaitUntil(double timeout_s, Done done) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::duration<double>(timeout_s), [&] { return done(state_, failed_); });
    }

private:
    void Note(int state, bool failed) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            state_ = state;
            failed_ = failed_ || failed;
        }
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    int state_ = orvo::kPlayClosed;
    bool failed_ = false;
};

int Usage() {
    std::fprintf(stderr, "usage: orvo-svc [--device NAME] play FILE\n");
    return 2;
}

constexpr double kOpenTimeout = 30;  // seconds; a network stream may take a while
constexpr double kEndSlack = 30;     // seconds beyond the track's length

}  // namespace

int main(int argc, char** argv) {
    std::string device, command, file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--device" && i + 1 < argc)
            device = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else if (command.empty())
            command = arg;
        else if (file.empty())
            file = arg;
        else
            return Usage();
    }
    if (command != "play" || file.empty()) return Usage();

    // The engine prints its diagnostics on standard output; they go to
    // standard error here, so that the output holds the notifications alone.
    std::fflush(stdout);
    if (const int saved = dup(STDOUT_FILENO); saved >= 0) {
        if (std::FILE* notifications = fdopen(saved, "w")) {
            out = notifications;
            dup2(STDERR_FILENO, STDOUT_FILENO);
        } else {
            close(saved);
        }
    }

    orvo::ComPtr<orvo::IPlayer> player;
    if (orvo::FAILED(orvo::CreatePlayer(player.put(), device)) || orvo::FAILED(player->Init())) {
        std::fprintf(stderr, "orvo-svc: the player could not start\n");
        return 3;
    }
    Printer printer;
    printer.Advise(player.get());

    int result = 0;
    if (player->Open(netbase::Utf8ToWide(file).c_str()) != orvo::S_OK) {
        std::fprintf(stderr, "orvo-svc: the player refused the file\n");
        result = 1;
    } else if (!printer.WaitUntil(kOpenTimeout,
                                  [](int state, bool failed) { return failed || state == orvo::kPlayOpened; })) {
        result = 3;
    } else if (printer.WaitUntil(0, [](int, bool failed) { return failed; })) {
        result = 1;
    } else {
        double length = 0;
        player->GetDuration(&length);
        player->Play();
        // Ends with stopped (the track ran out) or closed (the engine gave up).
        if (!printer.WaitUntil(length + kEndSlack, [](int state, bool) {
                return state == orvo::kPlayStopped || state == orvo::kPlayClosed;
            }))
            result = 3;
    }
    // Also waits until the play thread has finished reporting a failed open.
    player->Close();
    printer.Unadvise();
    return result;
}
