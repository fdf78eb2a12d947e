/*
 * Writes WAV fixtures and supplies the playback chain's parser, decoder, output, streams and
 * equalizer in forms a test can steer and inspect. Samples go from demux_testwav as packets into
 * the header's demux_stream, decoder_testpcm reads them from there through the filter chain, and
 * test_out appends what it accepts to the shared output_log. Tests steer the output through the
 * speed and capacity in that log and the streams through settings(); both objects live as long as
 * the process, so values set by one test remain for the next. The log's mutex is not recursive, so
 * code holding it must not call a helper that locks it again.
 */
#include "tests/engine/test_components.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/audio_decoder.h"
#include "engine/audio_out.h"
#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"
#include "engine/streams/stream_file.h"
#include "tests/support/test_support.h"

namespace engine_test {

namespace {

// Low byte first, as WAV stores its numbers: 0x1234 becomes 34 12.
void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v & 0xFFFF));
    put16(s, static_cast<uint16_t>(v >> 16));
}

}  // namespace

// Each channel carries the same 440 Hz tone plus its own index, so swapped or dropped channels
// show up in a comparison. A frame count that is not whole is cut: 0.5 seconds at 8000 Hz in
// stereo gives 4000 frames and 16000 data bytes.
void write_wav(const std::string& path, int rate, int channels, double seconds, int format_tag) {
    const auto frames = static_cast<uint32_t>(rate * seconds);
    std::string data;
    data.reserve(frames * static_cast<uint32_t>(channels) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; ++c) put16(data, static_cast<uint16_t>(v + c));
    }
    std::string file = "RIFF";
    // The RIFF size leaves out its own eight bytes, so it is the 44-byte header less 8, plus the
    // samples: 16036 for 16000 data bytes.
    put32(file, static_cast<uint32_t>(36 + data.size()));
    file += "WAVEfmt ";
    put32(file, 16);
    put16(file, static_cast<uint16_t>(format_tag));
    put16(file, static_cast<uint16_t>(channels));
    put32(file, static_cast<uint32_t>(rate));
    put32(file, static_cast<uint32_t>(rate * channels * 2));
    put16(file, static_cast<uint16_t>(channels * 2));
    put16(file, 16);
    file += "data";
    put32(file, static_cast<uint32_t>(data.size()));
    file += data;
    orvo_test::WriteFileBytes(path, file);
}

// The header from write_wav is 44 bytes long with no further chunks, so the rest is samples. A
// file shorter than that makes substr throw.
std::string wav_data(const std::string& path) { return orvo_test::ReadFileBytes(path).substr(44); }

// Speed and capacity stay as they were; only what was recorded is dropped. A volume of -1 means
// none has been set since.
void output_log::clear() {
    std::lock_guard<std::mutex> hold(lock);
    taken.clear();
    calls.clear();
    volume[0] = volume[1] = -1;
}

// Compares whole strings, so "uninit" does not count "uninit_drain".
int output_log::count(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock);
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Built on first use, so components and tests reach the same log whatever the order of static
// initialisation.
output_log& out_log() {
    static output_log log;
    return log;
}

// Copies under the lock, since playback may still be appending. An odd last byte is left out: 5
// bytes give 2 samples.
std::vector<int16_t> taken_pcm() {
    std::lock_guard<std::mutex> hold(out_log().lock);
    const std::string& taken = out_log().taken;
    std::vector<int16_t> pcm(taken.size() / 2);
    std::memcpy(pcm.data(), taken.data(), pcm.size() * 2);
    return pcm;
}

void fast_test_output() {
    // clear() takes the lock itself, so it has to run before the lock is held here.
    out_log().clear();
    std::lock_guard<std::mutex> hold(out_log().lock);
    out_log().speed = 64.0;
    out_log().capacity = 16384;
}

test_settings& settings() {
    static test_settings s;
    return s;
}

// --- callback ---------------------------------------------------------------

named_pipe::named_pipe(const std::string& dir, const std::string& name) : path(dir + "/" + name) {
    ::unlink(path.c_str());
    ::mkfifo(path.c_str(), 0600);
}

// The pipe is released before its name goes, because release() opens it by path.
named_pipe::~named_pipe() {
    release();
    ::unlink(path.c_str());
}

