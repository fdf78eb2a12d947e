/*
 * Turns AAC from the header's queue into interleaved 16-bit PCM, in one of two modes that init
 * picks. With setup bytes, each queue packet goes to the library whole; without them, the bytes
 * are gathered in in_buffer and searched for ADTS or ADIF markers. decode_frame appends what it
 * decodes to pending_, and decode hands that out as the caller's room allows. preinit must accept
 * a header first, since the other steps work through sh_; a failed init lets go of it again.
 */
#include "engine/decoders/decoder_aac.h"

#include <algorithm>
#include <cstring>

#include "engine/codec_ids.h"
#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/registry.h"
#include "platform/codec/faad_library.h"

namespace engine {

namespace {
constexpr int output_buffer_size = 192000;
// The largest ADTS frame is 8191 bytes.
constexpr int input_buffer_size = 8192;
// Decoding steps in a row that may give nothing before decode returns, so damaged data cannot hold
// the play loop.
constexpr int attempts = 10;

bool is_sync(const uint8_t* p, int left) {
    // The mask ignores the MPEG version and checksum bits but wants the layer bits zero: F1 and F9
    // pass, while an MP3 header's FB masks to F2 and fails.
    if (left >= 2 && p[0] == 0xFF && (p[1] & 0xF6) == 0xF0) return true;
    return left >= 4 && std::memcmp(p, "ADIF", 4) == 0;
}
}  // namespace

decoder_aac::decoder_aac() : audio_decoder(decoder_id) {}
decoder_aac::~decoder_aac() = default;

int decoder_aac::preinit(audio_header* sh) {
    if (!sh || sh->codec_id != codec_aac) return 0;
    sh_ = sh;
    sh->in_size = input_buffer_size;
    sh->out_size = output_buffer_size;
    return 1;
}

void decoder_aac::fill_input() {
    // Take no more than the frame at the front: the play loop drops what is
    // left here once the queue has ended, and that would be the last frames.
    auto top_up = [this](int want) {
        want = std::min(want, sh_->in_size);
        if (sh_->in_len >= want) return;
        const int got = sh_->ds->read(sh_->in_buffer.data() + sh_->in_len, want - sh_->in_len);
        if (got > 0) sh_->in_len += got;
    };
    // Seven bytes are the shortest ADTS header, enough to read the frame length from.
    top_up(7);
    const uint8_t* b = sh_->in_buffer.data();
    if (sh_->in_len >= 7 && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0) {
        // The 13-bit length counts the header too. Bytes 3 to 5 of 80 2E 60 give 0, 368 and 3, so
        // 371; the largest, 8191, still fits the buffer.
        const int frame = ((b[3] & 3) << 11) | (b[4] << 3) | (b[5] >> 5);
        if (frame > 7) {
            top_up(frame);
            return;
        }
    }
    // No usable ADTS header at the front (ADIF, or out of step): fill the buffer so the search or
    // the library has enough to work on.
    top_up(sh_->in_size);
}

void decoder_aac::drop_input(int n) {
    n = std::min(n, sh_->in_len);
    if (n <= 0) return;
    std::memmove(sh_->in_buffer.data(), sh_->in_buffer.data() + n, static_cast<size_t>(sh_->in_len - n));
    sh_->in_len -= n;
}

// Moves the next marker to the front of in_buffer. A caller passes 1 to get past a marker that has
// just failed, which would otherwise be found again.
bool decoder_aac::skip_to_sync(int from) {
    const uint8_t* p = sh_->in_buffer.data();
    for (int i = from; i < sh_->in_len; ++i) {
        if (is_sync(p + i, sh_->in_len - i)) {
            drop_input(i);
            return true;
        }
    }
    // Keep a tail that may be the start of a marker cut by the buffer's end.
    drop_input(std::max(from, sh_->in_len - 3));
    return false;
}

int decoder_aac::init(const cancel_token&) {
    if (!sh_) return 0;
    faad_ = platform::codec::FaadDecoder::Load();
    if (!faad_) {
        sh_ = nullptr;
        return 0;
    }
    sh_->in_buffer.assign(static_cast<size_t>(sh_->in_size), 0);
    sh_->in_len = 0;
    sh_->out_buffer.assign(static_cast<size_t>(sh_->out_size), 0);
    sh_->out_len = 0;
    // Setup bytes from the parser win over those in the wave format; having either selects packet
    // mode.
    const std::vector<uint8_t>& extra = !sh_->codec_extra.empty() ? sh_->codec_extra : sh_->wf.extra;
    packets_ = !extra.empty();
    unsigned long rate = 0;
    unsigned char channels = 0;
    long result = -1;
    if (packets_) {
        faad_->Configure(0, true);
        result = faad_->Init2(extra.data(), static_cast<unsigned long>(extra.size()), &rate, &channels);
    } else {
        // The header's rate is a starting hint; a negative one would become a huge unsigned
        // number.
        faad_->Configure(static_cast<unsigned long>(std::max(sh_->sample_rate, 0)), true);
        fill_input();
        while (!skip_to_sync(0)) {
            const int before = sh_->in_len;
            fill_input();
            // Nothing was added, so the queue has no more to give and searching on would loop
            // forever.
            if (sh_->in_len == before) break;
        }
        // The marker found may have only part of its frame behind it; now that it is in front, its
        // length can be read and the rest fetched.
        fill_input();
        if (sh_->in_len > 0) {
            result = faad_->Init(sh_->in_buffer.data(), static_cast<unsigned long>(sh_->in_len), &rate, &channels);
            if (result >= 0) drop_input(static_cast<int>(result));
        }
    }
    if (result < 0 || rate == 0 || channels == 0) {
        faad_.reset();
        sh_->in_buffer.clear();
        sh_->in_len = 0;
        sh_->out_buffer.clear();
        sh_ = nullptr;
        return 0;
    }
    sh_->channels = std::min<int>(channels, max_channels);
    sh_->sample_rate = static_cast<int>(rate);
    sh_->bytes_per_sample = 2;
    sh_->sample_format = sample_format_s16le;
    wave_format wf;
    wf.format_tag = static_cast<uint16_t>(sh_->format & 0xFFFF);
    wf.channels = static_cast<uint16_t>(sh_->channels);
    wf.samples_per_sec = static_cast<uint32_t>(rate);
    wf.bits_per_sample = 16;
    wf.block_align = static_cast<uint16_t>(2 * sh_->channels);
    wf.avg_bytes_per_sec = static_cast<uint32_t>(2 * sh_->channels * sh_->sample_rate);
    // Carried over before the header's old format is overwritten below, or the setup bytes would
    // be lost.
    wf.extra = sh_->wf.extra;
    sh_->wf = wf;
    sh_->out_bytes_per_sec = 2 * sh_->channels * sh_->sample_rate;
    if (sh_->in_bytes_per_sec <= 0) sh_->in_bytes_per_sec = 16000;
    pending_.clear();
    pending_at_ = 0;
    return 1;
}

void decoder_aac::uninit() {
    faad_.reset();
    pending_.clear();
    pending_at_ = 0;
    if (!sh_) return;
    sh_->release_buffers();
    sh_ = nullptr;
}

bool decoder_aac::decode_frame() {
    platform::codec::FaadFrameInfo info;
    const int16_t* samples = nullptr;
    if (packets_) {
        uint8_t* data = nullptr;
        double pts = no_pts;
        const int len = sh_->ds->get_packet_pts(&data, &pts);
        if (len < 0) return false;
        // Packets without a time stamp leave the last known one standing.
        if (pts != no_pts) sh_->last_pts = pts;
        samples = faad_->Decode(data, static_cast<unsigned long>(len), &info);
    } else {
        fill_input();
        if (sh_->in_len <= 0) return false;
        samples = faad_->Decode(sh_->in_buffer.data(), static_cast<unsigned long>(sh_->in_len), &info);
        if (info.error != 0) {
            // Damaged data: step over a byte and find the next frame.
            skip_to_sync(1);
            return false;
        }
        drop_input(static_cast<int>(std::min<unsigned long>(info.bytes_consumed, static_cast<unsigned long>(sh_->in_len))));
    }
    if (!samples || info.samples == 0) return false;
    // The down-matrix leaves at most two channels; anything else is cut to them.
    const int in_channels = std::max<int>(info.channels, 1);
    // info.samples counts all channels together: 2048 samples in stereo are 1024 frames, or 4096
    // bytes of output.
    const size_t frames = info.samples / static_cast<size_t>(in_channels);
    const int out_channels = sh_->channels;
    const size_t start = pending_.size();
    pending_.resize(start + frames * static_cast<size_t>(out_channels) * 2);
    auto* out = reinterpret_cast<int16_t*>(pending_.data() + start);
    // Output keeps the channel count announced at init even if a frame differs: a mono frame is
    // doubled into stereo, and surplus channels are dropped.
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < out_channels; ++c)
            out[f * out_channels + c] = samples[f * in_channels + std::min(c, in_channels - 1)];
    return true;
}

