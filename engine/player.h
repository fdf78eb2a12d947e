// The engine's one entry point for playback: the `player` interface and the
// function that makes one, the `player_callback` notifications it fires on
// its play thread, and the records it hands out (`media_info`,
// `spectrum_frame`). What plays lists and windows sees the engine through this
// header (and the tag reader's), never through its components.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace engine {

// Facts about the open stream.
struct media_info {
    int32_t format_code;   // 0 MPEG layers 1/2, 1 layer 3, 2 WMA (0x160), 3 WMA (0x161)
    int32_t channels;
    int32_t sample_rate;
    int32_t bits_per_sample;
    int32_t avg_bytes_per_sec;
    int32_t length;        // whole seconds
    int32_t vbr;           // 1 when the bit rate changed among the frames examined at open
};

// What the visualisation draws for one moment.
struct spectrum_frame {
    int16_t magnitudes[2][256];
    int16_t samples[2][256];
    uint32_t reserved;
    int64_t timestamp;  // 100-ns units
};

// Notifications, all fired on the play thread and without arguments: the
// receiver asks the player. A receiver must not wait for the thread that
// drives the player.
class player_callback {
public:
    virtual ~player_callback() = default;
    virtual void on_reserved() {}
    virtual void on_opened() = 0;
    virtual void on_open_failed() = 0;
    virtual void on_playing() = 0;
    virtual void on_paused() = 0;
    virtual void on_stopped() = 0;
    virtual void on_closed() = 0;
    virtual void on_thread_exit() = 0;
    virtual void on_buffering() = 0;
};

// Player states.
enum player_state : int32_t {
    state_none = 0,
    state_thread_running = 1,
    state_opened = 2,
    state_playing = 3,
    state_paused = 4,
    state_stopped = 5,
    state_closed = 6,
    state_opening = 7,
};

// Stages of a failed open (player::get_error).
enum open_error : int32_t {
    error_none = 0,
    error_stream = 1,
    error_parser = 2,
    error_decoder = 3,
    error_output = 4,
};

// Kind of player::enum_outputs that lists the registered outputs.
constexpr int enum_kind_outputs = 3;

// Text parameters are UTF-8. The defaults are what a player that does not
// support an operation answers.
class player {
public:
    virtual ~player() = default;

    // Creates the play thread: 1, state 1.
    virtual int start() = 0;
    // Ends the play thread (1000 ms at most) and empties every component
    // registry: 1; 0 when there was no thread.
    virtual int shutdown() = 0;
    // Hands the open command to the play thread and returns at once; the
    // result comes as on_opened or on_open_failed. 0 when refused.
    virtual int open(const char* url, const char* device) = 0;
    // Waits up to 3000 ms for the close: 1 when it ran.
    virtual int close() = 0;
    virtual int play() = 0;
    // Waits up to 1500 ms: 1 when the output stopped.
    virtual int stop() = 0;
    // Waits up to 1500 ms: 1 when the output paused.
    virtual int pause() = 0;
    virtual int is_end_of_stream() { return 0; }
    virtual int get_state() { return 0; }
    // Whole seconds of the open file; -1 when nothing is open.
    virtual int get_length() { return -1; }
    virtual double get_position() { return -1.0; }
    // Waits up to 1500 ms: the parser's seek result, 0 on time-out or with nothing open.
    virtual int seek(double seconds) { (void)seconds; return 0; }
    virtual int get_volume() { return -1; }
    virtual int set_volume(int volume) { (void)volume; return 0; }
    virtual int enable_eq(int on) { (void)on; return 0; }
    virtual int get_eq_band(int band) { (void)band; return -1; }
    virtual int set_eq_band(int band, int db) { (void)band; (void)db; return 0; }
    // Null when none or nothing is open; valid until the next open or close.
    virtual const char* get_tag(const char* name) { (void)name; return nullptr; }
    virtual int set_tag(const char* name, const char* value) { (void)name; (void)value; return 0; }
    virtual const media_info* get_media_info() { return nullptr; }
    virtual int enable_spectrum(int on) { (void)on; return 0; }
    virtual int get_spectrum(spectrum_frame* frame, double seconds) { (void)frame; (void)seconds; return 0; }
    // kind 3: fn(name, context) for each registered output, newest first.
    virtual void enum_outputs(int kind, void (*fn)(const char* name, void* context), void* context) {
        (void)kind; (void)fn; (void)context;
    }
    virtual int get_error() { return 0; }
    // The network buffer fill in percent; 100 for a stream without a cache.
    virtual int get_buffer_fill() { return 100; }
    // Returns the previous receiver.
    player_callback* set_callback(player_callback* cb) {
        return callback_.exchange(cb);
    }

protected:
    std::atomic<player_callback*> callback_{nullptr};
};

// A new player (it shuts itself down when destroyed); start() it before use.
std::unique_ptr<player> make_player();

}  // namespace engine
