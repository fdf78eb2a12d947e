// The engine's MPEG audio decoding against mpg123, on one core (run it under
// `taskset -c N`, as `make bench` does), each figure taken in pairs run back
// to back (orvo, mpg123, orvo, mpg123, ...) so that both sides see the same
// machine load; prints the medians and the median of the pair ratios.
//
//   decode-only    our frame decoder over the file's frames, already in
//                  memory, against mpg123 -q -t's whole-process time less
//                  its start-up (its time on the 0.1-second file, taken in
//                  the same pair)
//   whole process  orvo-decode FILE /dev/null against mpg123 -q -t FILE
//   start-up       both on the 0.1-second file
//   peak memory    the largest resident size of each process, as GNU time
//                  reports it (a child's own figure from wait4 would carry
//                  this program's size, which the child starts as)
//
// The media are made once, with ffmpeg and lame, into the media folder.
//   bench_mpeg_decode [--runs N] [--media DIR] [--orvo-decode PATH]
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/decoders/mpeg_frame_decoder.h"
#include "engine/decoders/mpeg_kernels.h"

extern char** environ;

namespace {

struct media {
    const char* file;
    const char* what;
    const char* make;  // shell command; $SRC is the 5-minute source, $OUT the file
};

// Music-like content: tones with vibrato over a little noise, differing per channel.
const char* const kSource =
    "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
    "\"aevalsrc=0.2*sin(2*PI*(220+3*sin(5*t))*t)+0.1*sin(2*PI*1330*t)*sin(PI*t/7)+0.05*(random(0)-0.5)|"
    "0.2*sin(2*PI*(330+4*sin(3*t))*t)+0.1*sin(2*PI*2450*t)+0.05*(random(1)-0.5):s=44100:d=300\" ";

const media kFiles[] = {
    {"l3_192k_stereo.mp3", "layer III 192 kbit/s stereo", "-f wav - | lame --quiet -b 192 -m s - \"$OUT\""},
    {"l3_vbr_joint.mp3", "layer III VBR joint stereo", "-f wav - | lame --quiet -V 2 -m j - \"$OUT\""},
    {"l2_256k_stereo.mp2", "layer II 256 kbit/s stereo", "-c:a mp2 -b:a 256k \"$OUT\""},
};
const char* const kShortFile = "l3_0.1s.mp3";

struct run {
    double seconds = 0;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs a program with its output thrown away; wall time and peak resident size.
run spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&io);
    if (err != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(err));
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return r;
}

