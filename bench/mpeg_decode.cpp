// Times the engine's frame decoder and mpg123 (`mpg123 -t -q`) decoding the
// same 5-minute 44.1 kHz stereo 192 kbit/s layer III file on one core, and
// prints the ratio. The file is made once with ffmpeg and lame.
//   bench_mpeg_decode [file.mp3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/decoders/mpeg_frame_decoder.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Decodes every frame; returns the number of samples, to keep the work observable.
size_t decode_all(const std::vector<uint8_t>& d, float* sink) {
    engine::mpeg_frame_decoder dec;
    float buf[engine::mpeg_frame_decoder::kMaxSamples];
    size_t p = 0;
    size_t total = 0;
    while (p + 4 <= d.size()) {
        engine::mpeg_header h;
        if (!engine::parse_mpeg_header(&d[p], &h)) {
            ++p;
            continue;
        }
        int n = 0;
        const size_t len = std::min(static_cast<size_t>(h.frame_bytes), d.size() - p);
        if (dec.decode(&d[p], len, buf, engine::mpeg_frame_decoder::kMaxSamples, &n)) {
            total += static_cast<size_t>(n);
            *sink += buf[n / 2];
        }
        p += static_cast<size_t>(h.frame_bytes);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "bench_5min_192k.mp3";
    if (argc <= 1 && !std::ifstream(path).good()) {
        // Music-like content: a few tones with vibrato over pink-ish noise.
        const std::string cmd =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
            "\"aevalsrc=0.2*sin(2*PI*(220+3*sin(5*t))*t)+0.1*sin(2*PI*1330*t)*sin(PI*t/7)+0.05*(random(0)-0.5)|"
            "0.2*sin(2*PI*(330+4*sin(3*t))*t)+0.1*sin(2*PI*2450*t)+0.05*(random(1)-0.5):s=44100:d=300\" "
            "-f wav - | lame --quiet -t -b 192 -m j - '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "cannot make %s (ffmpeg and lame needed)\n", path.c_str());
            return 1;
        }
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }

    float sink = 0;
    double ours = 1e9;
    double theirs = 1e9;
    size_t samples = 0;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        samples = decode_all(data, &sink);
        ours = std::min(ours, seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        const std::string cmd = "mpg123 -t -q '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "mpg123 failed\n");
            return 1;
        }
        theirs = std::min(theirs, seconds_since(t0));
    }
    std::printf("file: %s (%.1f s of audio)\n", path.c_str(), static_cast<double>(samples) / 2 / 44100);
    std::printf("orvo frame decoder: %.3f s\nmpg123 -t -q:       %.3f s\nratio orvo/mpg123:  %.2f%s\n", ours,
                theirs, ours / theirs, sink == 12345.0f ? " " : "");
    return 0;
}
