#include "engine/player_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/audio_decoder.h"
#include "engine/audio_out.h"
#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"
#include "engine/spectrum_capture.h"
#include "engine/stream.h"
#include "platform/debug_print.h"
#include "platform/tick.h"

namespace engine {

namespace {
constexpr size_t max_device_chars = 49;
constexpr int buffering_low = 10;   // percent: pause for the network below this
constexpr int buffering_high = 45;  // percent: play again above this
constexpr float drain_delay = 0.1f;  // seconds of sound left when the end counts as heard
constexpr uint32_t drain_step_ms = 10;
constexpr uint32_t drain_slack_ms = 1000;  // beyond the sound queued when the drain began
// A full output is written again once this share of the sound it holds has
// played: a few large writes a second rather than a trickle, with most of
// the buffer still queued against a late wake-up.
constexpr double refill_share = 0.25;
constexpr uint32_t refill_min_ms = 10;
constexpr uint32_t refill_max_ms = 250;

// How long a full output can go unwritten, for `delay` seconds of queued sound.
uint32_t refill_wait_ms(float delay) {
    const double ms = delay * 1000.0 * refill_share;
    if (!(ms > refill_min_ms)) return refill_min_ms;
    return ms > refill_max_ms ? refill_max_ms : static_cast<uint32_t>(ms);
}
}  // namespace

struct player_impl::completion {
    platform::Event done{true, false};
    std::atomic<int> result{0};
};

const player_impl::handler player_impl::command_table[command_count] = {
    &player_impl::on_idle,  &player_impl::on_play, &player_impl::on_stop, &player_impl::on_pause,
    &player_impl::on_close, &player_impl::on_quit, &player_impl::on_seek, &player_impl::on_nop,
    &player_impl::on_open,  &player_impl::on_nop,
};

player_impl::player_impl() = default;

std::unique_ptr<player> make_player() { return std::make_unique<player_impl>(); }

player_impl::~player_impl() {
    if (thread_started_) shutdown();
}

// --- caller's side ----------------------------------------------------------

bool player_impl::post(command cmd) {
    if (!thread_started_) return false;
    {
        std::lock_guard<std::mutex> hold(queue_lock_);
        queue_.push_back(std::move(cmd));
        ++unfinished_;
    }
    command_event_.Set();
    return true;
}

bool player_impl::settled_in(int state) {
    std::lock_guard<std::mutex> hold(queue_lock_);
    return unfinished_ == 0 && state_ == state;
}

int player_impl::send(command cmd, uint32_t timeout_ms, bool drop_late) {
    auto done = std::make_shared<completion>();
    cmd.done = done;
    if (!post(std::move(cmd))) return 0;
    if (done->done.Wait(timeout_ms) == platform::WAIT_OBJECT_0) return done->result.load();
    if (drop_late) {
        std::lock_guard<std::mutex> hold(queue_lock_);
        auto it = std::find_if(queue_.begin(), queue_.end(), [&](const command& c) { return c.done == done; });
        if (it != queue_.end()) {
            queue_.erase(it);
            --unfinished_;
        }
    }
    // It may have been answered while we gave up; a late answer otherwise
    // lands in this completion only, never in a later command's.
    if (done->done.Wait(0) == platform::WAIT_OBJECT_0) return done->result.load();
    return 0;
}

int player_impl::start() {
    if (thread_started_) return 0;
    end_of_stream_ = false;
    position_ = 0.0;
    thread_started_ = true;
    state_ = state_thread_running;
    if (!thread_.Start("player", [this] { run(); })) {
        thread_started_ = false;
        state_ = state_none;
        return 0;
    }
    return 1;
}

int player_impl::shutdown() {
    if (!thread_started_) return 0;
    {
        // Quit goes ahead of whatever is still waiting; those callers are told
        // their command did not run.
        std::lock_guard<std::mutex> hold(queue_lock_);
        for (command& c : queue_) answer(c, 0);
        unfinished_ -= static_cast<int>(queue_.size());
        queue_.clear();
        command quit;
        quit.code = cmd_quit;
        queue_.push_back(std::move(quit));
        ++unfinished_;
    }
    command_event_.Set();
    if (thread_.Wait(shutdown_timeout) != platform::WAIT_OBJECT_0) {
        // Every wait of the play thread gives way to a queued command, so this
        // means a component blocked; it is waited for rather than killed.
        platform::DebugPrint("play thread did not stop in %u ms\n", shutdown_timeout);
    }
    thread_.Join();
    thread_started_ = false;
    state_ = state_none;
    {
        platform::CritScope hold(&spectrum_lock_);
        spectrum_on_ = false;
    }
    empty_registries();
    return 1;
}

int player_impl::open(const char* url, const char* device) {
    if (settled_in(state_opened) || !thread_started_) return 0;
    std::string dev = device ? device : "";
    if (dev.size() > max_device_chars) dev.resize(max_device_chars);
    {
        std::lock_guard<std::mutex> hold(device_lock_);
        device_ = dev;
    }
    if (!url || !*url) return 0;
    state_ = state_opening;
    command cmd;
    cmd.code = cmd_open;
    cmd.url = url;  // the caller may reuse its text at once
    cmd.device = dev;
    post(std::move(cmd));
    std::this_thread::yield();
    return 1;
}

int player_impl::close() {
    if (settled_in(state_closed)) return 1;
    command cmd;
    cmd.code = cmd_close;
    // A close that comes late still closes: it is not taken back.
    return send(std::move(cmd), close_timeout, false);
}

int player_impl::play() {
    if (settled_in(state_playing) || !thread_started_) return 0;
    command cmd;
    cmd.code = cmd_play;
    post(std::move(cmd));
    std::this_thread::yield();
    return 1;
}

int player_impl::stop() {
    if (settled_in(state_stopped)) return 1;
    command cmd;
    cmd.code = cmd_stop;
    return send(std::move(cmd), stop_timeout, true);
}

int player_impl::pause() {
    if (settled_in(state_paused)) return 1;
    command cmd;
    cmd.code = cmd_pause;
    return send(std::move(cmd), pause_timeout, true);
}

int player_impl::seek(double seconds) {
    command cmd;
    cmd.code = cmd_seek;
    cmd.seconds = seconds;
    return send(std::move(cmd), seek_timeout, true);
}

int player_impl::is_end_of_stream() { return end_of_stream_ ? 1 : 0; }

int player_impl::get_state() { return state_; }

double player_impl::get_position() {
    // The play thread writes seldom and sleeps between its writes; meanwhile
    // the output's clock says how far the sound has got. Should the play
    // thread hold the pipeline now, its own figure is at most a moment old.
    if (state_ == state_playing && !end_of_stream_) {
        std::unique_lock<std::mutex> hold(pipeline_lock_, std::try_to_lock);
        if (hold.owns_lock() && header_ && output_ && !buffering_) return header_->pts - output_->get_delay();
    }
    return position_;
}

int player_impl::get_error() { return error_; }

int player_impl::get_buffer_fill() {
    const int fill = buffer_fill_;
    return fill < 0 ? 100 : fill;
}

double player_impl::get_played_seconds() { return played_seconds_; }

int player_impl::get_length() {
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    if (!parser_) return -1;
    return whole_seconds(parser_->get_length());
}

int player_impl::get_volume() {
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    if (!output_) return 0;
    return static_cast<int>((volume_left_ + volume_right_) / 2);
}

int player_impl::set_volume(int volume) {
    const int v = std::clamp<int>(static_cast<int16_t>(volume), 0, 100);
    volume_left_ = static_cast<float>(v);
    volume_right_ = static_cast<float>(v);
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    if (output_) {
        float pair[2] = {volume_left_, volume_right_};
        output_->control(aout_ctrl_set_volume, pair);
    }
    return 1;
}

int player_impl::enable_eq(int on) {
    const bool want = on != 0;
    if (eq_on_ == want) return 0;
    eq_on_ = want;
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    if (header_) {
        filter_chain& chain = filter_chain::instance();
        if (want) {
            if (!chain.find("equalizer")) chain.add("equalizer");
        } else {
            chain.remove(chain.find("equalizer"));
        }
    }
    return 1;
}

int player_impl::get_eq_band(int band) {
    if (!eq_on_) return 0;
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    filter* eq = filter_chain::instance().find("equalizer");
    if (!eq) return 0;
    eq_band_value value{static_cast<int16_t>(band), 0.0f};
    eq_band_arg arg{0, &value};
    eq->control(filter_ctrl_eq_get_band, &arg);
    return static_cast<int16_t>(static_cast<int>(value.gain));
}

int player_impl::set_eq_band(int band, int db) {
    if (!eq_on_) return 0;
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    filter* eq = filter_chain::instance().find("equalizer");
    if (!eq) return 0;
    eq_band_value value{static_cast<int16_t>(band), static_cast<float>(static_cast<int16_t>(db))};
    eq_band_arg arg{0, &value};
    eq->control(filter_ctrl_eq_set_band, &arg);
    if (header_ && header_->channels > 1) {
        eq_band_value right{static_cast<int16_t>(band), static_cast<float>(static_cast<int16_t>(db))};
        eq_band_arg right_arg{1, &right};
        eq->control(filter_ctrl_eq_set_band, &right_arg);
    }
    return 1;
}

const char* player_impl::get_tag(const char* name) {
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    if (!parser_ || !name) return nullptr;
    return parser_->get_tag(name);
}

int player_impl::set_tag(const char* name, const char* value) {
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    if (!parser_) return 0;
    return parser_->set_tag(name, value);
}

const media_info* player_impl::get_media_info() {
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    if (!header_) return nullptr;
    const wave_format& wf = header_->wf;
    info_.bits_per_sample = wf.bits_per_sample;
    info_.avg_bytes_per_sec = static_cast<int32_t>(wf.avg_bytes_per_sec);
    info_.channels = wf.channels;
    info_.sample_rate = static_cast<int32_t>(wf.samples_per_sec);
    switch (wf.format_tag) {
    case 0x50: info_.format_code = 0; break;
    case 0x55: info_.format_code = 1; break;
    case 0x160: info_.format_code = 2; break;
    case 0x161: info_.format_code = 3; break;
    default: break;  // reset to 0 at each open
    }
    info_.vbr = header_->vbr ? 1 : 0;
    info_.length = parser_ ? whole_seconds(parser_->get_length()) : -1;
    return &info_;
}

int player_impl::enable_spectrum(int on) {
    const bool want = on != 0;
    std::lock_guard<std::mutex> hold(pipeline_lock_);
    platform::CritScope spectrum(&spectrum_lock_);
    if (spectrum_on_ == want) return 0;
    spectrum_on_ = want;
    if (want && capture_ && header_) capture_->set_clock(header_->pts);
    return 1;
}

int player_impl::get_spectrum(spectrum_frame* frame, double seconds) {
    platform::CritScope spectrum(&spectrum_lock_);
    if (!spectrum_on_ || !capture_ || !frame) return 0;
    return capture_->frame(frame, seconds);
}

void player_impl::enum_outputs(int kind, void (*fn)(const char* name, void* context), void* context) {
    if (kind != enum_kind_outputs || !fn) return;
    engine::enum_outputs([&](const char* name) { fn(name, context); });
}

// --- play thread ------------------------------------------------------------

void player_impl::notify(void (player_callback::*what)()) {
    if (player_callback* cb = callback_.load()) (cb->*what)();
}

void player_impl::answer(command& cmd, int result) {
    if (!cmd.done) return;
    cmd.done->result = result;
    cmd.done->done.Set();
    cmd.done.reset();
}

void player_impl::settle(command& cmd) {
    if (cmd.settled) return;
    cmd.settled = true;
    std::lock_guard<std::mutex> hold(queue_lock_);
    --unfinished_;
}

bool player_impl::take(command* cmd) {
    std::lock_guard<std::mutex> hold(queue_lock_);
    if (queue_.empty()) return false;
    *cmd = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

bool player_impl::command_queued() {
    std::lock_guard<std::mutex> hold(queue_lock_);
    return !queue_.empty();
}

bool player_impl::open_superseded() {
    std::lock_guard<std::mutex> hold(queue_lock_);
    return std::any_of(queue_.begin(), queue_.end(), [](const command& c) {
        return c.code == cmd_close || c.code == cmd_quit || c.code == cmd_open;
    });
}

void player_impl::wait_for_command(uint32_t ms) {
    // Whatever woke us, the loop looks at the queue next.
    command_event_.Wait(ms);
}

void player_impl::run() {
    wait_timeout_ = platform::INFINITE;
    end_of_stream_ = false;
    position_ = 0.0;
    last_write_ = 0;
    buffering_ = false;
    queue_ended_ = false;
    for (;;) {
        command cmd;
        if (take(&cmd)) {
            const int code = cmd.code >= 0 && cmd.code < command_count ? cmd.code : cmd_nop;
            (this->*command_table[code])(cmd);
            answer(cmd, 0);  // a handler that gave no answer refused the command
            settle(cmd);
            if (code == cmd_quit) return;
            continue;
        }
        if (command_event_.Wait(wait_timeout_) == platform::WAIT_OBJECT_0) continue;
        if (end_of_stream_) {
            drain_and_stop();
            continue;
        }
        play_step();
    }
}

void player_impl::drain_and_stop() {
    {
        // A track that played nothing, or whose stream could not go where it
        // was sent, did not end: it failed.
        int stage = error_none;
        {
            std::lock_guard<std::mutex> hold(pipeline_lock_);
            const bool seek_failed = stream_ && stream_->seek_failed();
            if (seek_failed || played_seconds_ <= 0.0) {
                stage = seek_failed ? error_stream : error_decoder;
                close_pipeline();
            }
        }
        if (stage != error_none) {
            fail_playing(stage);
            return;
        }
    }
    // Only this thread changes output_, so it may read it without the lock;
    // the lock is taken for each call into the device.
    if (output_) {
        const uint32_t start = platform::GetTickCount();
        uint32_t limit_ms = 0;
        for (;;) {
            float delay = 0;
            {
                std::lock_guard<std::mutex> hold(pipeline_lock_);
                delay = output_->get_delay();
                // The position goes on while the last of the sound plays out.
                if (header_) position_ = header_->pts - delay;
            }
            print_position();
            if (output_->lost()) {
                give_up_lost_output();
                return;
            }
            if (delay < drain_delay || command_queued()) break;
            // However much the output holds, a device that stopped playing
            // does not keep the end waiting for ever.
            if (limit_ms == 0) limit_ms = static_cast<uint32_t>(delay * 1000) + drain_slack_ms;
            if (platform::TickDiff(platform::GetTickCount(), start) >= limit_ms) break;
            platform::Sleep(drain_step_ms);
        }
    }
    // A command that came during the drain runs first; the end is handled
    // again once the loop times out.
    if (command_queued()) return;
    command none;
    none.settled = true;  // it never was queued
    on_stop(none);
}

void player_impl::fail_playing(int stage) {
    // The caller closed the pipeline; receivers may call back in.
    platform::DebugPrint("%s", stage == error_stream ? "stream failed while playing!\n"
                                                     : "nothing could be decoded!\n");
    wait_timeout_ = platform::INFINITE;
    end_of_stream_ = false;
    error_ = stage;
    state_ = state_closed;
    notify(&player_callback::on_open_failed);
}

void player_impl::play_step() {
    bool notify_buffering = false;
    bool notify_playing = false;
    bool output_full = false;
    bool output_lost = false;
    uint32_t refill_ms = refill_min_ms;
    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        output_lost = output_ && output_->lost();
        if (output_lost) {
            // Nothing to do below: the device takes no more.
        } else if (stream_) {
            const int fill = stream_->cache_fill_percent();
            buffer_fill_ = fill;
            if (!buffering_ && fill >= 0 && fill <= buffering_low) {
                if (output_) output_->pause();
                buffering_ = true;
            }
            if (buffering_) {
                notify_buffering = true;
                if (fill > buffering_high || fill < 0) {
                    notify_playing = true;
                    buffering_ = false;
                    if (output_) output_->resume();
                }
            }
        }
        if (!output_lost && !notify_buffering && header_ && decoder_ && output_) {
            audio_header* sh = header_;
            demux_stream* ds = sh->ds ? sh->ds : context_->audio.get();
            const int space = output_->get_space();
            while (sh->out_len < space && !queue_ended_) {
                const int room = sh->out_size - sh->out_len;
                if (room <= 0) break;
                const int got = decoder_->decode(sh->out_buffer.data() + sh->out_len, space - sh->out_len, room);
                if (got > 0) {
                    sh->out_len += got;
                    continue;
                }
                // The queue's end is not the decoder's: a codec may still hold
                // a block or buffered input. It is done once it gives nothing
                // more into an empty buffer, where no lack of room excuses it.
                if (ds->eof && sh->out_len == 0) queue_ended_ = true;
                break;
            }
            int bytes = sh->out_len;
            if (bytes >= space) {
                bytes = space;
                output_full = true;
            }
            if (bytes > 0) {
                const int took = output_->play(sh->out_buffer.data(), bytes, 0);
                if (took > 0) {
                    last_write_ = took;
                    if (sh->out_bytes_per_sec > 0)
                        played_seconds_ = played_seconds_ + static_cast<double>(took) / sh->out_bytes_per_sec;
                    {
                        platform::CritScope spectrum(&spectrum_lock_);
                        if (spectrum_on_ && capture_) capture_->feed(sh->out_buffer.data(), took);
                    }
                    std::memmove(sh->out_buffer.data(), sh->out_buffer.data() + took,
                                 static_cast<size_t>(sh->out_len - took));
                    sh->out_len -= took;
                    if (sh->out_bytes_per_sec > 0) sh->pts += static_cast<double>(took) / sh->out_bytes_per_sec;
                }
            }
            const float delay = output_->get_delay();
            position_ = sh->pts - delay;
            refill_ms = refill_wait_ms(delay);
            print_position();
            // The end counts once the decoded tail has reached the output too.
            if (queue_ended_ && sh->out_len == 0) end_of_stream_ = true;
        }
    }
    if (output_lost) {
        give_up_lost_output();
        return;
    }
    if (notify_buffering) {
        notify(&player_callback::on_buffering);
        wait_for_command(50);
        if (notify_playing) notify(&player_callback::on_playing);
        return;
    }
    if (output_full) wait_for_command(refill_ms);
}

void player_impl::give_up_lost_output() {
    platform::DebugPrint("output device lost!\n");
    wait_timeout_ = platform::INFINITE;
    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        close_pipeline();
    }
    // The file is closed and the failure told the way a failed open tells
    // it: the stage says the device, and the receiver shows its text.
    error_ = error_output;
    state_ = state_closed;
    notify(&player_callback::on_open_failed);
}

