/*
 * Keeps the shared instances of the pluggable playback components, one list per kind, and picks
 * the one that accepts a given input. A choose or find call first fills an empty list from the
 * factories registered by class name. The search then walks the list backwards, so after a fill
 * the class name that sorts last is tried first. The lists own the objects and callers get raw
 * pointers, which last until the list is emptied. Where a cancel_token is passed, null can mean
 * cancelled as well as not found.
 */
#include "engine/registry.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <map>

namespace engine {

namespace {

template <class T>
std::map<std::string, typename component_list<T>::factory>& factories() {
    // Function-local so that registrations from other files' static
    // initialisers find it constructed.
    static std::map<std::string, typename component_list<T>::factory> map;
    return map;
}

}  // namespace

// The first registration of a class name wins; a second leaves the map unchanged and returns
// false. A name registered after a fill yields no object in the list until it is emptied and
// filled again.
template <class T>
bool component_list<T>::register_factory(const char* class_name, factory make) {
    return factories<T>().emplace(class_name, std::move(make)).second;
}

template <class T>
std::unique_ptr<T> component_list<T>::create(const std::string& class_name) {
    auto it = factories<T>().find(class_name);
    if (it == factories<T>().end()) return nullptr;
    return it->second();
}

template <class T>
std::vector<std::string> component_list<T>::class_names() {
    std::vector<std::string> names;
    for (const auto& entry : factories<T>()) names.push_back(entry.first);
    return names;
}

template <class T>
component_list<T>& component_list<T>::global() {
    static component_list list;
    return list;
}

template <class T>
void component_list<T>::add(std::unique_ptr<T> object) {
    std::lock_guard<std::mutex> hold(lock_);
    objects_.push_back(std::move(object));
}

template <class T>
void component_list<T>::fill() {
    std::lock_guard<std::mutex> hold(lock_);
    // Objects from add count too: a single one linked beforehand keeps the factories from running.
    if (!objects_.empty()) return;
    // The map is ordered by class name: that is the construction order.
    for (const auto& entry : factories<T>()) {
        // A factory may return null to leave its class out. It runs with lock_ held, so it must
        // not call back into this same list.
        if (auto object = entry.second()) objects_.push_back(std::move(object));
    }
}

template <class T>
void component_list<T>::empty() {
    std::vector<std::unique_ptr<T>> doomed;
    {
        // Only the swap needs the lock; the destructors run after its release, so they can use
        // this list without deadlocking.
        std::lock_guard<std::mutex> hold(lock_);
        doomed.swap(objects_);
    }
    // Newest first, as they were linked.
    while (!doomed.empty()) doomed.pop_back();
}

// Returns a snapshot: objects linked as a, b, c come out as c, b, a. Callers loop over it without
// holding lock_.
template <class T>
std::vector<T*> component_list<T>::search_order() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<T*> order;
    order.reserve(objects_.size());
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) order.push_back(it->get());
    return order;
}

template <class T>
bool component_list<T>::is_empty() const {
    std::lock_guard<std::mutex> hold(lock_);
    return objects_.empty();
}

// The member templates are defined here, so other files can link only against the kinds
// instantiated below; a new kind needs its own line.
template class component_list<stream>;
template class component_list<demuxer>;
template class component_list<audio_decoder>;
template class component_list<acodec>;
template class component_list<filter>;
template class component_list<audio_out>;

std::string url_protocol(const char* url) {
    if (!url) return {};
    // scheme = letter *(letter / digit / "+" / "-" / ".") followed by "://"
    const char* p = url;
    if (std::isalpha(static_cast<unsigned char>(*p))) {
        ++p;
        while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
        if (std::strncmp(p, "://", 3) == 0) return std::string(url, p);
    }
    return "local_file";
}

stream* choose_stream(const char* url, const cancel_token& token) {
    if (!url || !*url) return nullptr;
    auto& list = component_list<stream>::global();
    list.fill();
    const std::string protocol = url_protocol(url);
    for (stream* candidate : list.search_order()) {
        if (token.pending()) return nullptr;
        for (const char* const* name = candidate->protocols(); name && *name; ++name) {
            if (protocol == *name) return candidate;  // case matters
        }
    }
    return nullptr;
}

namespace {

struct extension_row {
    const char* ext;
    int type;
};

// Compared in this order; the first match wins.
const extension_row extension_table[] = {
    {"vob", 2},  {"m2v", 2},  {"gxf", 42}, {"avi", 3},  {"mp4", 7},  {"mov", 7},  {"qt", 7},
    {"asx", 6},  {"asf", 6},  {"wmv", 6},  {"wma", 6},  {"viv", 8},  {"vivo", 8}, {"rm", 11},
    {"rmvb", 11}, {"ra", 11}, {"y4m", 12}, {"mp3", 17}, {"wav", 17}, {"flac", 17}, {"fla", 17},
    {"ogg", 18}, {"ogm", 18}, {"xm", 25},  {"mod", 25}, {"s3m", 25}, {"it", 25},  {"mid", 25},
    {"midi", 25}, {"vqf", 25}, {"nsv", 36}, {"nsa", 36}, {"mpc", 40}, {"nut", 35}, {"swf", 35},
    {"flv", 35}, {"302", 35}, {"ac3", 35}, {"264", 30}, {"26l", 30}, {"ape", 43},
};

// The context is wiped before each attempt so that nothing a rejected parser stored there reaches
// the next one. ctx->parser is set only once both probe and open have succeeded.
bool try_parser(demuxer* candidate, demux_context* ctx, const cancel_token& token) {
    ctx->clear_parser_state();
    if (candidate->probe(ctx, token) <= 0) return false;
    if (!candidate->open(token)) return false;
    ctx->parser = candidate;
    return true;
}

}  // namespace

