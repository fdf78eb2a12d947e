// The SHA-256 of a 64 MiB update package, as the update check and the
// install offer compute it (target: under 0.3 s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/digest/sha256.h"

namespace {

const std::string kPackage = "/tmp/orvo-bench-package.mar";

// A block of 1 MiB is written 64 times, 67,108,864 bytes in all. The fixed seed 7 gives the same
// bytes on each run, so times can be compared. When the file cannot be opened, both the writing
// and the closing are skipped and the path is returned all the same.
std::string MakePackage() {
    const std::string& path = kPackage;
    std::vector<unsigned char> block(1 << 20);
    std::mt19937 rng(7);
    for (auto& b : block) b = static_cast<unsigned char>(rng());
    FILE* f = std::fopen(path.c_str(), "wb");
    for (int i = 0; f && i < 64; ++i) std::fwrite(block.data(), 1, block.size(), f);
    if (f) std::fclose(f);
    return path;
}

void BM_PackageDigest64MiB(benchmark::State& state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count: the file is written once, before the timed loop.
    static const std::string path = MakePackage();
    for (auto _ : state) benchmark::DoNotOptimize(platform::Sha256OfFile(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_PackageDigest64MiB)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(kPackage.c_str());
    return 0;
}
