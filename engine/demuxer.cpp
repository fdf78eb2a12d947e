/*
 * Carries packets from a container parser to the code that reads them. A parser's fill_buffer
 * queues packets through add; fill moves the front one into current, and read, get_packet and
 * get_packet_pts consume it through buffer_pos, calling fill again once it is used up.
 * demux_context owns the queues, headers and tags of one open file, and clear_parser_state empties
 * them before another parser tries it. On top of that context the demuxer base class supplies
 * seeking, length and tag handling, and move_data, which shifts a file's tail to make room.
 */
#include "engine/demuxer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/stream.h"

namespace engine {

namespace {
// What a parser may queue while it looks for audio.
constexpr int max_queued_packets = 4095;
constexpr int64_t max_queued_bytes = 0x7FFFFF;

// Only as many characters as want has are compared, so want "TIT" also matches a stored "title".
bool tag_name_matches(const std::string& have, const char* want) {
    return strncasecmp(have.c_str(), want, std::strlen(want)) == 0;
}
}  // namespace

demux_packet::demux_packet(int length) : data(static_cast<size_t>(std::max(length, 0)) + 8, 0), len(length) {}

// --- demux_stream -----------------------------------------------------------

void demux_stream::add(std::unique_ptr<demux_packet> packet) {
    if (!packet) return;
    ++packs;
    bytes += packet->len;
    queue.push_back(std::move(packet));
}

int demux_stream::fill() {
    current.reset();
    while (queue.empty()) {
        // The limits are measured on the context's audio queue even when another queue is being
        // filled: packets piling up there while this one stays empty would otherwise keep the loop
        // going.
        demux_stream* audio_queue = ctx && ctx->audio ? ctx->audio.get() : this;
        if (audio_queue->packs > max_queued_packets || audio_queue->bytes > max_queued_bytes || !ctx ||
            !ctx->parser || ctx->parser->fill_buffer(this) == 0) {
            // Equal position and length send the next read back to fill, which does not test eof
            // and so asks the parser again.
            buffer_pos = buffer_len = 0;
            buffer = nullptr;
            current.reset();
            eof = true;
            return 0;
        }
    }
    current = std::move(queue.front());
    queue.pop_front();
    --packs;
    bytes -= current->len;
    buffer = current->data.data();
    buffer_pos = 0;
    buffer_len = current->len;
    pos = current->pos;
    dpos += current->len;
    ++pack_no;
    keyframe = current->flags != 0;
    if (current->pts != 0) {
        pts = current->pts;
        pts_bytes = 0;
    }
    // The whole packet is counted at once because tell_pts subtracts the unread part: a timed
    // 400-byte packet gives pts_bytes 400 and tell_pts 0, then 100 after 100 bytes are read. An
    // untimed packet adds to the count of the last timed one.
    pts_bytes += current->len;
    return 1;
}

int demux_stream::read(void* buf, int n) {
    auto* out = static_cast<uint8_t*>(buf);
    int total = 0;
    while (total < n) {
        // A packet of length 0 makes take 0 and the loop moves on, so a result below a positive n
        // means that fill found no more packets.
        if (buffer_pos >= buffer_len && !fill()) break;
        const int take = std::min(n - total, buffer_len - buffer_pos);
        if (out) std::memcpy(out + total, buffer + buffer_pos, static_cast<size_t>(take));
        buffer_pos += take;
        total += take;
    }
    return total;
}

int demux_stream::get_packet(uint8_t** data) {
    if (buffer_pos >= buffer_len && !fill()) {
        *data = nullptr;
        return -1;
    }
    const int len = buffer_len - buffer_pos;
    *data = buffer + buffer_pos;
    // The returned pointer stays inside current, so the caller must use the bytes before the next
    // fill or free destroys that packet.
    buffer_pos += len;
    return len;
}

int demux_stream::get_packet_pts(uint8_t** data, double* packet_pts) {
    *packet_pts = no_pts;
    if (buffer_pos >= buffer_len && !fill()) {
        *data = nullptr;
        return -1;
    }
    // Filling comes first because it resets buffer_pos and installs the packet whose time is read
    // here. A packet already partly read gives no_pts, as its time belongs to its first byte.
    if (buffer_pos == 0 && current && current->pts != 0) *packet_pts = current->pts;
    return get_packet(data);
}

// Leaves eof, id and sh alone; seek and clear_parser_state clear eof themselves.
void demux_stream::free() {
    queue.clear();
    current.reset();
    partial.reset();
    packs = 0;
    bytes = 0;
    pts = 0;
    pts_bytes = 0;
    buffer = nullptr;
    buffer_len = 0;
    buffer_pos = buffer_len;
    asf_seq = -1;
}

// --- demux_context ----------------------------------------------------------

demux_context::demux_context(stream* s, const char* u) : st(s), url(u ? u : "") {
    if (st) {
        movi_start = st->start_position();
        movi_end = st->end_position();
    }
    audio = std::make_unique<demux_stream>();
    audio->ctx = this;
}

demux_context::~demux_context() = default;

audio_header* demux_context::new_header(int id) {
    if (id < 0 || id >= static_cast<int>(headers.size()) || headers[static_cast<size_t>(id)]) return nullptr;
    headers[static_cast<size_t>(id)] = std::make_unique<audio_header>();
    return headers[static_cast<size_t>(id)].get();
}

audio_header* demux_context::header(int id) const {
    if (id < 0 || id >= static_cast<int>(headers.size())) return nullptr;
    return headers[static_cast<size_t>(id)].get();
}

const char* demux_context::get_tag(const char* name) const {
    if (!name) return nullptr;
    for (const auto& tag : tags) {
        // The pointer refers to the stored string, so it must not be kept across set_tag or
        // clear_parser_state.
        if (tag_name_matches(tag.first, name)) return tag.second.c_str();
    }
    return nullptr;
}

void demux_context::set_tag(const char* name, const char* value) {
    if (!name) return;
    for (auto& tag : tags) {
        if (tag_name_matches(tag.first, name)) {
            tag.second = value ? value : "";
            return;
        }
    }
    tags.emplace_back(name, value ? value : "");
}

void demux_context::clear_parser_state() {
    parser = nullptr;
    audio->free();
    audio->eof = false;
    audio->id = -1;
    // The queue object survives with its ctx, but sh has to go because the headers are destroyed
    // below.
    audio->sh = nullptr;
    audio2.reset();
    for (auto& h : headers) h.reset();
    priv.reset();
    tags.clear();
    type = 0;
    seekable = true;
    if (st) {
        movi_start = st->start_position();
        movi_end = st->end_position();
    }
}

// --- demuxer ----------------------------------------------------------------

int demuxer::seek(float seconds, float delay, int flags) {
    (void)seconds; (void)delay; (void)flags;
    if (!ctx_ || !ctx_->seekable) return 0;
    demux_stream* ds = ctx_->audio.get();
    ds->free();
    if (audio_header* sh = ds->sh) {
        sh->out_len = 0;
        sh->in_len = 0;
        sh->pts = 0;
    }
    ds->eof = false;
    return 1;
}

double demuxer::get_length() {
    double seconds = 0;
    if (control(demux_ctrl_get_length, &seconds) > 0) return seconds;
    if (ctx_ && ctx_->audio && ctx_->audio->sh && ctx_->audio->sh->in_bytes_per_sec > 0) {
        return static_cast<double>(ctx_->movi_end - ctx_->movi_start) / ctx_->audio->sh->in_bytes_per_sec;
    }
    return 0;
}

const char* demuxer::get_tag(const char* name) { return ctx_ ? ctx_->get_tag(name) : nullptr; }

int demuxer::set_tag(const char* name, const char* value) {
    if (!ctx_ || !name) return 0;
    ctx_->set_tag(name, value);
    tags_changed_ = true;
    return 1;
}

// Works in chunks of growth bytes with two buffers. With growth 4, offset 2 and end 10, bytes 2-5
// are read, then 6-9, before 2-5 are written at 6; next 6-9 go to 10 and the end becomes 14. The
// room at 2-5 still holds its old bytes for the caller to overwrite.
int demuxer::move_data(int64_t growth, int64_t offset) {
    if (!ctx_ || !ctx_->st || growth < 1) return 0;
    stream* s = ctx_->st;
    const int64_t end = s->end_position();
    if (offset < 0 || offset >= end) return 0;
    // Moving forward from the front: each chunk is read before the previous
    // chunk's write lands on it.
    std::vector<uint8_t> carry(static_cast<size_t>(growth));
    std::vector<uint8_t> next(static_cast<size_t>(growth));
    s->seek_long(offset);
    int carried = s->read_direct(carry.data(), static_cast<int>(std::min(growth, end - offset)));
    int64_t at = offset;
    while (carried > 0) {
        const int64_t read_at = at + growth;
        int got = 0;
        if (read_at < end) {
            s->seek_long(read_at);
            got = s->read_direct(next.data(), static_cast<int>(std::min(growth, end - read_at)));
        }
        s->seek_long(at + growth);
        if (s->write(carry.data(), carried) != 1) return 0;
        at += growth;
        carry.swap(next);
        carried = got;
    }
    s->set_end_position(end + growth);
    return 1;
}

}  // namespace engine
