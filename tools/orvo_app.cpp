// orvo-app: talks to the running orvo of this user, and reads numbers the
// way its settings are read.
//   orvo-app send [--timeout MS] command ID   WM_COMMAND ID to the controller
//                                             window: "command ID result R"
//   orvo-app send [--timeout MS] open TEXT    hands TEXT over as a second start
//                                             does: "open BYTES result R"
//   orvo-app number TEXT...                   "TEXT<TAB>VALUE" or "TEXT<TAB>fail"
// A command ID that is not a decimal number is a usage error (exit 2).
// A send that does not arrive prints "no instance", "no window CLASS",
// "timed out" or "refused" and exits with 1.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/string_conversions.h"
#include "core/parse_number.h"
#include "platform/instance/hand_off.h"
#include "platform/instance/instance_lock.h"
#include "ui/commands/command_ids.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: orvo-app send [--timeout MS] command ID\n"
                 "       orvo-app send [--timeout MS] open TEXT\n"
                 "       orvo-app number TEXT...\n");
    return 2;
}

int Failed(const platform::HandOffReply& reply, const char* window_class) {
    using Status = platform::HandOffReply::Status;
    switch (reply.status) {
    case Status::kNoWindow: std::printf("no window %s\n", window_class); break;
    case Status::kTimedOut: std::printf("timed out\n"); break;
    case Status::kRefused: std::printf("refused\n"); break;
    case Status::kTooLarge: std::printf("too large\n"); break;
    default: std::printf("no instance\n"); break;
    }
    return 1;
}

int Number(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        unsigned value = 0;
        if (orvo::ParseNumber(netbase::Utf8ToWide(argv[i]).c_str(), &value))
            std::printf("%s\t%d\n", argv[i], static_cast<int>(value));
        else
            std::printf("%s\tfail\n", argv[i]);
    }
    return 0;
}

// A command is a whole number, digits only: "abc" must not become command 0.
bool ParseCommandId(const std::string& text, unsigned* id) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *id);
    return !text.empty() && error == std::errc() && stop == end;
}

int Send(int argc, char** argv) {
    int i = 2;
    unsigned timeout = 2000;
    if (i + 1 < argc && std::string(argv[i]) == "--timeout") {
        if (!orvo::ParseNumber(netbase::Utf8ToWide(argv[i + 1]).c_str(), &timeout)) return Usage();
        i += 2;
    }
    if (i + 2 != argc) return Usage();
    const std::string what = argv[i];
    const std::string argument = argv[i + 1];
    unsigned id = 0;
    if (what == "command" && !ParseCommandId(argument, &id)) return Usage();
    platform::HandOffClient client;
    if (!client.Connect(platform::InstanceFolder(), timeout)) {
        std::printf("no instance\n");
        return 1;
    }
    if (what == "command") {
        const auto reply = client.SendCommand(id, timeout);
        if (reply.status != platform::HandOffReply::Status::kDone) return Failed(reply, "orvo.player");
        std::printf("command %u result %ld\n", id, static_cast<long>(reply.result));
        return 0;
    }
    if (what == "open") {
        const auto reply = client.SendCopyData(1, netbase::Utf8ToWide(argument), timeout);
        if (reply.status != platform::HandOffReply::Status::kDone) return Failed(reply, "orvo.Control");
        const unsigned bytes = client.last_text_bytes();
        client.SendCommand(orvo::ID_FULL_MODE, timeout);
        std::printf("open %u result %ld\n", bytes, static_cast<long>(reply.result));
        return 0;
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 2 && std::string(argv[1]) == "number") return Number(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "send") return Send(argc, argv);
    return Usage();
}
