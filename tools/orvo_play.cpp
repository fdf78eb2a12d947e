// orvo-play: drives the engine's player with a script of commands and prints
// every notification as it arrives, the position now and then, and the state
// at the end.
//
//   orvo-play [--device NAME] [--service KEY=VALUE]... [--script "play; sleep 2; pause; sleep 1; seek 6; play"] FILE
//
// --service hands the HTTP stream the music service's entries, as the program
// does at start: script (the server whose answer gives the cookies), home
// (the Referer) and cookie-domain.
// Commands: play, pause, stop, close, seek SECONDS, sleep SECONDS,
// volume 0-100, wait (until the track ends). Without a script: "play; wait".
// After the script the tool waits for the end of a track that still plays.
// Its last line, "played SECONDS", says how much sound the output accepted.
// Exit codes: 0 done, 2 bad arguments, 3 the player did not answer in time,
// 10 + stage when the open failed (14: no sound device could be opened) or
// the track failed while playing.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/http_service.h"
#include "engine/player_impl.h"
#include "platform/debug_print.h"
#include "platform/sync.h"
#include "platform/tick.h"

namespace {

// Lines go through the engine's own diagnostics, so that they do not run
// into its "time_pos" line.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::DebugPrint("%s\n", text);
}

const char* StateName(int state) {
    switch (state) {
        case engine::state_none: return "none";
        case engine::state_thread_running: return "idle";
        case engine::state_opened: return "opened";
        case engine::state_playing: return "playing";
        case engine::state_paused: return "paused";
        case engine::state_stopped: return "stopped";
        case engine::state_closed: return "closed";
        case engine::state_opening: return "opening";
    }
    return "unknown";
}

const char* StageText(int stage) {
    switch (stage) {
        case engine::error_stream: return "the file could not be opened";
        case engine::error_parser: return "no parser took the file";
        case engine::error_decoder: return "no decoder took the stream";
        case engine::error_output: return "no sound device could be opened";
    }
    return "unknown failure";
}

// Prints each notification and lets the script wait for one.
class Printer : public engine::player_callback {
public:
    void on_opened() override { Note("opened"); }
    void on_open_failed() override { Note("open_failed"); }
    void on_playing() override { Note("playing"); }
    void on_paused() override { Note("paused"); }
    void on_stopped() override { Note("stopped"); }
    void on_closed() override { Note("closed"); }
    void on_thread_exit() override { Note("thread_exit"); }
    void on_buffering() override {
        // Buffering repeats every 50 ms; one line per spell is enough.
        if (!buffering_) Note("buffering");
        buffering_ = true;
    }

    int Count(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock_);
        int n = 0;
        for (const auto& e : events_) n += e == name;
        return n;
    }

private:
    void Note(const char* name) {
        if (std::string(name) != "buffering") buffering_ = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(name);
        }
        Say("callback: %s", name);
        changed_.Set();
    }

public:
    platform::Event changed_{false, false};

private:
    std::mutex lock_;
    std::vector<std::string> events_;
    bool buffering_ = false;
};

struct Tool {
    engine::player_impl player;
    Printer printer;
    double next_report = 0.0;

    void ReportPosition(bool always) {
        const uint32_t now = platform::GetTickCount();
        if (!always && now < next_report) return;
        next_report = now + 500.0;
        Say("position: %.2f s", player.get_position());
    }

    // Sleeps ms, reporting the position every half second while playing.
    void Sleep(uint32_t ms) {
        const uint32_t start = platform::GetTickCount();
        while (platform::TickDiff(platform::GetTickCount(), start) < ms) {
            platform::Sleep(std::min<uint32_t>(50, ms - platform::TickDiff(platform::GetTickCount(), start)));
            if (player.get_state() == engine::state_playing) ReportPosition(false);
        }
    }

    // Waits until the track stopped by itself; false when it overstays.
    bool WaitForEnd() {
        const int length = player.get_length();
        const double limit_ms = (length > 0 ? length + 10.0 : 600.0) * 1000.0;
        const uint32_t start = platform::GetTickCount();
        while (player.get_state() == engine::state_playing) {
            if (platform::TickDiff(platform::GetTickCount(), start) > limit_ms) return false;
            printer.changed_.Wait(50);
            ReportPosition(false);
        }
        return true;
    }
};