int decoder_aac::decode(uint8_t* buf, int min, int max) {
    if (!sh_ || !faad_) return 0;
    if (sh_->resync) {
        // What was decoded before the seek belongs to the old place.
        pending_.clear();
        pending_at_ = 0;
        sh_->resync = false;
    }
    const int frame = 2 * sh_->channels;
    int produced = 0;
    int failures = 0;
    // Stops once min is reached or no whole frame fits. With 4096-byte blocks, min 5000 and max
    // 6000, it copies 4096, then 1904, and keeps 2192 for the next call.
    while (produced < std::max(min, 1) && produced + frame <= max) {
        if (pending_at_ < pending_.size()) {
            size_t n = std::min(pending_.size() - pending_at_, static_cast<size_t>(max - produced));
            // Whole sample frames only, or the channels would swap places at the next call.
            n -= n % static_cast<size_t>(frame);
            std::memcpy(buf + produced, pending_.data() + pending_at_, n);
            produced += static_cast<int>(n);
            pending_at_ += n;
            if (pending_at_ == pending_.size()) {
                pending_.clear();
                pending_at_ = 0;
            }
            continue;
        }
        if (decode_frame()) {
            failures = 0;
            continue;
        }
        if (!packets_ && sh_->in_len == 0 && sh_->ds->eof) break;
        if (packets_ && sh_->ds->eof) break;
        if (++failures >= attempts) break;
    }
    if (produced <= 0) return produced;
    audio_data record{buf, produced, sh_->sample_rate, sh_->channels, sample_format_s16le, 2};
    // Filters work on the caller's buffer and may change the length; a null result counts as no
    // output.
    audio_data* result = sh_->chain ? sh_->chain->process(&record) : &record;
    return result ? result->len : 0;
}

ORVO_REGISTER_COMPONENT(audio_decoder, decoder_aac);

}  // namespace engine
