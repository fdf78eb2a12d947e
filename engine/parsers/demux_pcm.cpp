#include "engine/parsers/demux_pcm.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/registry.h"
#include "engine/stream.h"

namespace engine {

namespace {
constexpr uint16_t format_pcm = 1;
}

int demux_pcm::probe(demux_context* ctx, const cancel_token&) {
    if (!ctx || !ctx->st || std::strncmp(ctx->url.c_str(), "cd", 2) != 0) return 0;
    ctx_ = ctx;
    return type();
}

demux_context* demux_pcm::open(const cancel_token&) {
    if (!ctx_) return nullptr;
    // Parsers probed before this one have read into the track: start over.
    if (ctx_->st->seek(ctx_->st->start_position()) != 1) return nullptr;
    audio_header* sh = ctx_->new_header(0);
    if (!sh) return nullptr;
    sh->format = format_pcm;
    sh->wf.format_tag = format_pcm;
    sh->wf.channels = channels;
    sh->wf.samples_per_sec = sample_rate;
    sh->wf.block_align = frame_bytes;
    sh->wf.bits_per_sample = 8 * bytes_per_sample;
    sh->wf.avg_bytes_per_sec = bytes_per_second;
    sh->channels = channels;
    sh->sample_rate = sample_rate;
    sh->bytes_per_sample = bytes_per_sample;
    sh->in_bytes_per_sec = bytes_per_second;
    sh->out_bytes_per_sec = bytes_per_second;
    sh->ds = ctx_->audio.get();
    ctx_->audio->sh = sh;
    ctx_->audio->id = 0;
    ctx_->movi_start = ctx_->st->start_position();
    ctx_->movi_end = ctx_->st->end_position();
    return ctx_;
}

void demux_pcm::close() { ctx_ = nullptr; }

int demux_pcm::fill_buffer(demux_stream* ds) {
    if (!ctx_ || !ds) return 0;
    stream* s = ctx_->st;
    const int64_t at = s->tell();
    if (at >= ctx_->movi_end) return 0;
    auto packet = std::make_unique<demux_packet>(bytes_per_second);
    const int got = s->read(packet->data.data(), bytes_per_second);
    if (got <= 0) return 0;
    packet->len = got;
    packet->pts = static_cast<double>(at - ctx_->movi_start) / bytes_per_second;
    packet->pos = at;
    ds->add(std::move(packet));
    return 1;
}

int demux_pcm::seek(float seconds, float delay, int flags) {
    if (!demuxer::seek(seconds, delay, flags)) return 0;
    if (seconds < 0) seconds = 0;
    stream* s = ctx_->st;
    const int64_t base = (flags & seek_absolute) ? ctx_->movi_start : s->tell();
    const double unit = (flags & seek_fraction) ? static_cast<double>(ctx_->movi_end - ctx_->movi_start)
                                                : static_cast<double>(bytes_per_second);
    int64_t target = base + static_cast<int64_t>(std::floor(static_cast<double>(seconds) * unit));
    target -= (target - ctx_->movi_start) % frame_bytes;
    const double pts = static_cast<double>(target - ctx_->movi_start) / bytes_per_second;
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
    return static_cast<double>((ctx_->movi_end - ctx_->movi_start) / bytes_per_second);
}

ORVO_REGISTER_COMPONENT(demuxer, demux_pcm);

}  // namespace engine
