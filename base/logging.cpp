/*
 * Collects a log line in memory and writes it in one piece when the LogLine is destroyed. The
 * settings are one process-wide object behind a mutex: the constructor copies what it needs for
 * the prefix and formats without the lock, and the destructor takes the lock again to write.
 * Thresholds are therefore compared at the end of a line's life, not at its start. Standard error
 * and the log stream have separate thresholds, and the lower of the two answers Loggable.
 */
#include "base/logging.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <memory>
#include <mutex>

#include "base/byte_stream.h"
#include "base/time.h"

namespace netbase {

namespace {

// Indexed by the severity value, so the order of the names must follow LoggingSeverity.
const char* SeverityName(int severity) {
    static const char* const kNames[] = {"Sensitive", "Verbose", "Info", "Warning", "Error"};
    return severity >= 0 && severity <= 4 ? kNames[severity] : "<unknown>";
}

struct Settings {
    std::mutex mutex;
    bool timestamps = false;
    bool thread_ids = false;
    int debug_threshold = NO_LOGGING;
    int stream_threshold = NO_LOGGING;
    std::unique_ptr<StreamInterface> stream;
    int threshold = NO_LOGGING;
    int position_threshold = LS_WARNING;
    uint32_t origin = 0;

    // Call with the mutex held after either threshold changes. With debug at 5 and stream at 2 the
    // result is 2, so Loggable(2) is true though standard error stays silent.
    void Recompute() { threshold = std::min(debug_threshold, stream_threshold); }
};

Settings& Get() {
    static Settings* settings = new Settings;  // outlives every static destructor that might log
    return *settings;
}

}  // namespace

void SetDebugLogThreshold(int min_severity) {
    Settings& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.debug_threshold = min_severity;
    s.Recompute();
}

void SetLogStream(StreamInterface* stream, int min_severity) {
    Settings& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaced under the lock, so no other thread is writing to the old stream while it is
    // deleted.
    s.stream.reset(stream);
    s.stream_threshold = stream ? min_severity : NO_LOGGING;
    s.Recompute();
}

void SetLogTimestamps(bool on) {
    Settings& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.timestamps = on;
}

void SetLogThreadIds(bool on) {
    Settings& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.thread_ids = on;
}

void ResetLogClock() {
    Settings& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.origin = TickNow();
}

std::string ErrorCodeText(long code, const ErrorCodeName* table) {
    if (code == 0) return "No error";
    // A null table is allowed and goes straight to the hexadecimal form: code 5 gives
    // "0x00000005".
    for (const ErrorCodeName* e = table; e && e->name && *e->name; ++e)
        if (e->code == code) return e->name;
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%08lx", static_cast<unsigned long>(code));
    return buffer;
}

bool LogLine::Loggable(int severity) {
    Settings& s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    return severity >= s.threshold;
}

LogLine::LogLine(const char* file, int line, int severity, int error_kind, long error, const char*)
    : severity_(severity) {
    Settings& s = Get();
    bool timestamps, thread_ids;
    int position_threshold;
    uint32_t origin;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        timestamps = s.timestamps;
        thread_ids = s.thread_ids;
        position_threshold = s.position_threshold;
        origin = s.origin;
    }
    if (timestamps) {
        // Milliseconds split into seconds and rest: 65432 is shown as "[065:432] ".
        const uint32_t elapsed = static_cast<uint32_t>(TicksSince(origin));
        text_ << "[" << std::setfill('0') << std::setw(3) << elapsed / 1000 << ":" << std::setw(3) << elapsed % 1000
              << "] ";
    }
    // Back to decimal afterwards, or the line number and the caller's own numbers would come out
    // in hexadecimal.
    if (thread_ids) text_ << "[" << std::hex << static_cast<long>(syscall(SYS_gettid)) << std::dec << "] ";
    if (severity >= position_threshold && file) {
        const char* base = file;
        for (const char* p = file; *p; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        text_ << SeverityName(severity) << "(" << base << ":" << line << "): ";
    }
    if (error_kind != ERRCTX_NONE) {
        char code[24];
        std::snprintf(code, sizeof(code), "[0x%08lx]", static_cast<unsigned long>(error) & 0xFFFFFFFFul);
        error_context_ = code;
        // System message tables do not exist here, so only errno values get a text.
        if (error_kind == ERRCTX_ERRNO) {
            char buffer[256];
            // This strerror_r returns the text's address, which need not be `buffer`, so the
            // returned pointer is the one to read.
            const char* message = strerror_r(static_cast<int>(error), buffer, sizeof(buffer));
            if (message && *message) error_context_ += std::string(" ") + message;
        }
    }
}

LogLine::~LogLine() {
    // Held back until now so that it follows the text the caller streamed in.
    if (!error_context_.empty()) text_ << " : " << error_context_;
    text_ << "\n";
    const std::string line = text_.str();
    Settings& s = Get();
    // One lock over both writes keeps lines of different threads from mixing. The mutex is not
    // recursive, so a stream must not log from within WriteFully.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (severity_ >= s.debug_threshold) std::fwrite(line.data(), 1, line.size(), stderr);
    if (severity_ >= s.stream_threshold && s.stream) s.stream->WriteFully(line.data(), line.size(), nullptr, nullptr);
}

void LogMultiline(int, const char*, bool, const void*, size_t, bool) {}

}  // namespace netbase
