// The engine's diagnostic lines: plain text on standard output, one whole line
// at a time even when several threads print. A running line, rewritten in
// place by starting with backspaces, is ended before any other text follows.
#pragma once

namespace platform {

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether standard output is a terminal, where a running line can be
// rewritten in place; into a file or a pipe it would only pile up.
bool DebugOutputIsTerminal();

}  // namespace platform