void named_pipe::release() {
    // Opening the writing end succeeds only while a reader waits; closing it
    // gives that reader the end of the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // With no reader the non-blocking open fails at once, and the call has no effect.
    if (fd >= 0) ::close(fd);
}

}  // namespace engine_test

namespace engine {

using engine_test::out_log;
using engine_test::settings;

// --- parser -----------------------------------------------------------------

struct wav_private : demux_private {
    // start and end are byte positions in the stream, with end just past the last sample; times
    // are the distance from start divided by bytes_per_sec.
    int64_t start = 0;
    int64_t end = 0;
    int bytes_per_sec = 0;
};

// A successful probe does the whole of the opening: it fills the context, leaves the stream at the
// first sample and remembers the context for open(). The other methods work on that context, so
// they need a successful probe first and must not run after close().
class demux_testwav : public demuxer {
public:
    demux_testwav() : demuxer(17) {}

    // Walks the chunks until "data" and returns 0 for whatever does not fit. The format chunk has
    // to come before the data, since channels and rate are still 0 otherwise.
    int probe(demux_context* ctx, const cancel_token&) override {
        stream* s = ctx->st;
        if (!s || s->seek(0) != 1) return 0;
        char riff[12];
        if (s->read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
            return 0;
        int tag = 0, channels = 0, rate = 0, bits = 0;
        // The limit of 16 chunks bounds the walk on a file that has no data chunk near its start.
        for (int chunks = 0; chunks < 16; ++chunks) {
            char id[4];
            if (s->read(id, 4) != 4) return 0;
            const uint32_t size = s->read_le32();
            if (s->eof()) return 0;
            if (std::memcmp(id, "fmt ", 4) == 0) {
                uint8_t fmt[16];
                if (size < 16 || s->read(fmt, 16) != 16) return 0;
                tag = fmt[0] | fmt[1] << 8;
                channels = fmt[2] | fmt[3] << 8;
                rate = fmt[4] | fmt[5] << 8 | fmt[6] << 16 | fmt[7] << 24;
                bits = fmt[14] | fmt[15] << 8;
                // Steps over an extended format's extra bytes: a size of 18 leaves 2 to skip.
                s->skip(size - 16);
            } else if (std::memcmp(id, "data", 4) == 0) {
                if (!channels || !rate) return 0;
                auto priv = std::make_unique<wav_private>();
                priv->start = s->tell();
                // The header may promise more than the file holds. With samples from 44, a size of
                // 16000 and a stream that ends at 8044, end is 8044.
                priv->end = std::min<int64_t>(priv->start + size, s->end_position());
                priv->bytes_per_sec = rate * channels * 2;
                audio_header* sh = ctx->new_header(0);
                if (!sh) return 0;
                sh->format = static_cast<uint32_t>(tag);
                // Tag 1 gets the codec id that decoder_testpcm accepts. Another tag still parses,
                // but gets an id that this decoder declines.
                sh->codec_id = tag == 1 ? engine_test_pcm_codec : engine_test_other_codec;
                sh->sample_rate = rate;
                sh->channels = channels;
                sh->out_bytes_per_sec = sh->in_bytes_per_sec = priv->bytes_per_sec;
                sh->wf.format_tag = static_cast<uint16_t>(tag);
                sh->wf.channels = static_cast<uint16_t>(channels);
                sh->wf.samples_per_sec = static_cast<uint32_t>(rate);
                sh->wf.avg_bytes_per_sec = static_cast<uint32_t>(priv->bytes_per_sec);
                sh->wf.block_align = static_cast<uint16_t>(channels * 2);
                sh->wf.bits_per_sample = static_cast<uint16_t>(bits);
                // Header and audio stream point at each other: the decoder reads packets through
                // sh->ds, and seek() finds the header through the stream.
                sh->ds = ctx->audio.get();
                ctx->audio->sh = sh;
                ctx->audio->id = 0;
                ctx->movi_start = priv->start;
                ctx->movi_end = priv->end;
                ctx->set_tag("Title", "test tone");
                // Ownership moves to the context here, so priv must not be used below this line.
                ctx->priv = std::move(priv);
                ctx_ = ctx;
                return type();
            } else {
                // Chunks are padded to an even length: one of 5 bytes takes up 6.
                s->skip(size + (size & 1));
            }
        }
        return 0;
    }

    // Null until a probe has succeeded, and again after close().
    demux_context* open(const cancel_token&) override { return ctx_; }
    void close() override { ctx_ = nullptr; }

    // Adds one packet of at most 4096 bytes and returns 1, or returns 0 at the end. The time comes
    // from the position before the read: in 44100 Hz stereo the second packet, 4096 bytes in, is
    // stamped 4096 / 176400, about 0.023 seconds.
    int fill_buffer(demux_stream* ds) override {
        auto* priv = static_cast<wav_private*>(ctx_->priv.get());
        stream* s = ctx_->st;
        const int64_t pos = s->tell();
        // Stops at the end of the samples, so chunks that follow them are not played.
        if (pos >= priv->end) return 0;
        const int n = static_cast<int>(std::min<int64_t>(4096, priv->end - pos));
        auto packet = std::make_unique<demux_packet>(n);
        const int got = s->read(packet->data.data(), n);
        if (got <= 0) return 0;
        // A short read shortens the packet to what arrived.
        packet->len = got;
        packet->pts = static_cast<double>(pos - priv->start) / priv->bytes_per_sec;
        packet->pos = pos;
        ds->add(std::move(packet));
        return 1;
    }

    // Takes seconds as counted from the first sample and keeps the target between start and end,
    // so a negative time goes to the start and a late one to the end.
    int seek(float seconds, float delay, int flags) override {
        if (!demuxer::seek(seconds, delay, flags)) return 0;
        auto* priv = static_cast<wav_private*>(ctx_->priv.get());
        const int frame = ctx_->audio->sh->channels * 2;
        int64_t target = static_cast<int64_t>(std::max(0.0f, seconds) * priv->bytes_per_sec);
        // Landing inside a frame would shift bytes between samples and channels. At 11025 Hz
        // stereo, 1.25 seconds is byte 55125, which is cut to 55124.
        target -= target % frame;
        target = std::min(priv->start + target, priv->end);
        ctx_->st->seek(target);
        // The time is that of the byte reached, not the one asked for, so the clock agrees with
        // the samples that follow.
        ctx_->audio->sh->pts = static_cast<double>(target - priv->start) / priv->bytes_per_sec;
        return 1;
    }

    // Answers the length query alone, in seconds; result must point at a double. Other commands
    // get -1.
    int control(int cmd, void* result) override {
        if (cmd != demux_ctrl_get_length) return -1;
        auto* priv = static_cast<wav_private*>(ctx_->priv.get());
        *static_cast<double*>(result) = static_cast<double>(priv->end - priv->start) / priv->bytes_per_sec;
        return 1;
    }

    static constexpr int engine_test_pcm_codec = 0x7E570;
    static constexpr int engine_test_other_codec = 0x7E571;
};
ORVO_REGISTER_COMPONENT(demuxer, demux_testwav);

// --- decoder ----------------------------------------------------------------

class decoder_testpcm : public audio_decoder {
public:
    decoder_testpcm() : audio_decoder(99) {}
    // Returning 0 declines the stream and leaves sh_ alone. out_size is set here because init()
    // sizes the output buffer from it.
    int preinit(audio_header* sh) override {
        if (sh->codec_id != demux_testwav::engine_test_pcm_codec) return 0;
        sh_ = sh;
        sh->in_size = 0;
        sh->out_size = 65536;
        return 1;
    }
    int init(const cancel_token&) override {
        sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
        sh_->out_len = 0;
        return 1;
    }
    // A null sh_ makes this harmless after a declined preinit() or a second call.
    void uninit() override {
        if (!sh_) return;
        sh_->out_buffer.clear();
        sh_->out_len = 0;
        sh_ = nullptr;
    }
    int decode(uint8_t* buf, int min, int max) override {
        // Asks for at least 2048 bytes where max allows, then drops an odd byte to keep samples
        // whole: min 100 with max 65536 reads 2048, min 5001 reads 5000.
        const int want = std::min(max, std::max(min, 2048));
        const int got = sh_->ds->read(buf, want - want % 2);
        if (got <= 0) return 0;
        audio_data data{buf, got, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
        // Without a filter chain the samples stay as read. The length returned is that of the
        // chain's result, and a null result counts as 0.
        audio_data* out = sh_->chain ? sh_->chain->process(&data) : &data;
        return out ? out->len : 0;
    }
};
ORVO_REGISTER_COMPONENT(audio_decoder, decoder_testpcm);

// --- output -----------------------------------------------------------------

class test_out : public audio_out {
public:
    test_out() : audio_out("test_out") {}

