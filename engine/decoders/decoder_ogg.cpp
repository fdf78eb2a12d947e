/*
 * Turns Vorbis packets into interleaved 16-bit samples through libvorbis. Init unpacks the three
 * setup headers, takes the gain from the comments and builds the synthesis state, which decode
 * requires. Decode first drains samples libvorbis already holds and fetches a packet when there
 * are none, so output that does not fit waits inside the library for the next call.
 */
#include "engine/decoders/decoder_ogg.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/demuxer.h"
#include "engine/codec_ids.h"
#include "engine/filter.h"
#include "engine/registry.h"

namespace engine {

namespace {
constexpr int out_buffer_bytes = 192000;
constexpr int in_buffer_bytes = 8192;

// Ignores case, since Vorbis comment field names are case-insensitive.
bool starts_with(const std::string& s, const char* prefix) {
    return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}
// Gives 0 when there is no equals sign or no number after it, which the caller treats as unset.
float number_after(const std::string& s) {
    float v = 0;
    const size_t eq = s.find('=');
    if (eq != std::string::npos) std::sscanf(s.c_str() + eq + 1, "%f", &v);
    return v;
}
}  // namespace

namespace detail {
float ogg_replay_gain_scale(const std::vector<std::string>& comments) {
    float gain = 0, peak = 0;
    for (const std::string& c : comments) {
        // Album values overwrite whatever was found, and track values are taken only while the
        // result is still 0, so the order of the comments does not let a track value replace a
        // nonzero album one.
        if (starts_with(c, "replaygain_album_gain=") || starts_with(c, "rg_audiophile=")) gain = number_after(c);
        else if (gain == 0 && (starts_with(c, "replaygain_track_gain=") || starts_with(c, "rg_radio=")))
            gain = number_after(c);
        if (starts_with(c, "replaygain_album_peak=")) peak = number_after(c);
        else if (peak == 0 && (starts_with(c, "replaygain_track_peak=") || starts_with(c, "rg_peak=")))
            peak = number_after(c);
    }
    // Decibels to a factor: a gain of 6 gives about 1.995. With a peak of 0.8 the product is about
    // 1.6, so the next line lowers the scale to 1.25.
    float scale = gain != 0 ? std::pow(10.0f, gain / 20.0f) : 1.0f;
    if (peak > 0 && scale * peak > 1.0f) scale = 1.0f / peak;
    if (scale > 15.0f) scale = 15.0f;
    return scale;
}
}  // namespace detail

// Owns the libvorbis structures. The block points at the synthesis state and that at the info, so
// the object must stay at one address and cannot be copied.
struct decoder_ogg::vorbis_state {
    vorbis_state() {
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~vorbis_state() {
        // These two exist only after synthesis was set up, and they are cleared before the info
        // they depend on.
        if (synthesis) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    vorbis_state(const vorbis_state&) = delete;
    vorbis_state& operator=(const vorbis_state&) = delete;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    bool synthesis = false;
};

decoder_ogg::decoder_ogg() : audio_decoder(decoder_id) {}
decoder_ogg::~decoder_ogg() = default;

int decoder_ogg::preinit(audio_header* sh) {
    if (!sh || sh->codec_id != codec_vorbis) return 0;
    sh_ = sh;
    sh->out_size = out_buffer_bytes;
    sh->in_size = in_buffer_bytes;
    return 1;
}

int decoder_ogg::init(const cancel_token& token) {
    (void)token;
    if (!sh_) return 0;
    // Three header packets in Xiph lacing.
    const std::vector<uint8_t>& extra = sh_->codec_extra;
    // Xiph lacing opens with the packet count minus one, so 2 means three packets.
    if (extra.empty() || extra[0] != 2) return 0;
    size_t at = 1;
    size_t sizes[3] = {0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        for (;;) {
            if (at >= extra.size()) return 0;
            const uint8_t b = extra[at++];
            // A size is the sum of its bytes up to and including the first below 255: 255, 255, 10
            // means 520. The last packet has no stored size and takes the remainder.
            sizes[i] += b;
            if (b != 255) break;
        }
    }
    // Subtracting from the total is fine here because at never exceeds it.
    if (sizes[0] + sizes[1] > extra.size() - at) return 0;
    sizes[2] = extra.size() - at - sizes[0] - sizes[1];
    auto state = std::make_unique<vorbis_state>();
    std::vector<std::string> comments;
    for (int i = 0; i < 3; ++i) {
        ogg_packet op{};
        op.packet = const_cast<unsigned char*>(extra.data() + at);
        op.bytes = static_cast<long>(sizes[i]);
        // libvorbis expects the first header to be flagged as the beginning of the stream.
        op.b_o_s = i == 0;
        op.packetno = i;
        if (vorbis_synthesis_headerin(&state->vi, &state->vc, &op) != 0) return 0;
        at += sizes[i];
    }
    for (int i = 0; i < state->vc.comments; ++i) comments.emplace_back(state->vc.user_comments[i]);
    scale_ = detail::ogg_replay_gain_scale(comments);
    sh_->channels = state->vi.channels;
    sh_->sample_rate = static_cast<int>(state->vi.rate);
    sh_->bytes_per_sample = 2;
    // Without a nominal bitrate, 128 kbit/s is assumed, giving 16000 bytes per second.
    sh_->in_bytes_per_sec = state->vi.bitrate_nominal > 0 ? static_cast<int>(state->vi.bitrate_nominal / 8) : 128000 / 8;
    if (vorbis_synthesis_init(&state->vd, &state->vi) != 0) return 0;
    vorbis_block_init(&state->vd, &state->vb);
    state->synthesis = true;
    next_packetno_ = first_audio_packetno;
    // Handed over only when complete; an earlier return lets the local pointer free the partial
    // state.
    vorbis_ = std::move(state);
    sh_->in_buffer.assign(static_cast<size_t>(sh_->in_size), 0);
    sh_->in_len = 0;
    sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
    sh_->out_len = 0;
    return 1;
}

void decoder_ogg::uninit() {
    vorbis_.reset();
    if (!sh_) return;
    sh_->release_buffers();
    sh_ = nullptr;
}

int decoder_ogg::decode(uint8_t* buf, int min, int max) {
    if (!vorbis_ || !sh_ || !sh_->ds) return 0;
    vorbis_state& v = *vorbis_;
    const int channels = v.vi.channels;
    if (channels <= 0) return 0;
    if (sh_->resync) {
        // Samples left from before a seek belong to the old place.
        vorbis_synthesis_restart(&v.vd);
        sh_->resync = false;
        next_packetno_ = first_audio_packetno;
    }
    auto* out = reinterpret_cast<int16_t*>(buf);
    int written = 0;
    const int frame_bytes = 2 * channels;
    while (written < min && max - written >= frame_bytes) {
        float** pcm = nullptr;
        int ready = vorbis_synthesis_pcmout(&v.vd, &pcm);
        if (ready <= 0) {
            uint8_t* data = nullptr;
            double pts = no_pts;
            const int len = sh_->ds->get_packet_pts(&data, &pts);
            if (len < 0 || !data) break;
            if (pts != no_pts) {
                sh_->last_pts = pts;
                sh_->bytes_since_pts = 0;
            }
            ogg_packet op{};
            op.packet = data;
            op.bytes = len;
            // Tells libvorbis the position is unknown, unless the queue's packet supplies one
            // below.
            op.granulepos = -1;
            // With the granule position, the end mark and packet numbers in
            // sequence (a gap makes it lose count), libvorbis cuts the last
            // block to the samples the stream really holds.
            op.packetno = next_packetno_++;
            // The position and end mark apply only if the data starts at the front of the current
            // packet.
            if (const demux_packet* packet = sh_->ds->current.get(); packet && packet->data.data() == data) {
                op.granulepos = packet->granule;
                op.e_o_s = packet->last ? 1 : 0;
            }
            // A packet that libvorbis rejects is skipped and the loop moves on. An accepted one
            // may yield no samples yet, as the first block after a start does.
            if (vorbis_synthesis(&v.vb, &op) == 0) vorbis_synthesis_blockin(&v.vd, &v.vb);
            continue;
        }
        const int frames = std::min(ready, (max - written) / frame_bytes);
        int16_t* o = out + written / 2;
        for (int f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                // The library keeps one array per channel, while the output alternates channels.
                // At scale 1, a sample of 0.5 becomes 16383.5 and is truncated to 16383.
                const float x = pcm[c][f] * scale_ * 32767.0f;
                const float t = std::trunc(x);
                *o++ = static_cast<int16_t>(t > 32767.0f ? 32767 : t < -32768.0f ? -32768 : t);
            }
        }
        // Reports how many frames were taken; without this the same samples would come back on the
        // next pass.
        vorbis_synthesis_read(&v.vd, frames);
        written += frames * frame_bytes;
    }
    // Counted before filtering, so the count follows decoded bytes even if the chain changes the
    // length.
    sh_->bytes_since_pts += written;
    if (written <= 0) return written;
    audio_data record{buf, written, sh_->sample_rate, channels, sample_format_s16le, 2};
    audio_data* result = sh_->chain ? sh_->chain->process(&record) : &record;
    return result ? result->len : 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_ogg);

}  // namespace engine