int extension_type(const char* url) {
    if (!url) return 0;
    const char* dot = std::strrchr(url, '.');
    if (!dot) return 0;
    const char* ext = dot + 1;
    // Each table extension is compared over its own length: "mp3x" matches "mp3".
    for (const auto& row : extension_table) {
        if (strncasecmp(ext, row.ext, std::strlen(row.ext)) == 0) return row.type;
    }
    return 0;
}

// Parsers whose type matches the extension go first, then the whole list in search order, so a
// misnamed file can still find its parser. The second pass also retries those that failed in the
// first.
demuxer* choose_parser(component_list<demuxer>& list, demux_context* ctx, const cancel_token& token) {
    if (!ctx) return nullptr;
    list.fill();
    const auto order = list.search_order();
    const int type = extension_type(ctx->url.c_str());
    for (demuxer* candidate : order) {
        if (candidate->type() != type) continue;
        if (token.pending()) return nullptr;
        if (try_parser(candidate, ctx, token)) return candidate;
    }
    for (demuxer* candidate : order) {
        if (token.pending()) return nullptr;
        if (try_parser(candidate, ctx, token)) return candidate;
    }
    ctx->clear_parser_state();
    return nullptr;
}

demuxer* choose_parser(demux_context* ctx, const cancel_token& token) {
    return choose_parser(component_list<demuxer>::global(), ctx, token);
}

audio_decoder* choose_decoder(audio_header* sh, const cancel_token& token) {
    if (!sh) return nullptr;
    auto& list = component_list<audio_decoder>::global();
    list.fill();
    component_list<acodec>::global().fill();
    sh->handed_to_decoder = true;
    for (audio_decoder* candidate : list.search_order()) {
        // The token is looked at only after a failed attempt, so a decoder that has initialised is
        // returned even if a cancel is pending.
        if (candidate->preinit(sh) > 0 && candidate->init(token) > 0) return candidate;
        if (token.pending()) return nullptr;
    }
    return nullptr;
}

acodec* find_codec(int codec_id) {
    auto& list = component_list<acodec>::global();
    list.fill();
    for (acodec* candidate : list.search_order()) {
        if (candidate->codec_id() == codec_id) return candidate;
    }
    return nullptr;
}

filter* find_filter(const char* name) {
    if (!name) return nullptr;
    auto& list = component_list<filter>::global();
    list.fill();
    for (filter* candidate : list.search_order()) {
        if (strcasecmp(candidate->name(), name) == 0) return candidate;
    }
    return nullptr;
}

audio_out* choose_output(int rate, int channels, int format, int flags, const char* device,
                         const cancel_token& token) {
    auto& list = component_list<audio_out>::global();
    list.fill();
    const auto order = list.search_order();
    if (!device || !*device) {
        // The desktop sound server first, then any other device.
        for (audio_out* candidate : order) {
            if (std::strcmp(candidate->info(), "direct_sound") != 0) continue;
            // The outputs are shared objects, so this clears a device name left by an earlier
            // explicit choice.
            candidate->set_device_name({});
            if (candidate->init(rate, channels, format, flags, token) > 0) return candidate;
        }
        for (audio_out* candidate : order) {
            if (std::strcmp(candidate->info(), "direct_sound") == 0) continue;
            if (token.pending()) return nullptr;
            candidate->set_device_name({});
            if (candidate->init(rate, channels, format, flags, token) > 0) return candidate;
        }
        return nullptr;
    }
    // "name:device" picks the output by the name and hands it the device.
    const char* colon = std::strchr(device, ':');
    const size_t len = colon ? static_cast<size_t>(colon - device) : std::strlen(device);
    // A device such as ":x" has no output name, and a comparison over zero characters would match
    // the first candidate.
    if (len == 0) return nullptr;
    for (audio_out* candidate : order) {
        // The name is compared as a prefix: "direct_sound:2" compares 12 characters and passes on
        // "2", and "direct" alone would match too. The first match is final; if its init fails, no
        // other output is tried.
        if (strncasecmp(candidate->info(), device, len) == 0) {
            candidate->set_device_name(colon ? std::string(colon + 1) : std::string());
            return candidate->init(rate, channels, format, flags, token) > 0 ? candidate : nullptr;
        }
    }
    return nullptr;
}

// Does not fill the list, so fn is not called at all while no outputs have been built.
void enum_outputs(const std::function<void(const char*)>& fn) {
    for (audio_out* candidate : component_list<audio_out>::global().search_order()) fn(candidate->info());
}

// Pointers handed out by the choose and find functions dangle after this, so their users must be
// finished first. A later choose or find call builds new objects.
void empty_registries() {
    component_list<stream>::global().empty();
    component_list<demuxer>::global().empty();
    component_list<audio_decoder>::global().empty();
    component_list<acodec>::global().empty();
    component_list<audio_out>::global().empty();
    component_list<filter>::global().empty();
}

}  // namespace engine
