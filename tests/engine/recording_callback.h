// A player callback that records the notifications in order, with the
// thread each came on, and a started player that reports to one.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/player.h"
#include "engine/player_impl.h"

namespace engine_test {

// Records notifications in order, with the thread they came on.
class recording_callback : public engine::player_callback {
public:
    void on_opened() override { add("opened"); }
    void on_open_failed() override { add("open_failed"); }
    void on_playing() override { add("playing"); }
    void on_paused() override { add("paused"); }
    void on_stopped() override { add("stopped"); }
    void on_closed() override { add("closed"); }
    void on_thread_exit() override { add("thread_exit"); }
    void on_buffering() override { add("buffering"); }

    // Waits until `event` has been seen `times` times; false on time-out.
    bool wait_for(const std::string& event, int times = 1, int timeout_ms = 5000);
    std::vector<std::string> events();
    // Events other than "buffering", in order.
    std::vector<std::string> main_events();
    int count(const std::string& event);
    void clear();
    bool all_on_one_thread_other_than(std::thread::id caller);

private:
    void add(const std::string& event);
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
};

// A started player with its notifications recorded; closed and shut down at
// the end of its scope.
struct started_player {
    engine::player_impl player;
    recording_callback callbacks;
    started_player() {
        player.set_callback(&callbacks);
        player.start();
    }
    ~started_player() {
        player.close();
        player.shutdown();
        player.set_callback(nullptr);
    }
    started_player(const started_player&) = delete;
    started_player& operator=(const started_player&) = delete;
};

}  // namespace engine_test