std::vector<std::string> SplitScript(const std::string& script) {
    std::vector<std::string> out;
    std::stringstream in(script);
    std::string item;
    while (std::getline(in, item, ';')) {
        const size_t a = item.find_first_not_of(" \t");
        if (a == std::string::npos) continue;
        const size_t b = item.find_last_not_of(" \t");
        out.push_back(item.substr(a, b - a + 1));
    }
    return out;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-play [--device NAME] [--service KEY=VALUE]... [--script \"play; sleep 2; pause\"] FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string device, script = "play; wait", file;
    engine::http_service service;
    bool service_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--device" && i + 1 < argc) {
            device = argv[++i];
        } else if (arg == "--service" && i + 1 < argc) {
            const std::string entry = argv[++i];
            const size_t eq = entry.find('=');
            const std::string key = entry.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
            if (eq == std::string::npos) return Usage();
            if (key == "script")
                service.script = value;
            else if (key == "home")
                service.home = value;
            else if (key == "cookie-domain")
                service.cookie_domain = value;
            else
                return Usage();
            service_given = true;
        }
        else if (arg == "--script" && i + 1 < argc)
            script = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else if (file.empty())
            file = arg;
        else
            return Usage();
    }
    if (file.empty()) return Usage();
    if (service_given) engine::set_http_service(service);
    const std::vector<std::string> commands = SplitScript(script);

    Tool tool;
    engine::player& player = tool.player;
    player.set_callback(&tool.printer);
    if (!player.start()) {
        Say("orvo-play: the play thread could not start");
        Say("played 0.00");
        return 3;
    }
    Say("orvo-play: opening %s%s%s", file.c_str(), device.empty() ? "" : " on ", device.c_str());
    int result = 0;
    if (!player.open(file.c_str(), device.c_str())) {
        Say("orvo-play: the player refused the file");
        result = 2;
    } else {
        const uint32_t start = platform::GetTickCount();
        while (tool.printer.Count("opened") == 0 && tool.printer.Count("open_failed") == 0 &&
               platform::TickDiff(platform::GetTickCount(), start) < 30000)
            tool.printer.changed_.Wait(50);
        if (tool.printer.Count("open_failed")) {
            const int stage = player.get_error();
            Say("orvo-play: open failed at stage %d: %s", stage, StageText(stage));
            result = 10 + stage;
        } else if (!tool.printer.Count("opened")) {
            Say("orvo-play: the open did not finish in time");
            result = 3;
        }
    }
    if (result == 0) {
        Say("orvo-play: length %d s", player.get_length());
        for (const std::string& command : commands) {
            std::string word;
            double value = 0.0;
            std::istringstream parse(command);
            parse >> word;
            const bool has_value = static_cast<bool>(parse >> value);
            Say("> %s", command.c_str());
            if (word == "play") {
                // The command is handed over without waiting; the script goes
                // on once the player says it plays.
                const int before = tool.printer.Count("playing");
                player.play();
                const uint32_t start = platform::GetTickCount();
                while (tool.printer.Count("playing") == before &&
                       platform::TickDiff(platform::GetTickCount(), start) < 1500)
                    tool.printer.changed_.Wait(10);
            } else if (word == "pause") {
                if (!player.pause()) Say("orvo-play: pause was not acknowledged");
            } else if (word == "stop") {
                if (!player.stop()) Say("orvo-play: stop was not acknowledged");
            } else if (word == "close") {
                if (!player.close()) Say("orvo-play: close was not acknowledged");
            } else if (word == "seek" && has_value) {
                Say("orvo-play: seek -> %d", player.seek(value));
                tool.ReportPosition(true);
            } else if (word == "sleep" && has_value) {
                tool.Sleep(static_cast<uint32_t>(value * 1000));
            } else if (word == "volume" && has_value) {
                player.set_volume(static_cast<int>(value));
                Say("orvo-play: volume %d", player.get_volume());
            } else if (word == "wait") {
                if (!tool.WaitForEnd()) result = 3;
            } else {
                Say("orvo-play: unknown command \"%s\"", command.c_str());
                result = 2;
                break;
            }
        }
        if (result == 0 && player.get_state() == engine::state_playing &&
            !tool.WaitForEnd())
            result = 3;
        tool.ReportPosition(true);
        if (result == 0 && tool.printer.Count("open_failed")) {
            const int stage = player.get_error();
            Say("orvo-play: playing failed at stage %d: %s", stage, StageText(stage));
            result = 10 + stage;
        }
    }
    const int state = player.get_state();
    Say("state: %d (%s)", state, StateName(state));
    // How much sound really went out: what the output accepted.
    const double played = tool.player.get_played_seconds();
    player.close();
    player.shutdown();
    player.set_callback(nullptr);
    Say("played %.2f", played);
    return result;
}
