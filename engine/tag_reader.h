// The tag reader: reads the tags and format of a local file that is not
// playing, on the caller's thread, with its own file stream and parsers
// (ASF, MPEG audio, RealMedia), apart from every player.
#pragma once

#include <memory>

#include "engine/demuxer.h"
#include "engine/player.h"
#include "engine/registry.h"
#include "engine/stream.h"

namespace engine {

class tag_reader {
public:
    tag_reader();
    ~tag_reader();  // shuts down
    tag_reader(const tag_reader&) = delete;
    tag_reader& operator=(const tag_reader&) = delete;

    // Creates the stream and the parsers: 1; 0 when the file stream or every
    // parser is missing. Parsers that are not part of this build are left out.
    int init();
    // Opens a local file (UTF-8 path), read-only: 1 when a parser took it.
    // A file still open from before is closed first.
    int open(const char* path);
    // The open file's text for the tag (name compared without case), null
    // when there is none or nothing is open. Valid until close.
    const char* get_tag(const char* name);
    // Fills the open file's format; a format tag the table does not know
    // leaves the format code as the caller had it. 0 when nothing is open.
    int get_format(media_info* out);
    // Replaces or adds a tag; it is written into the file at close. 0 when
    // nothing is open.
    int set_tag(const char* name, const char* value);
    // Closes the parser (writing changed tags) and the stream: the stream's
    // close result, 1 when nothing was open.
    int close();
    // Closes and deletes the components; init may run again.
    void shutdown();

private:
    component_list<stream> streams_;
    component_list<demuxer> parsers_;
    stream* stream_ = nullptr;  // open, or null
    std::unique_ptr<demux_context> context_;
    demuxer* parser_ = nullptr;  // open, or null
};

}  // namespace engine