void player_impl::print_position() {
    // The running line is rewritten in place, and only when its text changes.
    if (!platform::DebugOutputIsTerminal()) return;
    char line[32];
    std::snprintf(line, sizeof line, "time_pos : %03.1f", position_.load());
    if (position_line_ == line) return;
    position_line_ = line;
    platform::DebugPrint("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b%s", line);
}

void player_impl::close_pipeline() {
    // Caller holds pipeline_lock_.
    if (output_) output_->uninit(true);
    if (decoder_) decoder_->uninit();
    if (parser_) parser_->close();
    context_.reset();
    if (stream_) stream_->close();
    output_ = nullptr;
    decoder_ = nullptr;
    parser_ = nullptr;
    stream_ = nullptr;
    header_ = nullptr;
    filter_chain::instance().clear();
    {
        platform::CritScope spectrum(&spectrum_lock_);
        capture_.reset();
    }
    buffering_ = false;
    queue_ended_ = false;
}

void player_impl::on_idle(command&) { wait_timeout_ = platform::INFINITE; }

void player_impl::on_nop(command&) {}

void player_impl::on_play(command& cmd) {
    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        // Nothing to play: no state change and no notification.
        if (!output_) return;
        // A paused output that is full has no room for the write that would
        // start it again, so leaving the pause starts it here. One paused for
        // the network starts when the cache has filled.
        if (state_ == state_paused && !buffering_) output_->resume();
    }
    state_ = state_playing;
    end_of_stream_ = false;
    queue_ended_ = false;
    wait_timeout_ = 0;
    settle(cmd);
    answer(cmd, 1);
    notify(&player_callback::on_playing);
}