// Peak resident size of a program's run in MB, measured by GNU time.
double peak_mb(std::vector<std::string> args) {
    char report[] = "/tmp/bench_mpeg_peak_XXXXXX";
    const int fd = mkstemp(report);
    if (fd < 0) return 0;
    close(fd);
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    spawn(args);
    std::ifstream in(report);
    double kb = 0;
    in >> kb;
    unlink(report);
    return kb / 1024;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file's frames, found by their headers as the parser would.
std::vector<std::pair<size_t, size_t>> split_frames(const std::vector<uint8_t>& d) {
    std::vector<std::pair<size_t, size_t>> frames;
    size_t p = 0;
    while (p + 4 <= d.size()) {
        engine::mpeg_header h;
        if (!engine::parse_mpeg_header(&d[p], &h)) {
            ++p;
            continue;
        }
        const size_t len = std::min(static_cast<size_t>(h.frame_bytes), d.size() - p);
        frames.emplace_back(p, len);
        p += len;
    }
    return frames;
}

double decode_in_process(const std::vector<uint8_t>& d, const std::vector<std::pair<size_t, size_t>>& frames,
                         float* sink) {
    const auto t0 = std::chrono::steady_clock::now();
    engine::mpeg_frame_decoder dec;
    static float buf[engine::mpeg_frame_decoder::kMaxSamples];
    for (const auto& [at, len] : frames) {
        int n = 0;
        if (dec.decode(&d[at], len, buf, engine::mpeg_frame_decoder::kMaxSamples, &n)) *sink += buf[n / 2];
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool make_media(const std::string& dir) {
    mkdir(dir.c_str(), 0755);
    for (const media& m : kFiles) {
        const std::string out = dir + "/" + m.file;
        if (access(out.c_str(), R_OK) == 0) continue;
        std::string cmd = std::string("OUT='") + out + "'; " + kSource + m.make;
        std::printf("making %s ...\n", out.c_str());
        std::fflush(stdout);
        if (std::system(cmd.c_str()) != 0) return false;
    }
    const std::string shortest = dir + "/" + kShortFile;
    if (access(shortest.c_str(), R_OK) != 0) {
        const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                "'sine=frequency=440:sample_rate=44100:duration=0.1' -ac 2 -f wav - | "
                                "lame --quiet -b 128 - '" + shortest + "'";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    return true;
}

std::string processor_name() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown processor";
}

void print_pinning() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    if (CPU_COUNT(&set) == 1) {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) std::printf("pinned to processor %d\n", c);
    } else {
        std::printf("not pinned (%d processors allowed): run under taskset -c N for figures to quote\n",
                    CPU_COUNT(&set));
    }
}

// A target of 0: none set for this row.
void print_row(const char* what, double ours, double theirs, double ratio, double target) {
    std::printf("  %-28s %9.3f %9.3f   %7.2f", what, ours, theirs, ratio);
    if (target > 0) std::printf("   (target <= %.1f)", target);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    std::string dir = "bench-media";
    std::string orvo_decode = ORVO_DECODE_PATH;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--media") dir = argv[i + 1];
        else if (a == "--orvo-decode") orvo_decode = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: bench_mpeg_decode [--runs N] [--media DIR] [--orvo-decode PATH]\n");
            return 2;
        }
    }
    if (!make_media(dir)) {
        std::fprintf(stderr, "cannot make the media in %s (ffmpeg and lame needed)\n", dir.c_str());
        return 1;
    }
    const std::string shortest = dir + "/" + kShortFile;
    std::printf("processor: %s\n", processor_name().c_str());
    print_pinning();
    std::printf("decode path: %s; %d pairs per figure, medians; ratio = median of orvo/mpg123 per pair\n",
                engine::mpeg::choose_kernels().name, runs);

    float sink = 0;
    std::printf("\ndecode-only: frame decoder in process vs mpg123 -q -t less its start-up (seconds)\n");
    std::printf("  %-28s %9s %9s   %7s\n", "file", "orvo", "mpg123", "ratio");
    for (const media& m : kFiles) {
        const std::string path = dir + "/" + m.file;
        const std::vector<uint8_t> data = read_file(path);
        const auto frames = split_frames(data);
        std::vector<double> ours, theirs, ratios;
        decode_in_process(data, frames, &sink);  // warms caches and tables
        for (int r = 0; r < runs; ++r) {
            const double o = decode_in_process(data, frames, &sink);
            const double whole = spawn({"mpg123", "-q", "-t", path}).seconds;
            const double start = spawn({"mpg123", "-q", "-t", shortest}).seconds;
            const double t = std::max(whole - start, 1e-6);
            ours.push_back(o);
            theirs.push_back(t);
            ratios.push_back(o / t);
        }
        print_row(m.what, median(ours), median(theirs), median(ratios), 1.0);
    }

    std::printf("\nwhole process: orvo-decode FILE /dev/null vs mpg123 -q -t FILE (seconds)\n");
    std::printf("  %-28s %9s %9s   %7s\n", "file", "orvo", "mpg123", "ratio");
    for (const media& m : kFiles) {
        const std::string path = dir + "/" + m.file;
        std::vector<double> ours, theirs, ratios;
        for (int r = 0; r < runs; ++r) {
            const run o = spawn({orvo_decode, path, "/dev/null"});
            const run t = spawn({"mpg123", "-q", "-t", path});
            ours.push_back(o.seconds);
            theirs.push_back(t.seconds);
            ratios.push_back(o.seconds / t.seconds);
        }
        print_row(m.what, median(ours), median(theirs), median(ratios), &m == &kFiles[0] ? 1.1 : 0);
    }

    std::printf("\nstart-up: both on a 0.1-second layer III file (milliseconds)\n");
    std::vector<double> ours, theirs, ratios;
    for (int r = 0; r < runs; ++r) {
        const run o = spawn({orvo_decode, shortest, "/dev/null"});
        const run t = spawn({"mpg123", "-q", "-t", shortest});
        ours.push_back(o.seconds * 1000);
        theirs.push_back(t.seconds * 1000);
        ratios.push_back(o.seconds / t.seconds);
    }
    print_row("0.1-second file", median(ours), median(theirs), median(ratios), 3.0);

    std::printf("\npeak memory: largest resident size while decoding (MB)\n");
    for (const char* file : {kFiles[0].file, kShortFile}) {
        const std::string path = dir + "/" + file;
        std::vector<double> peak_ours, peak_theirs, peak_ratio;
        for (int r = 0; r < runs; ++r) {
            const double o = peak_mb({orvo_decode, path, "/dev/null"});
            const double t = peak_mb({"mpg123", "-q", "-t", path});
            peak_ours.push_back(o);
            peak_theirs.push_back(t);
            peak_ratio.push_back(o / t);
        }
        print_row(file == kShortFile ? "0.1-second file" : kFiles[0].what, median(peak_ours), median(peak_theirs),
                  median(peak_ratio), 1.5);
    }
    return sink == 12345.0f ? 3 : 0;
}
