// The player: one play thread per player that runs the commands it is handed
// in order (open, play, pause, stop, seek, close, quit), drives the decode
// loop from stream through parser, decoder and filters to the output, and
// reports each change through player_callback on that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "engine/player.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace engine {

class stream;
class demuxer;
class audio_decoder;
class audio_out;
class spectrum_capture;
struct demux_context;
struct audio_header;

class player_impl : public player {
public:
    // Time-outs of the commands that wait for the play thread, in ms.
    static constexpr uint32_t stop_timeout = 1500;
    static constexpr uint32_t pause_timeout = 1500;
    static constexpr uint32_t close_timeout = 3000;
    static constexpr uint32_t seek_timeout = 1500;
    static constexpr uint32_t shutdown_timeout = 1000;

    player_impl();
    ~player_impl() override;  // shuts down a player that is still running

    int start() override;
    int shutdown() override;
    int open(const char* url, const char* device) override;
    int close() override;
    int play() override;
    int stop() override;
    int pause() override;
    int is_end_of_stream() override;
    int get_state() override;
    int get_length() override;
    double get_position() override;
    int seek(double seconds) override;
    int get_volume() override;
    int set_volume(int volume) override;
    int enable_eq(int on) override;
    int get_eq_band(int band) override;
    int set_eq_band(int band, int db) override;
    const char* get_tag(const char* name) override;
    int set_tag(const char* name, const char* value) override;
    const media_info* get_media_info() override;
    int enable_spectrum(int on) override;
    int get_spectrum(spectrum_frame* frame, double seconds) override;
    void enum_outputs(int kind, void (*fn)(const char* name, void* context), void* context) override;
    int get_error() override;
    int get_buffer_fill() override;
    // Seconds of sound the output accepted since the last open.
    double get_played_seconds();

    // Command codes.
    enum command_code : int {
        cmd_idle = 0,
        cmd_play = 1,
        cmd_stop = 2,
        cmd_pause = 3,
        cmd_close = 4,
        cmd_quit = 5,
        cmd_seek = 6,
        cmd_unused = 7,
        cmd_open = 8,
        cmd_nop = 9,
        command_count = 10,
    };

private:
    struct completion;
    struct command {
        int code = cmd_idle;
        std::string url;
        std::string device;
        double seconds = 0;
        std::shared_ptr<completion> done;  // null when nobody waits
        bool settled = false;              // its state change is visible
    };
    using handler = void (player_impl::*)(command&);
    static const handler command_table[command_count];

    // Caller's side.
    bool post(command cmd);
    // True when the state is `state` and no command is on its way to change
    // it; the answers that need no command rely on it.
    bool settled_in(int state);
    // Posts and waits up to timeout_ms for the play thread's answer; 0 on
    // time-out. With drop_late, a command still queued at the time-out is
    // taken back so that it never runs late.
    int send(command cmd, uint32_t timeout_ms, bool drop_late);

    // Play thread.
    void run();
    bool take(command* cmd);
    // True when a command is queued that makes a running open pointless.
    bool open_superseded();
    bool command_queued();
    void wait_for_command(uint32_t ms);
    void play_step();
    // The output went away mid-track: closes the file and reports a device error.
    void give_up_lost_output();
    void drain_and_stop();
    // Ends a track that opened but could not play as a failed open: the
    // pipeline closes, the stage is the error, receivers hear open_failed.
    void fail_playing(int stage);
    void close_pipeline();
    void print_position();
    void notify(void (player_callback::*what)());
    static void answer(command& cmd, int result);
    // Marks the command's effect on the state as done (once).
    void settle(command& cmd);

    void on_idle(command& cmd);
    void on_play(command& cmd);
    void on_stop(command& cmd);
    void on_pause(command& cmd);
    void on_close(command& cmd);
    void on_quit(command& cmd);
    void on_seek(command& cmd);
    void on_open(command& cmd);
    void on_nop(command& cmd);

    // The open pipeline. The play thread changes it under pipeline_lock_ and
    // the caller's queries read it under the same lock.
    std::mutex pipeline_lock_;
    stream* stream_ = nullptr;
    std::unique_ptr<demux_context> context_;
    demuxer* parser_ = nullptr;
    audio_header* header_ = nullptr;
    audio_decoder* decoder_ = nullptr;
    audio_out* output_ = nullptr;

    platform::Thread thread_;
    std::atomic<bool> thread_started_{false};
    std::atomic<int> state_{state_none};
    media_info info_{};

    std::mutex queue_lock_;
    std::deque<command> queue_;
    int unfinished_ = 0;  // commands posted whose handler has not returned
    platform::Event command_event_{false, false};

    // Guards the capture object and the spectrum switch.
    platform::CriticalSection spectrum_lock_;
    std::unique_ptr<spectrum_capture> capture_;
    bool spectrum_on_ = false;

    std::mutex device_lock_;
    std::string device_;  // at most 49 characters; empty = automatic choice
    std::atomic<bool> eq_on_{false};
    std::atomic<int> error_{error_none};
    std::atomic<float> volume_left_{100.0f};
    std::atomic<float> volume_right_{100.0f};
    std::atomic<int> buffer_fill_{0};

    // Play-loop state.
    uint32_t wait_timeout_ = platform::INFINITE;
    std::atomic<bool> end_of_stream_{false};
    std::atomic<double> position_{0.0};
    std::atomic<double> played_seconds_{0.0};  // what the output accepted since the open
    int last_write_ = 0;
    std::string position_line_;  // the running "time_pos" line last printed
    bool buffering_ = false;
    bool queue_ended_ = false;
};

}  // namespace engine
