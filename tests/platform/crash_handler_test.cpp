// The crash handler in a child process: each fatal signal leaves its dump,
// closes what it was told to close and starts the helper with the dump's id.
#include "platform/crash/crash_handler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

using platform::CrashHandler;

namespace {

// The helper's one line, once it is whole (the file exists before its text).
std::string WaitForFile(const std::string& path) {
    std::string text;
    // At most 2000 tries 10 ms apart, about 20 seconds. After that the last text read is returned,
    // empty or partial, and the caller's comparison fails.
    for (int i = 0; i < 2000; ++i) {
        text = std::filesystem::exists(path) ? orvo_test::ReadFileBytes(path) : "";
        if (!text.empty() && text.back() == '\n') break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

TEST(CrashHandler, EachFatalSignalLeavesADumpAndStartsTheHelper) {
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        SCOPED_TRACE(signal_number);
        const std::string folder = orvo_test::TempDir("crash");
        const std::string helper = folder + "/helper.sh";
        orvo_test::WriteFileBytes(helper, "#!/bin/sh\necho \"$@\" > " + folder + "/helper.txt\n");
        chmod(helper.c_str(), 0755);
        const std::string marker = folder + "/marker";
        const std::string socket_path = folder + "/instance.sock";
        orvo_test::WriteFileBytes(socket_path, "");

        // The id is made in the child, so it comes back through this pipe before the crash.
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            // The dump is written to the working directory, and the parent looks for it in this
            // folder.
            if (chdir(folder.c_str()) != 0) _exit(2);
            CrashHandler::Install(helper, "-CrashHelper");
            const int held = open(marker.c_str(), O_RDWR | O_CREAT, 0600);
            CrashHandler::CloseOnCrash(held);
            CrashHandler::UnlinkOnCrash(socket_path);
            const std::string id = CrashHandler::DumpId();
            (void)!write(report[1], id.data(), id.size());
            close(report[1]);
            if (signal_number == SIGABRT)
                abort();
            else
                raise(signal_number);
            // Reached only if the signal did not kill the child; the parent then sees a normal
            // exit and fails the WIFSIGNALED check.
            _exit(0);
        }
        // With the parent's write end closed, a child that dies before writing gives the read an
        // end of file instead of blocking it forever.
        close(report[1]);
        char id[64] = {};
        // The id must be exactly 36 bytes; the rest of the zeroed buffer ends it as a C string.
        ASSERT_EQ(read(report[0], id, sizeof id), 36);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;

        const std::string dump = orvo_test::ReadFileBytes(folder + "/" + id + ".dmp");
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(dump.rfind("orvo-dump 1\nsignal " + std::to_string(signal_number) + "\nid " + id + "\n", 0), 0u)
            << dump.substr(0, 200);
        EXPECT_NE(dump.find("\nbacktrace\n"), std::string::npos);
        EXPECT_NE(dump.find("\nmaps\n"), std::string::npos);
        // The helper is a process of its own and may finish after the child is gone, hence the
        // wait. The final 1 says that a dump was written; the test below gets 0.
        EXPECT_EQ(WaitForFile(folder + "/helper.txt"), "-CrashHelper " + std::string(id) + " 1\n");
        EXPECT_FALSE(std::filesystem::exists(socket_path));
    }
}

TEST(CrashHandler, AnUnwritableFolderStillStartsTheHelper) {
    const std::string folder = orvo_test::TempDir("crash");
    const std::string helper = folder + "/helper.sh";
    orvo_test::WriteFileBytes(helper, "#!/bin/sh\necho \"$@\" > " + folder + "/helper.txt\n");
    chmod(helper.c_str(), 0755);
    const pid_t child = fork();
    if (child == 0) {
        // No file can be created in /proc, so the dump fails while the helper, which writes to an
        // absolute path, still can.
        if (chdir("/proc") != 0) _exit(2);
        CrashHandler::Install(helper, "-CrashHelper");
        raise(SIGSEGV);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    const std::string args = WaitForFile(folder + "/helper.txt");
    // This child does not send its id back, so only the end of the line is compared.
    EXPECT_EQ(args.substr(args.size() - 3), " 0\n") << args;
}

}  // namespace
