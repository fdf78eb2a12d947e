/*
 * Reads and changes the tags of one local file at a time through a stream and a parser picked from
 * two private lists. Once init has filled the lists, open settles on a stream, wraps it in a
 * context and lets the parsers choose over that context. The tag and format calls then go through
 * the chosen parser, and refuse while there is none. The stream and parser pointers only borrow
 * from the lists, so close has to run before the lists are emptied.
 */
#include "engine/tag_reader.h"

namespace engine {

namespace {

// Added in this order and searched newest first: RealMedia, MPEG audio, ASF.
// A parser this build does not have is left out.
constexpr const char* parser_classes[] = {"demux_asf", "demux_mp3", "demux_real"};

}  // namespace

tag_reader::tag_reader() = default;

tag_reader::~tag_reader() { shutdown(); }

int tag_reader::init() {
    // Starting from empty lists keeps a repeated init from adding a second set of components.
    shutdown();
    std::unique_ptr<stream> file = component_list<stream>::create("stream_file");
    if (!file) return 0;
    streams_.add(std::move(file));
    for (const char* name : parser_classes) {
        if (std::unique_ptr<demuxer> parser = component_list<demuxer>::create(name)) parsers_.add(std::move(parser));
    }
    // An empty list would fill itself with every parser of the process.
    if (parsers_.is_empty()) {
        // Leaves both lists empty on failure, so a later open refuses at its parser check.
        streams_.empty();
        return 0;
    }
    return 1;
}

int tag_reader::open(const char* path) {
    close();
    if (!path || !*path || parsers_.is_empty()) return 0;
    const cancel_token none;
    for (stream* candidate : streams_.search_order()) {
        int type = 0;
        if (candidate->open(path, &type, 0, none) == 1) {
            stream_ = candidate;
            break;
        }
        candidate->close();
    }
    if (!stream_) return 0;
    context_ = std::make_unique<demux_context>(stream_, path);
    parser_ = choose_parser(parsers_, context_.get(), none);
    if (!parser_) {
        // The stream stays open until close.
        context_.reset();
        return 0;
    }
    return 1;
}

const char* tag_reader::get_tag(const char* name) {
    if (!parser_ || !name) return nullptr;
    return parser_->get_tag(name);
}

int tag_reader::get_format(media_info* out) {
    if (!parser_ || !out) return 0;
    // A file that is open but has no audio header also gives 0, before anything in the result is
    // written.
    const audio_header* sh = context_->audio ? context_->audio->sh : nullptr;
    if (!sh) return 0;
    out->bits_per_sample = sh->wf.bits_per_sample;
    out->avg_bytes_per_sec = static_cast<int32_t>(sh->wf.avg_bytes_per_sec);
    out->channels = sh->wf.channels;
    out->vbr = sh->vbr ? 1 : 0;
    out->sample_rate = static_cast<int32_t>(sh->wf.samples_per_sec);
    out->length = whole_seconds(parser_->get_length());
    // An unmatched tag still returns 1, so only a value preset by the caller can reveal it.
    switch (sh->wf.format_tag) {
        case 0x50: out->format_code = 0; break;
        case 0x55: out->format_code = 1; break;
        case 0x160: out->format_code = 2; break;
        case 0x161: out->format_code = 3; break;
        default: break;
    }
    return 1;
}

int tag_reader::set_tag(const char* name, const char* value) {
    if (!parser_ || !name || !value) return 0;
    return parser_->set_tag(name, value);
}

int tag_reader::close() {
    // The parser goes first because writing changed tags may still need the context and the open
    // stream.
    if (parser_) {
        parser_->close();
        parser_ = nullptr;
    }
    context_.reset();
    int result = 1;
    if (stream_) {
        result = stream_->close();
        stream_ = nullptr;
    }
    return result;
}

void tag_reader::shutdown() {
    close();
    parsers_.empty();
    streams_.empty();
}

}  // namespace engine
