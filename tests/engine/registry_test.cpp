// Component lists and choosers: search order, url and extension rules,
// cancellation between candidates, output names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/registry.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

TEST(Registry, UrlProtocol) {
    struct Case {
        const char* url;
        const char* protocol;
    } cases[] = {
        {"/home/u/Music/a.mp3", "local_file"},
        {"relative/dir/a.mp3", "local_file"},
        {"a.mp3", "local_file"},
        {"/odd:name/a.mp3", "local_file"},
        {"http://127.0.0.1:8000/x.mp3", "http"},
        {"cd://0/3", "cd"},
        {"ftp://host/x", "ftp"},
        {"HTTP://host/x", "HTTP"},
        {"1http://x", "local_file"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_protocol(c.url), c.protocol) << c.url;
}

// Letter case is ignored, and a longer extension such as "mp3x" still gets the 17 of "mp3". A
// missing extension, a bare dot and "aac" all give 0.
TEST(Registry, ExtensionType) {
    struct Case {
        const char* url;
        int type;
    } cases[] = {
        {"/m/a.mp3", 17}, {"/m/A.MP3", 17}, {"/m/a.mp3x", 17}, {"/m/noext", 0}, {"/m/a.wav", 17},
        {"/m/a.aac", 0},  {"/m/a.wma", 6},  {"/m/a.rmvb", 11}, {"/m/a.ogg", 18}, {"/m/a.ape", 43},
        {"/m/a.mid", 25}, {"/m/a.flac", 17}, {"/m/a.m2v", 2},  {"/m/a.", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_type(c.url), c.type) << c.url;
}

TEST(Registry, LocalPathsChooseTheFileStreamAndUnknownSchemesNothing) {
    // The path does not exist, yet a stream is chosen: the choice goes by the form of the url, not
    // by whether the file is there.
    stream* local = choose_stream("/no/such/file.mp3", {});
    ASSERT_NE(local, nullptr);
    EXPECT_STREQ(local->protocols()[0], "local_file");
    EXPECT_EQ(choose_stream("music/file.mp3", {}), local) << "one shared object serves every local file";
    EXPECT_EQ(choose_stream("ftp://127.0.0.1/x.mp3", {}), nullptr);
    EXPECT_EQ(choose_stream("", {}), nullptr);
    EXPECT_EQ(choose_stream(nullptr, {}), nullptr);
    // This token reports a cancellation from the start, so even a path that would otherwise match
    // gets no stream.
    EXPECT_EQ(choose_stream("/x.mp3", cancel_token([] { return true; })), nullptr);
}

// Parsers that record the order they were asked in.
std::vector<std::string> probe_log;

// Accepts by returning its own type from probe() and declines with 0. All instances write to the
// one probe_log, so a test clears it before the call it wants to observe.
class logging_parser : public demuxer {
public:
    logging_parser(std::string name, int type, bool accept) : demuxer(type), name_(std::move(name)), accept_(accept) {}
    int probe(demux_context* ctx, const cancel_token&) override {
        // Logged before the decision, so candidates that decline show up in the order too.
        probe_log.push_back(name_);
        if (!accept_) return 0;
        // open() hands this pointer back, so an accepting probe has to come first. The context
        // belongs to the test; close() only forgets it.
        ctx_ = ctx;
        return type();
    }
    int fill_buffer(demux_stream*) override { return 0; }
    demux_context* open(const cancel_token&) override { return ctx_; }
    void close() override { ctx_ = nullptr; }
    int control(int, void*) override { return -1; }

private:
    std::string name_;
    bool accept_;
};

// "song.wav" maps to type 17, so the two parsers of that type are asked first, the later added one
// before the earlier. Both decline, and the pass over the whole list starts at its newest entry,
// "aac", which accepts. "ogg" is therefore never asked.
TEST(Registry, ParserChoiceTriesTheExtensionTypeFirstThenProbesAllNewestFirst) {
    component_list<demuxer> list;
    list.add(std::make_unique<logging_parser>("old_mp3", 17, false));
    list.add(std::make_unique<logging_parser>("ogg", 18, false));
    list.add(std::make_unique<logging_parser>("new_mp3", 17, false));
    list.add(std::make_unique<logging_parser>("aac", 39, true));
    demux_context ctx(nullptr, "/m/song.wav");

    probe_log.clear();
    demuxer* chosen = choose_parser(list, &ctx, {});
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->type(), 39);
    // Choosing also records the parser in the context, not just in the return value.
    EXPECT_EQ(ctx.parser, chosen);
    EXPECT_EQ(probe_log, (std::vector<std::string>{"new_mp3", "old_mp3", "aac"}));
}

TEST(Registry, ParserChoiceStopsBetweenCandidatesWhenACommandIsPending) {
    component_list<demuxer> list;
    // Added first and so asked last, this is the only parser that would accept. A chooser that
    // ignored the token would return it instead of null.
    list.add(std::make_unique<logging_parser>("c", 18, true));
    list.add(std::make_unique<logging_parser>("b", 18, false));
    list.add(std::make_unique<logging_parser>("a", 18, false));
    demux_context ctx(nullptr, "/m/song.xyz");

    probe_log.clear();
    // Counts how often the token is polled: the first two polls answer false and the third true,
    // which leaves room for "a" and "b" but not for "c".
    int asked = 0;
    // A command arrives while the second candidate is being probed.
    cancel_token token([&] { return ++asked > 2; });
    EXPECT_EQ(choose_parser(list, &ctx, token), nullptr);
    EXPECT_EQ(probe_log, (std::vector<std::string>{"a", "b"}));
}

// Two streams registered the way real components are; their class names put
// one before and one after stream_file.
const char* const aa_protocols[] = {"aatest", nullptr};
// The second name lets the test below check that a lookup compares every protocol of a stream, not
// just the first. The null pointer ends the list.
const char* const zz_protocols[] = {"zztest", "zzalias", nullptr};
class stream_aa_test : public stream {
public:
    stream_aa_test() : stream(aa_protocols) {}
    int reset(void*) override { return 0; }
};
class stream_zz_test : public stream {
public:
    stream_zz_test() : stream(zz_protocols) {}
    int reset(void*) override { return 0; }
};
// Registered in reverse name order, so the sorted order expected below cannot come from the order
// of these two lines.
ORVO_REGISTER_COMPONENT(stream, stream_zz_test);
ORVO_REGISTER_COMPONENT(stream, stream_aa_test);

// By class name the order is stream_aa_test, stream_file, stream_zz_test. Objects are built in
// that order and searched from the newest back, so "zztest" comes before "local_file" and "aatest"
// after it.
TEST(Registry, RegisteredClassesAreBuiltInNameOrderAndSearchedNewestFirst) {
    const auto names = component_list<stream>::class_names();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    auto& list = component_list<stream>::global();
    // Makes sure the objects exist, because search_order() is read directly here and not through a
    // chooser that would build them.
    list.fill();
    std::vector<std::string> first_protocols;
    for (stream* s : list.search_order()) first_protocols.push_back(s->protocols()[0]);
    // Gives the index of the stream whose first protocol is p, or the length of the list if there
    // is none.
    auto at = [&](const char* p) { return std::find(first_protocols.begin(), first_protocols.end(), p) - first_protocols.begin(); };
    EXPECT_LT(at("zztest"), at("local_file"));
    EXPECT_LT(at("local_file"), at("aatest"));
    EXPECT_EQ(choose_stream("zzalias://x", {}), list.search_order()[static_cast<size_t>(at("zztest"))]);

    // Emptying deletes them; the next chooser call builds them again.
    empty_registries();
    // list refers to the global registry, so it sees the emptying done through empty_registries().
    // Stream pointers taken before that point must not be used any more.
    EXPECT_TRUE(list.is_empty());
    EXPECT_NE(choose_stream("/x.wav", {}), nullptr);
    EXPECT_FALSE(list.is_empty());

    // create() looks up the class name, not a protocol, and answers null for a name that was not
    // registered.
    EXPECT_NE(component_list<stream>::create("stream_file"), nullptr);
    EXPECT_EQ(component_list<stream>::create("no_such_stream"), nullptr);
}

// Decoders that decline everything and say when they were asked; their
// names put one first and one last in the search.
std::vector<std::string> decoder_log;
class decoder_zz_log : public audio_decoder {
public:
    decoder_zz_log() : audio_decoder(900) {}
    int preinit(audio_header*) override { decoder_log.push_back("zz"); return 0; }
    int init(const cancel_token&) override { return 0; }
    void uninit() override {}
    int decode(uint8_t*, int, int) override { return 0; }
};
// Together with the decoder above this covers both ways a candidate can fail: that one declines in
// preinit(), this one passes preinit() and then returns 0 from init().
class decoder_aa_log : public audio_decoder {
public:
    decoder_aa_log() : audio_decoder(901) {}
    // Accepts at pre-initialisation and fails to initialise, as a decoder
    // without its codec does.
    int preinit(audio_header*) override { decoder_log.push_back("aa"); return 1; }
    int init(const cancel_token&) override { return 0; }
    void uninit() override {}
    int decode(uint8_t*, int, int) override { return 0; }
};
ORVO_REGISTER_COMPONENT(audio_decoder, decoder_zz_log);
ORVO_REGISTER_COMPONENT(audio_decoder, decoder_aa_log);

// Only the two logging decoders write to decoder_log, so it shows where the search began and how
// far it got, not every decoder that was asked.
TEST(Registry, DecoderChoiceNewestFirstAndCancelledBetweenCandidates) {
    audio_header sh;
    sh.codec_id = 0x7E570;  // the test PCM decoder's
    decoder_log.clear();
    audio_decoder* chosen = choose_decoder(&sh, {});
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->id(), 99);
    EXPECT_TRUE(sh.handed_to_decoder);
    EXPECT_EQ(decoder_log, (std::vector<std::string>{"zz"})) << "tried before, and the search stopped at the match";
    // Choosing has already initialised the decoder, so the caller has to release it.
    chosen->uninit();

    audio_header unknown;
    unknown.codec_id = 0x12345;
    decoder_log.clear();
    EXPECT_EQ(choose_decoder(&unknown, {}), nullptr);
    // front() and back() are undefined on an empty vector, so the test must stop here if nothing
    // was logged.
    ASSERT_FALSE(decoder_log.empty());
    EXPECT_EQ(decoder_log.front(), "zz");
    EXPECT_EQ(decoder_log.back(), "aa");

    decoder_log.clear();
    // The token is cancelled from the start, yet "zz" is still asked: here the check comes after a
    // candidate has failed, not before the first one.
    EXPECT_EQ(choose_decoder(&unknown, cancel_token([] { return true; })), nullptr);
    EXPECT_EQ(decoder_log, (std::vector<std::string>{"zz"})) << "a pending command stops after the first failure";
}

TEST(Registry, OutputChoiceByNamePrefixWithoutFallback) {
    // "TEST" finds "test_out", so the name matches as a prefix with letter case ignored.
    audio_out* out = choose_output(44100, 2, sample_format_s16le, 0, "TEST", {});
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->info(), "test_out");
    out->uninit(true);
    // The format is the one accepted above, so only the name can make this fail; no other output
    // is taken in its place.
    EXPECT_EQ(choose_output(44100, 2, sample_format_s16le, 0, "zzz", {}), nullptr);
    EXPECT_EQ(find_filter("EQUALIZER"), find_filter("equalizer"));
    EXPECT_NE(find_filter("equalizer"), nullptr);
    EXPECT_EQ(find_filter("reverb"), nullptr);
}

}  // namespace
}  // namespace engine
