// orvo-usage DIR TYPE [--wait]: the usage reporter as the player runs it,
// with DIR as its install folder. Prints what it counted and sends, one item
// a line, then whether the report started (and with --wait, how it ended).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/usage_reporter.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--wait") != 0)) {
        std::fprintf(stderr, "usage: orvo-usage DIR TYPE [--wait]\n");
        return 2;
    }
    const bool wait = argc == 4;
    const auto type = static_cast<uint8_t>(std::atoi(argv[2]));
    orvo::online::UsageReporter reporter(orvo::online::kPlayerVersion);
    if (!reporter.Init(argv[1])) return 1;
    std::unique_ptr<orvo::online::UsageRecord> record = reporter.BuildRecord();
    record->state = reporter.times();
    record->type = reporter.times() == 1 ? orvo::online::kReportInstall : type;
    std::printf("times %d\nserver %s\nip %s\nmac %s\nbody %s\n", reporter.times(), reporter.server().c_str(),
                record->IP.c_str(), record->MAC.c_str(), orvo::online::UsageBody(*record).c_str());
    const bool reported = reporter.Report(type, wait);
    std::printf("report %s\n", reported ? "true" : "false");
    if (wait && reported) std::printf("%s\n", reporter.sender_ended() ? "sender ended" : "sender timed out");
    std::fflush(stdout);
    return 0;
}
