// Helpers shared by the tests: where the generated media live, reading WAV
// and raw PCM, and simple measurements of what a test hears.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvo_test {

// Full path of a generated media file (see tests/fixtures/make-media.sh).
std::string MediaPath(const std::string& name);
// A fresh empty folder under the build tree for one test's files, kept apart
// per running test (suite and name) so that parallel tests never share it.
std::string TempDir(const std::string& name);

// A fresh private folder under /tmp for sockets: a socket's path has at most
// 107 bytes, which a folder in a deep build tree may pass. Removed with what
// it holds when it goes.
class SocketDir {
public:
    SocketDir();
    ~SocketDir();
    SocketDir(const SocketDir&) = delete;
    SocketDir& operator=(const SocketDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Pcm16 {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Reads a canonical PCM WAV file; false when the file is not one.
bool ReadWav(const std::string& path, Pcm16* out);
// Writes one, as ReadWav reads it.
void WriteWav(const std::string& path, const Pcm16& pcm);

// Root mean square of one channel of interleaved samples, in full-scale units.
double Rms(const std::vector<int16_t>& interleaved, int channels, int channel, size_t first = 0,
           size_t count = SIZE_MAX);
// Frequency (Hz) of the strongest component of one channel, by a Goertzel scan
// in 1 Hz steps between lo and hi.
double DominantFrequency(const std::vector<int16_t>& interleaved, int channels, int channel, int rate,
                         double lo, double hi, size_t first = 0, size_t count = 8192);

// Runs `save` in a child process that the kernel kills (SIGXFSZ) once it has
// written `limit` bytes to one file: a save cut off midway, as by a crash.
// True when the child died that way.
bool KilledMidway(const std::function<void()>& save, long limit = 4096);

// The resident memory of a process in bytes; 0 once it is gone.
long ResidentBytes(pid_t pid);

// Runs `work` in a child process and gives its exit code (`work`'s result),
// or -1 when the child had to be killed: it was still running after
// `guard_seconds` or held more than `max_resident_bytes`. A guard, not a
// measure: it keeps a fault that blocks (a named pipe waited on) or reads
// without end (a device) from hanging the suite or filling the machine.
int GuardedChildResult(const std::function<int()>& work, double guard_seconds = 20,
                       long max_resident_bytes = 1L << 30);

// The names of the entries of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& dir);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace orvo_test