void player_impl::on_stop(command& cmd) {
    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        if (!output_ || !parser_) return;  // answered 0 at once
        wait_timeout_ = platform::INFINITE;
        output_->reset();
        parser_->seek(0.0f, 0.0f, seek_absolute);
        if (header_) header_->out_len = 0;
        platform::CritScope spectrum(&spectrum_lock_);
        if (spectrum_on_ && capture_) capture_->set_clock(0.0);
    }
    state_ = state_stopped;
    settle(cmd);
    answer(cmd, 1);
    notify(&player_callback::on_stopped);
}

void player_impl::on_pause(command& cmd) {
    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        if (!output_) return;
        wait_timeout_ = platform::INFINITE;
        output_->pause();
    }
    state_ = state_paused;
    settle(cmd);
    answer(cmd, 1);
    notify(&player_callback::on_paused);
}

void player_impl::on_close(command& cmd) {
    wait_timeout_ = platform::INFINITE;
    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        close_pipeline();
    }
    state_ = state_closed;
    settle(cmd);
    notify(&player_callback::on_closed);
    answer(cmd, 1);
}

void player_impl::on_quit(command&) {
    {
        // Nothing may outlive the thread that drives it.
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        close_pipeline();
    }
    notify(&player_callback::on_thread_exit);
}

