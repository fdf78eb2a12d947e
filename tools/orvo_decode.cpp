// orvo-decode: decodes a file through the engine's stream, parser, decoder
// and filter chain to raw interleaved PCM: signed 16-bit little-endian, or
// with --f32 the MPEG frame decoder's 32-bit floats before the conversion
// (and before any filter).
//
//   orvo-decode [--f32] [--eq BAND:DB]... [--seek SECONDS] IN OUT
//
// BAND is 0-9, or -1 for the preamplifier; DB from -12 to 12. IN is a path
// or a url (http://, cd://). --seek starts at SECONDS from the beginning,
// through the parser's absolute seek, as the player seeks.
// Exit codes: 0 done, 1 the file could not be opened or decoded, 2 bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/decoders/mpeg_frame_decoder.h"
#include "engine/filter.h"
#include "tools/engine_file.h"

namespace {

// What a decoder produced while it set itself up (the first Cook frame, say)
// is the start of the sound, as in the player.
long long write_primed(engine::audio_header* sh, std::FILE* out) {
    const int n = std::min(sh->out_len, static_cast<int>(sh->out_buffer.size()));
    sh->out_len = 0;
    if (n <= 0) return 0;
    return static_cast<long long>(std::fwrite(sh->out_buffer.data(), 1, static_cast<size_t>(n), out));
}

// Asks for a full buffer each time, as the play loop does when the output has
// room; the end is a decoder that has nothing more once its queue ran dry,
// so whatever a codec holds back (its last block) is drained too.
long long decode_to_end(engine::audio_decoder* decoder, engine::audio_header* sh, std::FILE* out) {
    std::vector<uint8_t> buf(static_cast<size_t>(sh->out_size > 0 ? sh->out_size : 192000));
    const int max = static_cast<int>(buf.size());
    long long written = 0;
    int idle = 0;
    // A decoder that neither produces nor takes packets would keep us here
    // for ever; a few empty rounds in a row without progress end it.
    constexpr int max_idle_rounds = 64;
    while (idle < max_idle_rounds) {
        const int64_t taken = sh->ds->dpos;
        const int packets = sh->ds->pack_no;
        const int got = decoder->decode(buf.data(), max / 2, max);
        if (got > 0) {
            written += static_cast<long long>(std::fwrite(buf.data(), 1, static_cast<size_t>(got), out));
            idle = 0;
            continue;
        }
        if (sh->ds->eof) break;
        idle = sh->ds->dpos == taken && sh->ds->pack_no == packets ? idle + 1 : 0;
    }
    return written;
}

int Usage() {
    std::fprintf(stderr, "usage: orvo-decode [--f32] [--eq BAND:DB]... [--seek SECONDS] IN OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool f32 = false;
    std::vector<std::pair<int, float>> bands;
    float seek_to = -1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--f32") {
            f32 = true;
        } else if (a == "--eq" && i + 1 < argc) {
            int band = 0;
            float db = 0;
            if (std::sscanf(argv[++i], "%d:%f", &band, &db) != 2 || band < -1 || band > 9) return Usage();
            bands.emplace_back(band, db);
        } else if (a == "--seek" && i + 1 < argc) {
            char* end = nullptr;
            seek_to = std::strtof(argv[++i], &end);
            if (!end || *end || !(seek_to >= 0)) return Usage();
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Usage();
    if (f32 && !bands.empty()) {
        std::fprintf(stderr, "orvo-decode: the equalizer works on 16-bit samples; --f32 comes before it\n");
        return 2;
    }

    tools::engine_file file(files[0]);
    if (!file.error().empty()) {
        std::fprintf(stderr, "orvo-decode: %s: %s\n", files[0].c_str(), file.error().c_str());
        return 1;
    }
    engine::audio_header* sh = file.header();
    if (seek_to >= 0 && file.parser()->seek(seek_to, 0, engine::seek_absolute) != 1) {
        std::fprintf(stderr, "orvo-decode: %s: cannot seek to %g s\n", files[0].c_str(), static_cast<double>(seek_to));
        return 1;
    }
    std::FILE* out = std::fopen(files[1].c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "orvo-decode: cannot write %s\n", files[1].c_str());
        return 1;
    }
    long long written = 0;
    if (f32) {
        if (sh->codec_id != 0x15000 && sh->codec_id != 0x15001) {
            std::fprintf(stderr, "orvo-decode: --f32 is for MPEG audio only\n");
            std::fclose(out);
            return 1;
        }
        engine::mpeg_frame_decoder frames;
        float samples[engine::mpeg_frame_decoder::kMaxSamples];
        uint8_t* data = nullptr;
        int len;
        while ((len = sh->ds->get_packet(&data)) >= 0) {
            int n = 0;
            if (len > 0 && frames.decode(data, static_cast<size_t>(len), samples,
                                         engine::mpeg_frame_decoder::kMaxSamples, &n))
                written += static_cast<long long>(std::fwrite(samples, sizeof(float), static_cast<size_t>(n), out));
        }
    } else {
        const engine::cancel_token token;
        engine::audio_decoder* decoder = engine::choose_decoder(sh, token);
        if (!decoder) {
            std::fprintf(stderr, "orvo-decode: no decoder for %s\n", files[0].c_str());
            std::fclose(out);
            return 1;
        }
        engine::filter_chain& chain = engine::filter_chain::instance();
        chain.init(sh, sh->sample_rate, sh->channels, sh->sample_format, sh->sample_rate, sh->channels,
                   sh->sample_format, 0, 0);
        if (!bands.empty()) {
            engine::filter* eq = chain.add("equalizer");
            if (!eq) {
                std::fprintf(stderr, "orvo-decode: no equalizer\n");
                decoder->uninit();
                std::fclose(out);
                return 1;
            }
            for (const auto& [band, db] : bands) {
                for (int channel = 0; channel < 2; ++channel) {
                    engine::eq_band_value value{band, db};
                    engine::eq_band_arg arg{channel, &value};
                    eq->control(engine::filter_ctrl_eq_set_band, &arg);
                }
            }
        }
        written += write_primed(sh, out);
        written += decode_to_end(decoder, sh, out);
        chain.clear();
        decoder->uninit();
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "orvo-decode: cannot write %s\n", files[1].c_str());
        return 1;
    }
    return written > 0 ? 0 : 1;
}
