/*
 * Prints formatted diagnostic text to standard output under one lock, remembering whether the last
 * text left its line open.
 */
#include "platform/debug_print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace platform {

void DebugPrint(const char* format, ...) {
    static std::mutex mutex;
    static bool line_open = false;
    std::lock_guard<std::mutex> lock(mutex);
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0) return;
    if (line_open && text[0] != '\b') std::fputc('\n', stdout);
    std::fputs(text, stdout);
    // n counts the untruncated text, so the length is measured on the buffer: a 2000-character
    // message leaves 1023 characters here.
    const size_t len = std::strlen(text);
    line_open = text[len - 1] != '\n';
    std::fflush(stdout);
}

bool DebugOutputIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    return terminal;
}

}  // namespace platform
