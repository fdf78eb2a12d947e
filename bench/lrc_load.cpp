// Loading an LRC file of 1,000,000 bytes (50,000 timed lines) into a line
// list, as a lyrics window loads it: lines in ascending order in the file,
// and the same lines in descending order (the loader keeps its list sorted,
// so the order in the file must not make it slower by much). Target: under
// 50 ms per load on one core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lyrics/lyric_line.h"

namespace {

constexpr int kLines = 50000;

std::string LrcText(bool descending) {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    char line[64];
    for (int i = 0; i < kLines; ++i) {
        const int hundredths = i * 11;  // up to 91 minutes: two digits
        std::snprintf(line, sizeof line, "[%02d:%02d.%02d]line%05d\n", hundredths / 6000, hundredths / 100 % 60,
                      hundredths % 100, i);
        lines.push_back(line);
    }
    std::string text;
    if (descending)
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) text += *it;
    else
        for (const auto& l : lines) text += l;
    return text;
}

class LrcFile {
public:
    explicit LrcFile(bool descending) {
        path_ = (std::filesystem::temp_directory_path() / "orvo-bench-lrc.XXXXXX").string();
        const int fd = mkstemp(path_.data());
        if (fd < 0) std::abort();
        close(fd);
        const std::string text = LrcText(descending);
        std::ofstream(path_, std::ios::binary) << text;
        size_ = text.size();
    }
    ~LrcFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    size_t size() const { return size_; }

private:
    std::string path_;
    size_t size_ = 0;
};

void LoadLrc(benchmark::State& state) {
    const LrcFile file(state.range(0) != 0);
    std::deque<lyrics::LyricLine> lines;
    for (auto _ : state) {
        if (!lyrics::load_lrc_lines(file.path(), &lines) || lines.size() != kLines) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(LoadLrc)->ArgName("descending")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