    // For both volume commands arg must point at two floats, left then right by index 0 and 1 of
    // the log.
    int control(int cmd, void* arg) override {
        std::lock_guard<std::mutex> hold(out_log().lock);
        auto* pair = static_cast<float*>(arg);
        if (cmd == aout_ctrl_set_volume) {
            out_log().volume[0] = pair[0];
            out_log().volume[1] = pair[1];
            return 1;
        }
        if (cmd == aout_ctrl_get_volume) {
            pair[0] = out_log().volume[0];
            pair[1] = out_log().volume[1];
            return 1;
        }
        return aout_ctrl_unknown;
    }
    // Accepts what it is given. Restarting last_ keeps the time before this call from being played
    // off the new queue.
    int init(int rate, int channels, int format, int flags, const cancel_token&) override {
        (void)flags;
        format_ = {rate, channels, format, rate * channels * 2, 0, 0};
        queued_ = 0;
        paused_ = false;
        last_ = clock::now();
        log("init");
        return 1;
    }
    // The log tells the two kinds of end apart, but neither waits: queued bytes are dropped even
    // for a drain.
    void uninit(bool immediate) override {
        log(immediate ? "uninit" : "uninit_drain");
        queued_ = 0;
    }
    // Drops what has not been played yet; the bytes stay in the log's taken, which records
    // acceptance and not playback.
    void reset() override {
        advance();
        queued_ = 0;
        log("reset");
    }
    int get_space() override {
        advance();
        return capacity() - static_cast<int>(queued_);
    }
    // Never waits for room: it takes what fits and returns that count, so the caller has to offer
    // the rest again. With 16000 bytes queued of 16384, a write of 1000 takes 384.
    int play(const void* data, int len, int) override {
        advance();
        paused_ = false;  // a write starts a paused device again
        // Room can be negative when a test lowers the capacity under a filled queue; that counts
        // as none.
        const int take = std::max(0, std::min(len, capacity() - static_cast<int>(queued_)));
        queued_ += take;
        // Locked only now, because advance() and capacity() above take the same mutex.
        std::lock_guard<std::mutex> hold(out_log().lock);
        out_log().taken.append(static_cast<const char*>(data), static_cast<size_t>(take));
        return take;
    }
    // Seconds of audio still queued, at normal speed; the simulated speed is not divided out. A
    // format of 0 bytes per second gives 0.
    float get_delay() override {
        advance();
        return format_.bytes_per_sec ? static_cast<float>(queued_ / format_.bytes_per_sec) : 0.0f;
    }
    void pause() override {
        // Has to run before the flag changes, so that the time up to the pause still plays.
        advance();
        paused_ = true;
        log("pause");
    }
    void resume() override {
        // Runs while still paused, which moves last_ forward without playing; otherwise the next
        // call would play off the whole pause.
        advance();
        paused_ = false;
        log("resume");
    }

private:
    using clock = std::chrono::steady_clock;
    static int capacity() {
        std::lock_guard<std::mutex> hold(out_log().lock);
        return out_log().capacity;
    }
    static void log(const char* call) {
        std::lock_guard<std::mutex> hold(out_log().lock);
        out_log().calls.push_back(call);
    }
    // Plays queued bytes for the time that passed, at the simulated speed.
    void advance() {
        const auto now = clock::now();
        if (!paused_) {
            double speed;
            {
                std::lock_guard<std::mutex> hold(out_log().lock);
                speed = out_log().speed;
            }
            // At speed 64, one real millisecond of 44100 Hz stereo plays 0.001 * 64 * 176400,
            // about 11290 bytes. The queue stops at 0 when it runs dry.
            const double seconds = std::chrono::duration<double>(now - last_).count();
            queued_ = std::max(0.0, queued_ - seconds * speed * format_.bytes_per_sec);
        }
        last_ = now;
    }
    // Fractions of a byte are kept, so frequent short steps do not add up to a rounding error.
    double queued_ = 0;
    bool paused_ = false;
    clock::time_point last_ = clock::now();
};
// Tests of the real outputs leave the test output out.
#ifndef ENGINE_TEST_REAL_OUTPUTS_ONLY
ORVO_REGISTER_COMPONENT(audio_out, test_out);
#endif

// --- streams ----------------------------------------------------------------

namespace {
const char* const slow_protocols[] = {"slowtest", nullptr};
const char* const cache_protocols[] = {"cachetest", nullptr};

const char* strip_scheme(const char* url) {
    const char* p = std::strstr(url, "://");
    return p ? p + 3 : url;
}
}  // namespace

class stream_slowtest : public stream_file {
public:
    stream_slowtest() { protocols_ = slow_protocols; }
    // Sleeps in steps of 2 ms and checks the token at each, so a cancelled open returns 0 soon
    // instead of after the full delay.
    int open(const char* url, int* type_out, int flags, const cancel_token& token) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings().slow_open_ms.load());
        while (std::chrono::steady_clock::now() < until) {
            if (token.pending()) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return stream_file::open(strip_scheme(url), type_out, flags, token);
    }
};
ORVO_REGISTER_COMPONENT(stream, stream_slowtest);

// A file read like a network stream: through the cache, from a clone that
// delivers slowly.
class throttled_file : public stream_file {
public:
    int fill_buffer(uint8_t* buf, int size) override {
        // Read at each fill, so a test can change the speed while the stream is in use.
        const int delay = settings().clone_delay_us.load();
        if (delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay));
        return stream_file::fill_buffer(buf, size);
    }
};

class stream_cachetest : public stream_file {
public:
    stream_cachetest() { protocols_ = cache_protocols; }
    int open(const char* url, int* type_out, int flags, const cancel_token& token) override {
        // Kept because clone() opens the file a second time.
        path_ = strip_scheme(url);
        if (stream_file::open(path_.c_str(), type_out, flags, token) != 1) return 0;
        if (!enable_cache(token)) {
            close();
            return 0;
        }
        return 1;
    }
    // The copy opens the file for itself and starts at this stream's current position, so reads on
    // one do not move the other. Null means that the file could not be opened again.
    std::unique_ptr<stream> clone() override {
        auto copy = std::make_unique<throttled_file>();
        if (!copy->open(path_.c_str(), nullptr, 0, {})) return nullptr;
        copy->seek_long(position());
        return copy;
    }

private:
    std::string path_;
};
ORVO_REGISTER_COMPONENT(stream, stream_cachetest);

// --- equalizer stand-in -----------------------------------------------------

class filter_testeq : public filter {
public:
    filter_testeq() : filter("equalizer") {}
    int open() override {
        // Reopening starts flat again, whatever was set before.
        for (auto& ch : gains_) std::fill(std::begin(ch), std::end(ch), 0.0f);
        return 1;
    }
    void close() override {}
    int control(int cmd, void* arg) override {
        // Answered before arg is looked at, since only the band commands pass an eq_band_arg.
        if (cmd == filter_ctrl_set_format) return 1;
        auto* a = static_cast<eq_band_arg*>(arg);
        if (cmd == filter_ctrl_eq_set_band || cmd == filter_ctrl_eq_get_band) {
            if (a->channel < 0 || a->channel > 1 || a->value->band < -1 || a->value->band > 9) return 0;
            // Bands run from -1 to 9 and are stored one place up: band -1 in slot 0, band 9 in
            // slot 10. A gain of 20 is stored as 12, and a get hands back that clamped value.
            float& g = gains_[a->channel][a->value->band + 1];
            if (cmd == filter_ctrl_eq_set_band)
                g = std::clamp(a->value->gain, -12.0f, 12.0f);
            else
                a->value->gain = g;
            return 1;
        }
        return -1;
    }
    // Gains are stored but not applied; the samples pass through unchanged.
    audio_data* process(audio_data* data) override { return data; }

private:
    float gains_[2][11] = {};
};
ORVO_REGISTER_COMPONENT(filter, filter_testeq);

}  // namespace engine
