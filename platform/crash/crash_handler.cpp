/*
 * Turns a fatal signal into a dump file, a start of the helper program and then the process's
 * death by that signal. Install fills the static g_state with finished C strings and an argument
 * list, because a signal handler must not allocate, and then hooks the signals. OnFatalSignal
 * calls WriteDump, closes and unlinks what was registered, forks the helper and raises the signal
 * again with its default action. CloseOnCrash and UnlinkOnCrash may be called before or after
 * Install, but Uninstall forgets their entries.
 */
#include "platform/crash/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>

extern char** environ;

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kMaxFds = 8;
constexpr size_t kStackBytes = 64 * 1024;

// Prepared at installation; the handler only reads it.
struct State {
    bool installed = false;
    char dump_id[37] = {};
    char dump_name[48] = {};
    char program[4096] = {};
    char helper_switch[64] = {};
    char* argv[5] = {};
    char written_yes[2] = "1";
    char written_no[2] = "0";
    int fds[kMaxFds] = {};
    size_t fd_count = 0;
    char unlink_path[4096] = {};
    // Entry i belongs to kSignals[i], so Uninstall can put each one back.
    struct sigaction previous[kSignalCount] = {};
    stack_t alt_stack = {};
};
State g_state;
// Set once and not cleared, because the handler ends with the process's death.
volatile sig_atomic_t g_handling = 0;

// --- async-signal-safe writing ---

void Put(int fd, const char* text, size_t length) {
    // write may take only part of the text, so the loop goes on from there; on an error the rest
    // is dropped.
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}
void Put(int fd, const char* text) { Put(fd, text, strlen(text)); }

void PutHex(int fd, uintptr_t value) {
    char digits[2 + 2 * sizeof value];
    digits[0] = '0';
    digits[1] = 'x';
    // Works from the top four bits down at a fixed width: with 8-byte values 0x1f comes out as
    // 0x000000000000001f.
    for (size_t i = 0; i < 2 * sizeof value; ++i)
        digits[2 + i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof value - 1 - i))) & 0xF];
    Put(fd, digits, sizeof digits);
}

void PutDecimal(int fd, long value) {
    char digits[24];
    size_t n = sizeof digits;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the lowest long from overflowing. Digits fill the
    // buffer from its end: -42 stores 2, 4, then the minus sign, and the output starts at index
    // 21.
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[--n] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) digits[--n] = '-';
    Put(fd, digits + n, sizeof digits - n);
}

void CopyFile(int out, const char* path) {
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) > 0) Put(out, buffer, static_cast<size_t>(n));
    close(in);
}

