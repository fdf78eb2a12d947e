// A play-state receiver for the player service tests: it writes each call as
// a line ("state NEW OLD", "error CODE TEXT", "reserved7 V") and lets a test
// wait for a line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/player_service.h"

namespace orvo_test {

class PlayRecorder : public orvo::detail::SimplyEventReceiver<orvo::IPlayNotify, orvo::IID_IPlayNotify> {
public:
    ~PlayRecorder() override { Unadvise(); }

    void OnStateChanged(int new_state, int old_state) override {
        Add("state " + std::to_string(new_state) + " " + std::to_string(old_state));
    }
    void Reserved4() override { Add("reserved4"); }
    void Reserved5(int) override { Add("reserved5"); }
    void Reserved6(int, int, int, int) override { Add("reserved6"); }
    void Reserved7(int v) override { Add("reserved7 " + std::to_string(v)); }
    void OnError(int code, const wchar_t* text) override {
        Add("error " + std::to_string(code) + " " + (text ? netbase::WideToUtf8(text) : "(null)"));
    }

    // True once `line` has been recorded; false after timeout_ms.
    bool WaitFor(const std::string& line, int timeout_ms = 5000) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
            for (const auto& l : lines_)
                if (l == line) return true;
            return false;
        });
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    // Lines that start with "state".
    std::vector<std::string> States() {
        std::vector<std::string> states;
        for (const auto& l : Lines())
            if (l.rfind("state ", 0) == 0) states.push_back(l);
        return states;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.clear();
    }

private:
    void Add(std::string line) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

}  // namespace orvo_test
