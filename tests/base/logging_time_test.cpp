/*
 * Exercises wrapping tick arithmetic, the filtering and layout of log lines, error code text and
 * ICMP echoes on the loopback interface. The clock offset and the log settings are shared by the
 * whole process, so the tests that change them put them back at their end. The ping tests depend
 * on what the system permits: where a socket or namespace is refused they skip, but with CI set to
 * "true" they fail instead. The packet size test works in a forked child and reports through its
 * exit code.
 */
#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>

#include "base/byte_stream.h"
#include "base/icmp_pinger.h"
#include "base/logging.h"
#include "base/time.h"

using namespace netbase;

namespace {
// The value has to be exactly "true"; an unset variable or a "1" counts as a developer's machine.
bool InCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}
}  // namespace

TEST(TimeTest, WrapSafeArithmetic) {
    // 0xFFFFFFFB is 5 below 2^32, so the unsigned difference to 5 wraps to 10. Read as signed, the
    // reverse gives -10.
    EXPECT_EQ(TickDiff(5, 0xFFFFFFFBu), 10);
    EXPECT_EQ(TickDiff(0xFFFFFFFBu, 5), -10);
    EXPECT_TRUE(TickIsBetween(10, 20, 30));
    EXPECT_FALSE(TickIsBetween(10, 31, 30));
    // Across the wrap: earlier near 2^32, later just above 0.
    EXPECT_TRUE(TickIsBetween(0xFFFFFFF0u, 0xFFFFFFF5u, 10));
    EXPECT_TRUE(TickIsBetween(0xFFFFFFF0u, 5, 10));
    EXPECT_FALSE(TickIsBetween(0xFFFFFFF0u, 100, 10));
    EXPECT_FALSE(TickIsBetween(0xFFFFFFF0u, 0xFFFFFF00u, 10));
}

TEST(TimeTest, InjectedOffsetRunsTheClockThroughTheWrap) {
    const uint32_t real = TickNow();
    // Adding this offset to the real tick gives -20, which is 0xFFFFFFEC in 32 bits. The sleep of
    // 50 ms then carries the clock past zero to about 30.
    SetTickOffsetForTest(0u - real - 20);  // 20 ms before the wrap
    const uint32_t before = TickNow();
    EXPECT_GT(before, 0xFFFFFF00u);
    usleep(50 * 1000);
    const uint32_t after = TickNow();
    EXPECT_LT(after, 1000u);
    EXPECT_GE(TicksSince(before), 50);
    EXPECT_GE(TickDiff(after, before), 50);
    // Later tests in this process read the same clock, so the offset must not outlive this one.
    SetTickOffsetForTest(0);
    EXPECT_EQ(TickAtStart(), TickAtStart());
}

TEST(LoggingTest, SilentUntilAStreamIsSet) {
    EXPECT_FALSE(LogLine::Loggable(LS_ERROR));
    // SetLogStream takes ownership. The raw pointer is kept to read the text back and is valid
    // until the stream is replaced.
    auto* sink = new MemoryStream();
    SetLogStream(sink, LS_INFO);
    EXPECT_TRUE(LogLine::Loggable(LS_INFO));
    EXPECT_FALSE(LogLine::Loggable(LS_VERBOSE));
    { LogLine(__FILE__, 10, LS_VERBOSE).stream() << "hidden"; }
    { LogLine("/a/b/src.cpp", 12, LS_INFO).stream() << "plain"; }
    { LogLine("C:\\x\\win.cpp", 34, LS_WARNING, ERRCTX_ERRNO, 2).stream() << "with errno"; }
    { LogLine("f.cpp", 1, LS_ERROR, ERRCTX_SYSTEM, 0x80090328).stream() << "system"; }
    // Info lines carry no prefix. Warnings and errors name the severity, the file without its
    // directories, for either kind of slash, and the line. A code with no known text is printed as
    // the bare number.
    EXPECT_EQ(std::string(sink->GetBuffer(), sink->GetLength()),
              "plain\n"
              "Warning(win.cpp:34): with errno : [0x00000002] No such file or directory\n"
              "Error(f.cpp:1): system : [0x80090328]\n");

    SetLogTimestamps(true);
    SetLogThreadIds(true);
    ResetLogClock();
    // Emptying the sink leaves the stamped line alone in it, as the pattern has to match the
    // entire text.
    sink->SetContents("", 0);
    { LogLine("f.cpp", 1, LS_INFO).stream() << "stamped"; }
    const std::string line(sink->GetBuffer(), sink->GetLength());
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d{3}:\d{3}\] \[[0-9a-f]+\] stamped\n)"))) << line;
    SetLogTimestamps(false);
    SetLogThreadIds(false);
    SetLogStream(nullptr, LS_INFO);  // deletes the sink
    EXPECT_FALSE(LogLine::Loggable(LS_ERROR));
}

TEST(LoggingTest, ErrorCodeText) {
    // The entry with a null name ends the table. A code that is not listed comes back as eight
    // hexadecimal digits.
    const ErrorCodeName table[] = {{7, "SEVEN"}, {0, nullptr}};
    EXPECT_EQ(ErrorCodeText(0, table), "No error");
    EXPECT_EQ(ErrorCodeText(7, table), "SEVEN");
    EXPECT_EQ(ErrorCodeText(5, table), "0x00000005");
}

TEST(IcmpPingerTest, LoopbackAnswers) {
    IcmpPinger pinger;
    if (!pinger.IsValid()) {
        if (InCi()) FAIL() << "no ICMP socket (CI runs as root)";
        GTEST_SKIP() << "no raw or datagram ICMP socket here";
    }
    EXPECT_EQ(pinger.Ping(0x7F000001, 56, 2000, 64, true), IcmpPinger::PING_SUCCESS);
    EXPECT_EQ(pinger.Ping(0x7F000001, 1400, 2000, 64, false), IcmpPinger::PING_SUCCESS);
}

// In a private network namespace whose loopback has an MTU of 1400, an echo
// that may not be fragmented and does not fit is refused at once.
TEST(IcmpPingerTest, TooBigWithoutFragmentation) {
    // unshare moves the calling process into the new namespace, so a child does it and the test
    // process keeps its own network.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Codes from 77 up mean that the surroundings could not be set up and may lead to a skip;
        // 1 and 2 are wrong ping results and fail the test.
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::strcpy(ifr.ifr_name, "lo");
        ifr.ifr_mtu = 1400;
        if (ioctl(s, SIOCSIFMTU, &ifr) != 0) _exit(78);
        // The MTU and the flags share a union in ifreq, so the flags are read back before IFF_UP
        // is added. Loopback starts out down in a new namespace.
        if (ioctl(s, SIOCGIFFLAGS, &ifr) != 0) _exit(78);
        ifr.ifr_flags |= IFF_UP;
        if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0) _exit(78);
        close(s);
        IcmpPinger pinger;
        if (!pinger.IsValid()) _exit(79);
        // 1400 bytes of data plus 8 for ICMP and 20 for IP make 1428, over the MTU of 1400. The
        // next echo needs 1028 and fits.
        if (pinger.Ping(0x7F000001, 1400, 1000, 64, false) != IcmpPinger::PING_TOO_LARGE) _exit(1);
        if (pinger.Ping(0x7F000001, 1000, 1000, 64, false) != IcmpPinger::PING_SUCCESS) _exit(2);
        // _exit ends the child without running the exit handlers and buffered output it inherited
        // from the test program.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code >= 77 && !InCi()) GTEST_SKIP() << "no private network namespace or ICMP socket here (" << code << ")";
    EXPECT_EQ(code, 0);
}
