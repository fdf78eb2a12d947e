// Diagnostic lines with a severity, optional time stamp, thread and source
// position, written to standard error and to an optional log stream. Nothing
// is written unless a threshold is lowered or a log stream is set.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

namespace netbase {

class StreamInterface;

enum LoggingSeverity { LS_SENSITIVE = 0, LS_VERBOSE = 1, LS_INFO = 2, LS_WARNING = 3, LS_ERROR = 4, NO_LOGGING = 5 };
// What the error code of a line means: none, an errno value, a system code.
enum LogErrorKind { ERRCTX_NONE = 0, ERRCTX_ERRNO = 1, ERRCTX_SYSTEM = 2 };

void SetDebugLogThreshold(int min_severity);
// Takes ownership of `stream` (deleting the previous one); null switches the
// stream off.
void SetLogStream(StreamInterface* stream, int min_severity);
void SetLogTimestamps(bool on);
void SetLogThreadIds(bool on);
// The time origin of the stamps is now.
void ResetLogClock();

struct ErrorCodeName {
    long code;
    const char* name;  // null or empty ends a table
};
// "No error" for 0, the table's name for the code, else "0x%08lx".
std::string ErrorCodeText(long code, const ErrorCodeName* table);

// One line being built; it is written when it goes out of scope.
class LogLine {
public:
    LogLine(const char* file, int line, int severity, int error_kind = ERRCTX_NONE, long error = 0,
            const char* module = nullptr);
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    std::ostream& stream() { return text_; }
    // Whether a line of that severity would be written anywhere.
    static bool Loggable(int severity);

private:
    std::ostringstream text_;
    int severity_;
    std::string error_context_;
};

// Data logger of the logging adapters: it writes nothing.
void LogMultiline(int level, const char* label, bool input, const void* data, size_t length, bool hex_mode);

}  // namespace netbase