void player_impl::on_seek(command& cmd) {
    int result = 0;
    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        if (!output_ || !parser_) return;
        output_->reset();
        result = parser_->seek(static_cast<float>(cmd.seconds), 0.0f, seek_absolute);
        if (header_) header_->out_len = 0;
        {
            platform::CritScope spectrum(&spectrum_lock_);
            if (spectrum_on_ && capture_) capture_->set_clock(cmd.seconds);
        }
        position_ = cmd.seconds;
        end_of_stream_ = false;
        queue_ended_ = false;
    }
    answer(cmd, result);
}

void player_impl::on_open(command& cmd) {
    wait_timeout_ = platform::INFINITE;
    {
        // Whatever was open goes first: the shared components serve one file.
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        close_pipeline();
        info_ = media_info{};
    }
    // error_ keeps the stage of the last failed open: a good open leaves it.
    end_of_stream_ = false;
    position_ = 0.0;
    played_seconds_ = 0.0;
    const cancel_token token([this] { return open_superseded(); });
    const char* url = cmd.url.c_str();

    stream* st = nullptr;
    std::unique_ptr<demux_context> ctx;
    demuxer* parser = nullptr;
    audio_header* sh = nullptr;
    audio_decoder* decoder = nullptr;
    audio_out* output = nullptr;

    auto fail = [&](int stage, const char* line) {
        platform::DebugPrint("%s", line);
        error_ = stage;
        if (output) output->uninit(true);
        if (decoder) decoder->uninit();
        if (parser) parser->close();
        ctx.reset();
        if (st) st->close();
        filter_chain::instance().clear();
        // A superseding command runs next and tells its own story.
        if (!open_superseded()) notify(&player_callback::on_open_failed);
    };

    st = choose_stream(url, token);
    int type = 0;
    if (!st || st->open(url, &type, 0, token) != 1) {
        if (st) st->close();
        st = nullptr;
        fail(error_stream, "open stream failed!\n");
        return;
    }
    ctx = std::make_unique<demux_context>(st, url);
    parser = choose_parser(ctx.get(), token);
    if (!parser) {
        // A stream that could not go where a parser sent it is the culprit.
        if (st->seek_failed()) fail(error_stream, "open stream failed!\n");
        else fail(error_parser, "open demuxer failed!\n");
        return;
    }
    sh = ctx->audio->sh;
    decoder = sh ? choose_decoder(sh, token) : nullptr;
    if (!decoder) {
        fail(error_decoder, "open decoder failed!\n");
        return;
    }
    output = choose_output(sh->sample_rate, sh->channels, sample_format_s16le, 0, cmd.device.c_str(), token);
    if (!output) {
        fail(error_output, "init output device failed!\n");
        return;
    }
    float pair[2] = {volume_left_, volume_right_};
    output->control(aout_ctrl_set_volume, pair);
    filter_chain& chain = filter_chain::instance();
    const output_format& of = output->format();
    chain.init(sh, sh->sample_rate, sh->channels, sh->sample_format, of.sample_rate, of.channels, of.sample_format,
               of.burst_size * 4, of.buffer_size);

    {
        std::lock_guard<std::mutex> hold(pipeline_lock_);
        if (eq_on_) chain.add("equalizer");
        stream_ = st;
        context_ = std::move(ctx);
        parser_ = parser;
        header_ = sh;
        decoder_ = decoder;
        output_ = output;
        buffer_fill_ = st->cache_fill_percent();
    }
    state_ = state_opened;
    settle(cmd);
    // A close, quit or newer open that came meanwhile runs next and reports
    // for itself; this file counts as never opened.
    if (open_superseded()) return;
    {
        auto capture = std::make_unique<spectrum_capture>();
        capture->configure(sh->channels, sh->sample_rate, sh->bytes_per_sample * 8);
        capture->set_clock(sh->pts);
        platform::CritScope spectrum(&spectrum_lock_);
        capture_ = std::move(capture);
    }
    notify(&player_callback::on_opened);
}

}  // namespace engine
