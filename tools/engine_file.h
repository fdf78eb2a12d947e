// For the tools: opens a file through the engine's stream and parser choosers
// and closes both again when done.
#pragma once

#include <memory>
#include <string>

#include "engine/demuxer.h"
#include "engine/registry.h"
#include "engine/stream.h"

namespace tools {

// Construction goes through fixed stages: stream, context, parser, audio header. It stops at the
// first one that fails and names it in error(), so the accessors of later stages then return null.
// The pointers handed out are borrowed and must not be used after this object is gone.
class engine_file {
public:
    // Empty error() on success, else the stage that failed.
    explicit engine_file(const std::string& path) {
        const engine::cancel_token token;
        stream_ = engine::choose_stream(path.c_str(), token);
        int type = 0;
        // Success is exactly 1. After any other result the pointer is dropped, so the destructor
        // does not close a stream that did not open.
        if (!stream_ || stream_->open(path.c_str(), &type, 0, token) != 1) {
            stream_ = nullptr;
            error_ = "cannot open the file";
            return;
        }
        context_ = std::make_unique<engine::demux_context>(stream_, path.c_str());
        parser_ = engine::choose_parser(context_.get(), token);
        if (!parser_) {
            error_ = "not a format the engine reads";
            return;
        }
        header_ = context_->audio->sh;
        if (!header_) error_ = "no audio stream";
    }
    ~engine_file() {
        // The order is the reverse of construction: the parser was chosen for the context, and the
        // context was built on the stream.
        if (parser_) parser_->close();
        context_.reset();
        if (stream_) stream_->close();
    }
    engine_file(const engine_file&) = delete;
    engine_file& operator=(const engine_file&) = delete;

    const std::string& error() const { return error_; }
    engine::demux_context* context() const { return context_.get(); }
    engine::demuxer* parser() const { return parser_; }
    engine::audio_header* header() const { return header_; }

private:
    engine::stream* stream_ = nullptr;
    std::unique_ptr<engine::demux_context> context_;
    engine::demuxer* parser_ = nullptr;
    engine::audio_header* header_ = nullptr;
    std::string error_;
};

}  // namespace tools
