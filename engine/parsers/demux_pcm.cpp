/*
 * Serves uncompressed sample data straight from the stream, without decoding anything. The probe
 * settles the byte layout in wave_, either from constants for a CD track or from the RIFF header,
 * and open copies it into a new audio header and publishes the sample range as movi_start and
 * movi_end. From then on times and byte offsets convert into each other through the layout's bytes
 * per second. The stream's own position is the playing position, so fill_buffer reads wherever
 * seek has left it.
 */
#include "engine/parsers/demux_pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/registry.h"
#include "engine/stream.h"

namespace engine {

namespace {
constexpr uint16_t format_pcm = 1;

riff_wave cd_layout(const stream* s) {
    riff_wave cd;
    cd.channels = demux_pcm::channels;
    cd.sample_rate = demux_pcm::sample_rate;
    cd.bits_per_sample = 8 * demux_pcm::bytes_per_sample;
    cd.block_align = demux_pcm::frame_bytes;
    cd.data_start = s->start_position();
    cd.data_end = s->end_position();
    return cd;
}
}  // namespace

// ctx_ is set just before success, so after a refused first probe open finds it null and returns
// null itself.
int demux_pcm::probe(demux_context* ctx, const cancel_token&) {
    if (!ctx || !ctx->st) return 0;
    // Compares two characters, case included, so "cd" at the start of a url selects the fixed
    // layout before any byte is read.
    if (std::strncmp(ctx->url.c_str(), "cd", 2) == 0) {
        is_cd_ = true;
        wave_ = cd_layout(ctx->st);
    } else {
        is_cd_ = false;
        if (read_riff_wave(ctx->st, &wave_) != riff_wave_result::pcm) return 0;
    }
    ctx_ = ctx;
    return type();
}

demux_context* demux_pcm::open(const cancel_token&) {
    if (!ctx_) return nullptr;
    // Parsers probed before this one have read into the file: start over.
    if (ctx_->st->seek(wave_.data_start) != 1) return nullptr;
    audio_header* sh = ctx_->new_header(0);
    if (!sh) return nullptr;
    sh->format = format_pcm;
    sh->wf.format_tag = format_pcm;
    sh->wf.channels = wave_.channels;
    sh->wf.samples_per_sec = wave_.sample_rate;
    sh->wf.block_align = wave_.block_align;
    sh->wf.bits_per_sample = wave_.bits_per_sample;
    sh->wf.avg_bytes_per_sec = static_cast<uint32_t>(in_bytes_per_second());
    sh->channels = wave_.channels;
    sh->sample_rate = static_cast<int>(wave_.sample_rate);
    // What the decoder hands on: 16-bit samples whatever the file holds.
    sh->bytes_per_sample = 2;
    sh->in_bytes_per_sec = in_bytes_per_second();
    sh->out_bytes_per_sec = pcm_bytes_per_second(16, wave_.channels, wave_.sample_rate);
    sh->ds = ctx_->audio.get();
    ctx_->audio->sh = sh;
    ctx_->audio->id = 0;
    ctx_->movi_start = wave_.data_start;
    ctx_->movi_end = wave_.data_end;
    return ctx_;
}

void demux_pcm::close() { ctx_ = nullptr; }

int demux_pcm::fill_buffer(demux_stream* ds) {
    if (!ctx_ || !ds) return 0;
    stream* s = ctx_->st;
    const int64_t at = s->tell();
    if (at >= ctx_->movi_end) return 0;
    // About one second, in whole frames, and nothing behind the samples (a
    // WAVE file may carry tags there).
    int want = in_bytes_per_second() - in_bytes_per_second() % wave_.block_align;
    // Near the end the packet shrinks to what is left: with 1000 bytes before movi_end, want
    // becomes 1000.
    want = static_cast<int>(std::min<int64_t>(want, ctx_->movi_end - at));
    auto packet = std::make_unique<demux_packet>(want);
    const int got = s->read(packet->data.data(), want);
    if (got <= 0) return 0;
    packet->len = got;
    // Time follows from the offset before the read: at 176400 bytes per second, a packet 352800
    // bytes behind movi_start gets 2.0.
    packet->pts = static_cast<double>(at - ctx_->movi_start) / in_bytes_per_second();
    packet->pos = at;
    ds->add(std::move(packet));
    return 1;
}

int demux_pcm::seek(float seconds, float delay, int flags) {
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    if (seconds < 0) seconds = 0;
    stream* s = ctx_->st;
    const int64_t base = (flags & seek_absolute) ? ctx_->movi_start : s->tell();
    // With seek_fraction, seconds is a share of the sample range: 0.5 of 10,000,000 bytes moves
    // 5,000,000 bytes.
    const double unit = (flags & seek_fraction) ? static_cast<double>(ctx_->movi_end - ctx_->movi_start)
                                                : static_cast<double>(in_bytes_per_second());
    int64_t target = base + static_cast<int64_t>(std::floor(static_cast<double>(seconds) * unit));
    if (!is_cd_) target = std::min(target, ctx_->movi_end);
    // Rounds down to a whole frame, counted from movi_start: with a block_align of 4, offset 10
    // becomes 8. Reading from inside a frame would mix up the channels and the bytes of a sample.
    target -= (target - ctx_->movi_start) % wave_.block_align;
    // Computed after the rounding, so the reported time matches the byte that is read next.
    const double pts = static_cast<double>(target - ctx_->movi_start) / in_bytes_per_second();
    ctx_->audio->pts = pts;
    if (audio_header* sh = ctx_->audio->sh) sh->pts = pts;
    return s->seek(target) == 1 ? 1 : 0;
}

int demux_pcm::control(int cmd, void* result) {
    (void)cmd;
    (void)result;
    return 0;
}

double demux_pcm::get_length() {
    if (!ctx_) return 0;
    const int64_t bytes = ctx_->movi_end - ctx_->movi_start;
    // A CD track counts whole seconds.
    if (is_cd_) return static_cast<double>(bytes / bytes_per_second);
    return static_cast<double>(bytes) / in_bytes_per_second();
}

ORVO_REGISTER_COMPONENT(demuxer, demux_pcm);

}  // namespace engine
