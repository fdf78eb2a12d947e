// The process-wide lists of components (streams, parsers, decoders, codecs,
// filters, outputs) and the choosers that decide which of them serves a url,
// a file, a stream header or a device name.
//
// A component class registers a factory once, from its own .cpp:
//     ORVO_REGISTER_COMPONENT(demuxer, demux_mp3);
// A list is filled the first time a chooser needs it by constructing one
// object of every registered class in the order of their class names, and is
// searched newest first: so `stream_http` is tried before `stream_file`, and
// `stream_file` before `stream_cd`.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/acodec.h"
#include "engine/audio_decoder.h"
#include "engine/audio_out.h"
#include "engine/cancel_token.h"
#include "engine/demuxer.h"
#include "engine/filter.h"
#include "engine/stream.h"

namespace engine {

// One family's list of objects, in construction order.
template <class T>
class component_list {
public:
    using factory = std::function<std::unique_ptr<T>()>;

    // Registers a class by name; called by ORVO_REGISTER_COMPONENT at start-up.
    static bool register_factory(const char* class_name, factory make);
    // Constructs one object of the named class, outside every list (for the
    // tag reader's own lists); null when no such class is registered.
    static std::unique_ptr<T> create(const std::string& class_name);
    // Names of the registered classes, in construction order.
    static std::vector<std::string> class_names();

    // The process-wide list of this family.
    static component_list& global();

    // Puts an object at the head of the list (searched first).
    void add(std::unique_ptr<T> object);
    // Constructs every registered class when the list is empty.
    void fill();
    // Deletes every object in the list.
    void empty();
    // The objects, newest first. They stay valid until empty().
    std::vector<T*> search_order() const;
    bool is_empty() const;

private:
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<T>> objects_;  // oldest first
};

template <class T>
struct component_registration {
    component_registration(const char* class_name, typename component_list<T>::factory make) {
        component_list<T>::register_factory(class_name, std::move(make));
    }
};

#define ORVO_REGISTER_COMPONENT(family, cls)                                                    \
    static const ::engine::component_registration<::engine::family> orvo_registration_##cls( \
        #cls, [] { return std::unique_ptr<::engine::family>(new cls()); })

extern template class component_list<stream>;
extern template class component_list<demuxer>;
extern template class component_list<audio_decoder>;
extern template class component_list<acodec>;
extern template class component_list<filter>;
extern template class component_list<audio_out>;

// The stream that serves the url, or null. A url without "scheme://" is a
// local file path; otherwise the scheme picks the stream ("http", "cd").
// The stream is not opened.
stream* choose_stream(const char* url, const cancel_token& token);
// The scheme the stream chooser looks for: "local_file" for paths.
std::string url_protocol(const char* url);

// The parser type number of the url's extension, 0 when none matches.
int extension_type(const char* url);
// Probes and opens parsers for the context, first those whose type matches
// the url's extension, then all: the opened parser, or null.
demuxer* choose_parser(demux_context* ctx, const cancel_token& token);
demuxer* choose_parser(component_list<demuxer>& list, demux_context* ctx, const cancel_token& token);

// The first decoder that accepts and initialises for the header, or null.
audio_decoder* choose_decoder(audio_header* sh, const cancel_token& token);
acodec* find_codec(int codec_id);
// Name compared without regard to case.
filter* find_filter(const char* name);
// The initialised output: with no device name "direct_sound" first, then
// every other; with a name, the first whose name begins with it.
audio_out* choose_output(int rate, int channels, int format, int flags, const char* device,
                         const cancel_token& token);
// Names of the outputs in the list, newest first; the list is not filled.
void enum_outputs(const std::function<void(const char*)>& fn);

// Deletes every object of every list; the next chooser fills them again.
void empty_registries();

}  // namespace engine