bool WriteDump(int signal_number, siginfo_t* info, void* context) {
    // O_EXCL refuses an existing file or link of that name, and mode 0600 leaves the dump, which
    // holds raw memory, to its owner.
    const int fd = open(g_state.dump_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    Put(fd, "orvo-dump 1\nsignal ");
    PutDecimal(fd, signal_number);
    Put(fd, "\nid ");
    Put(fd, g_state.dump_id);
    Put(fd, "\npid ");
    PutDecimal(fd, getpid());
    Put(fd, "\naddress ");
    PutHex(fd, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    Put(fd, "\n");
    // Stays 0 without a context or on another processor type, and the stack section is then left
    // out.
    uintptr_t stack_pointer = 0;
#if defined(__x86_64__)
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        Put(fd, "registers");
        for (int i = 0; i < NGREG; ++i) {
            Put(fd, " ");
            PutHex(fd, static_cast<uintptr_t>(uc->uc_mcontext.gregs[i]));
        }
        Put(fd, "\n");
        stack_pointer = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
    }
#else
    (void)context;
#endif
    if (stack_pointer) {
        // The top of the faulting stack, as far as it is mapped: write(2)
        // fails cleanly on an unmapped page instead of faulting here. The raw
        // system call, because the stack holds what memory checkers forbid reading.
        Put(fd, "stack ");
        PutHex(fd, stack_pointer);
        Put(fd, "\n");
        for (size_t done = 0; done < kStackBytes; done += 4096) {
            const char* from = reinterpret_cast<const char*>(stack_pointer + done);
            const size_t chunk = 4096 - ((stack_pointer + done) & 4095);
            if (syscall(SYS_write, fd, from, chunk < kStackBytes - done ? chunk : kStackBytes - done) <= 0) break;
        }
        Put(fd, "\nend-stack\n");
    }
    Put(fd, "backtrace\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    // Writes straight to the descriptor; backtrace_symbols would allocate its result.
    backtrace_symbols_fd(frames, count, fd);
    Put(fd, "maps\n");
    CopyFile(fd, "/proc/self/maps");
    close(fd);
    return true;
}

void OnFatalSignal(int signal_number, siginfo_t* info, void* context) {
    if (g_handling) {
        // A fault inside the handler: die at once by the signal.
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    g_handling = 1;
    const bool written = WriteDump(signal_number, info, context);
    // Closed before fork, so the child inherits no copy that would keep the descriptor's file
    // open.
    for (size_t i = 0; i < g_state.fd_count; ++i) close(g_state.fds[i]);
    if (g_state.unlink_path[0]) unlink(g_state.unlink_path);
    // The one argument not known at installation.
    g_state.argv[3] = written ? g_state.written_yes : g_state.written_no;
    const pid_t child = fork();
    if (child == 0) {
        execve(g_state.program, g_state.argv, environ);
        // execve returns only on failure; _exit then skips the exit handlers and the stdio buffers
        // copied from the parent.
        _exit(127);
    }
    signal(signal_number, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and ends the process
    // on return.
    raise(signal_number);
}

void MakeUuid(char out[37]) {
    std::random_device random;
    uint8_t bytes[16];
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    // Version 4 goes into the high half of byte 6 and the variant into the top two bits of byte 8:
    // 0x3c becomes 0x4c, 0xff becomes 0xbf.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    size_t n = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out[n++] = '-';
        out[n++] = "0123456789abcdef"[bytes[i] >> 4];
        out[n++] = "0123456789abcdef"[bytes[i] & 0xF];
    }
    out[n] = '\0';
}

void CopyText(char* out, size_t size, const std::string& text) {
    // Cuts the text to size - 1 bytes to keep room for the null: a 64-byte field holds at most 63.
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

bool CrashHandler::Install(const std::string& helper_program, const std::string& helper_switch) {
    if (g_state.installed || helper_program.empty()) return false;
    MakeUuid(g_state.dump_id);
    CopyText(g_state.dump_name, sizeof g_state.dump_name, std::string(g_state.dump_id) + ".dmp");
    CopyText(g_state.program, sizeof g_state.program, helper_program);
    CopyText(g_state.helper_switch, sizeof g_state.helper_switch, helper_switch);
    g_state.argv[0] = g_state.program;
    g_state.argv[1] = g_state.helper_switch;
    g_state.argv[2] = g_state.dump_id;
    g_state.argv[3] = g_state.written_no;
    g_state.argv[4] = nullptr;
    // Loads what backtrace() needs now, not inside the handler.
    void* frame[1];
    backtrace(frame, 1);
    // Must hold the handler's frames, among them CopyFile's 4096-byte buffer.
    g_state.alt_stack.ss_size = 64 * 1024 + SIGSTKSZ;
    g_state.alt_stack.ss_sp = new char[g_state.alt_stack.ss_size];
    g_state.alt_stack.ss_flags = 0;
    sigaltstack(&g_state.alt_stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK lets the handler run after a stack overflow, when the normal stack has no room
    // left.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_state.previous[i]);
    g_state.installed = true;
    return true;
}

void CrashHandler::Uninstall() {
    if (!g_state.installed) return;
    // The old handlers go back first: with the alternate stack freed earlier, a signal would run
    // on freed memory.
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_state.previous[i], nullptr);
    stack_t disable = {};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    delete[] static_cast<char*>(g_state.alt_stack.ss_sp);
    g_state.alt_stack = {};
    g_state.fd_count = 0;
    g_state.unlink_path[0] = '\0';
    g_state.installed = false;
}

void CrashHandler::CloseOnCrash(int fd) {
    if (fd >= 0 && g_state.fd_count < kMaxFds) g_state.fds[g_state.fd_count++] = fd;
}

void CrashHandler::UnlinkOnCrash(const std::string& path) {
    // A later call replaces the path; an empty one cancels it.
    CopyText(g_state.unlink_path, sizeof g_state.unlink_path, path);
}

std::string CrashHandler::DumpId() { return g_state.dump_id; }

}  // namespace platform
