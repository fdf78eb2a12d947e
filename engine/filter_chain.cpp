/*
 * Keeps the active filters in a doubly linked list whose links live in the filters themselves, so
 * a filter can be in the chain only once. init stores the input format that add passes to each new
 * filter, so it has to run before add. process then hands each filter's result to the next one.
 */
#include "engine/filter.h"

#include <cstring>

#include "engine/demuxer.h"
#include "engine/registry.h"

namespace engine {

filter_chain& filter_chain::instance() {
    static filter_chain chain;
    return chain;
}

int filter_chain::init(audio_header* sh, int rate, int channels, int format, int out_rate, int out_channels,
                       int out_format, int out_burst, int out_buffer) {
    if (!sh) return 0;
    in_ = {rate, channels, format, 4};
    out_ = {out_rate, out_channels, out_format, 4};
    out_burst_ = out_burst;
    out_buffer_ = out_buffer;
    sh->chain = this;
    return 1;
}

filter* filter_chain::add(const char* name) {
    filter* f = find_filter(name);
    if (!f) return nullptr;
    platform::CritScope hold(&lock_);
    if (f->open() != 1) return nullptr;
    // The filter gets a copy, so nothing it writes there can alter in_ for later filters.
    format_info format = in_;
    f->control(filter_ctrl_set_format, &format);
    f->prev_ = last_;
    f->next_ = nullptr;
    if (last_)
        last_->next_ = f;
    else
        first_ = f;
    last_ = f;
    return f;
}

filter* filter_chain::find(const char* name) {
    if (!name) return nullptr;
    platform::CritScope hold(&lock_);
    for (filter* f = first_; f; f = f->next_) {
        if (std::strcmp(f->name(), name) == 0) return f;
    }
    return nullptr;
}

void filter_chain::remove(filter* f) {
    if (!f) return;
    platform::CritScope hold(&lock_);
    bool linked = false;
    // An unlinked filter has null links, and unlinking it would null first_ and last_ and lose the
    // whole chain.
    for (filter* it = first_; it; it = it->next_) linked = linked || it == f;
    if (!linked) return;
    f->control(filter_ctrl_removing, nullptr);
    if (f->prev_)
        f->prev_->next_ = f->next_;
    else
        first_ = f->next_;
    if (f->next_)
        f->next_->prev_ = f->prev_;
    else
        last_ = f->prev_;
    f->prev_ = f->next_ = nullptr;
    f->close();
}

void filter_chain::clear() {
    // remove takes lock_ again while it is held here, so the lock must be re-entrant.
    platform::CritScope hold(&lock_);
    while (first_) remove(first_);
    in_ = {};
    out_ = {};
}

audio_data* filter_chain::process(audio_data* data) {
    // Held for the whole run, so remove cannot close a filter that is still processing.
    platform::CritScope hold(&lock_);
    for (filter* f = first_; f && data && data->len > 0; f = f->next_) data = f->process(data);
    return data;
}

}  // namespace engine
