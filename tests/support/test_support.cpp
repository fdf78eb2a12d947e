/*
 * Gives tests their scratch files, child processes and audio measurements. The process helpers run
 * the work in a forked child, so a kill or a runaway ends there and the parent learns the outcome
 * from the wait status. WAV writing and reading go through the whole-file byte helpers and share
 * the Pcm16 form. Its samples are interleaved, and the level and frequency measurements pick one
 * channel out of such a sequence.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvo_test {

std::string MediaPath(const std::string& name) { return std::string(ORVO_TEST_MEDIA_DIR) + "/" + name; }

// Runs save in a child that may not grow a file past limit bytes. The write that meets the limit
// raises SIGXFSZ, so true means the child died there; a save that finishes, or dies otherwise,
// gives false.
bool KilledMidway(const std::function<void()>& save, long limit) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // An ignored signal stays ignored across fork; the write would then fail with EFBIG and
        // the child would live on.
        std::signal(SIGXFSZ, SIG_DFL);
        // The default action of SIGXFSZ also dumps core, which this suppresses.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        ::setrlimit(RLIMIT_FSIZE, &size);
        save();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

long ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0, resident = 0;
    // The second field of statm is the resident set, counted in pages. If the process is gone,
    // both values stay 0.
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Gives back the child's exit status, of which only the low 8 bits survive: work returning 256
// reads as 0. A failed fork, a death by signal and a crossed time or memory bound all give -1.
int GuardedChildResult(const std::function<int()>& work, double guard_seconds, long max_resident_bytes) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(work());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(guard_seconds);
    int status = 0;
    // WNOHANG returns 0 while the child runs, so both bounds are checked about every 5 ms; a
    // shorter memory peak can pass unnoticed.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline || ResidentBytes(child) > max_resident_bytes) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SocketDir::SocketDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char templ[] = "/tmp/orvo-XXXXXX";
    if (::mkdtemp(templ)) path_ = templ;
    EXPECT_FALSE(path_.empty()) << "no folder under /tmp: " << std::strerror(errno);
}

SocketDir::~SocketDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TempDir(const std::string& name) {
    namespace fs = std::filesystem;
    // ctest runs each test in its own process, several at once: the folder
    // carries the running test's name so that tests sharing a fixture never
    // clear each other's files.
    std::string owner = "no-test";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        owner = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would nest folders: Sizes/Bmp.Reads/3
    // becomes Sizes_Bmp.Reads_3.
    for (char& c : owner)
        if (c == '/') c = '_';
    fs::path dir = fs::path(ORVO_TEST_MEDIA_DIR).parent_path() / "tmp" / owner / name;
    // Each call starts from an empty folder, so asking twice for one name within a test discards
    // the first call's files.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The top byte is widened before its shift, as 0x80 and above would not fit a signed int.
static uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
static uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void WriteWav(const std::string& path, const Pcm16& pcm) {
    auto put = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto channels = static_cast<uint32_t>(pcm.channels);
    const auto data_bytes = static_cast<uint32_t>(pcm.samples.size() * 2);
    std::string file = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36.
    put(file, 36 + data_bytes, 4);
    file += "WAVEfmt ";
    put(file, 16, 4);
    put(file, 1, 2);  // PCM
    put(file, channels, 2);
    put(file, static_cast<uint32_t>(pcm.rate), 4);
    put(file, static_cast<uint32_t>(pcm.rate) * channels * 2, 4);
    put(file, channels * 2, 2);
    put(file, 16, 2);
    file += "data";
    put(file, data_bytes, 4);
    for (const int16_t v : pcm.samples) put(file, static_cast<uint16_t>(v), 2);
    WriteFileBytes(path, file);
}

// Walks the chunks until the first data chunk after a fmt chunk, skipping others. Only 16-bit PCM
// is accepted. On false, channels and rate may already have been overwritten.
bool ReadWav(const std::string& path, Pcm16* out) {
    const std::string bytes = ReadFileBytes(path);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    size_t pos = 12;
    bool have_fmt = false;
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = Le32(p + pos + 4);
        const unsigned char* body = p + pos + 8;
        // Every later read of the body relies on this check that the chunk ends within the file.
        if (pos + 8 + size > bytes.size()) return false;
        if (std::memcmp(p + pos, "fmt ", 4) == 0 && size >= 16) {
            if (Le16(body) != 1 || Le16(body + 14) != 16) return false;
            out->channels = Le16(body + 2);
            out->rate = static_cast<int>(Le32(body + 4));
            have_fmt = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0 && have_fmt) {
            // An odd last byte is dropped.
            out->samples.resize(size / 2);
            std::memcpy(out->samples.data(), body, out->samples.size() * 2);
            return true;
        }
        // Chunks start at even offsets: a body of 5 bytes advances by 14, not 13.
        pos += 8 + size + (size & 1);
    }
    return false;
}

// Level of one channel over a range of frames, with full scale as 1.0: a constant 16384 gives 0.5.
double Rms(const std::vector<int16_t>& s, int channels, int channel, size_t first, size_t count) {
    const size_t frames = s.size() / static_cast<size_t>(channels);
    if (first >= frames) return 0;
    // Compares before adding, so a huge count meaning "to the end" cannot overflow. With 100
    // frames, first 90 and count 20 end at 100.
    const size_t last = count > frames - first ? frames : first + count;
    double sum = 0;
    for (size_t i = first; i < last; ++i) {
        const double v = s[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)] / 32768.0;
        sum += v * v;
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
}

// Tries each frequency from lo to hi in 1 Hz steps with the Goertzel recurrence and keeps the
// strongest; on a tie the lower one stays.
double DominantFrequency(const std::vector<int16_t>& s, int channels, int channel, int rate, double lo, double hi,
                         size_t first, size_t count) {
    const size_t frames = s.size() / static_cast<size_t>(channels);
    if (first >= frames) return 0;
    const size_t n = count > frames - first ? frames - first : count;
    // Starting below zero lets silence, with power 0, settle on lo; 0 comes back when the range is
    // empty.
    double best_f = 0, best_p = -1;
    for (double f = lo; f <= hi; f += 1.0) {
        const double w = 2 * M_PI * f / rate, c = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x = s[(first + i) * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
            const double s0 = x + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Squared magnitude at f, from the last two states alone.
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > best_p) {
            best_p = power;
            best_f = f;
        }
    }
    return best_f;
}

}  // namespace orvo_test
