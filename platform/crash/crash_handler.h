// The crash handler. After SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT it
// writes "ID.dmp" into the current folder (ID a fresh UUID; the dump holds
// "orvo-dump 1", "signal N", the faulting address, the registers, the top of
// the stack, the call addresses and the memory map), closes the descriptors
// it was told to close, starts the helper program with
// [helper_switch, ID, "1" or "0" (dump written)] and lets the signal end the
// process. Everything the handler needs is prepared at installation; inside
// it only async-signal-safe calls are made, on an alternate stack.
#pragma once

#include <string>

namespace platform {

class CrashHandler {
public:
    // False when already installed or the helper's path is empty.
    static bool Install(const std::string& helper_program, const std::string& helper_switch);
    // Restores the previous handling of the signals.
    static void Uninstall();
    // A descriptor to close before the helper starts (at most 8), and a path
    // to unlink (at most one): what marks the instance, so the helper's new
    // start becomes the first instance.
    static void CloseOnCrash(int fd);
    static void UnlinkOnCrash(const std::string& path);
    // The id the next dump will carry.
    static std::string DumpId();
};

}  // namespace platform
