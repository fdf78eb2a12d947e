// orvo-assoc [--program PATH] query|take|give EXT...: checks, takes over or
// gives back each extension for the type name "orvo", then prints
// "EXT yes|no" (associated afterwards), or "EXT failed: REASON" and ends
// with exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/shell/file_types.h"

namespace {

constexpr char kTypeName[] = "orvo";

int Usage() {
    std::fprintf(stderr, "usage: orvo-assoc [--program PATH] query|take|give EXT...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    std::string program = ORVO_BUILD_PROGRAM;
    if (next + 1 < argc && std::strcmp(argv[next], "--program") == 0) {
        program = argv[next + 1];
        next += 2;
    }
    if (next + 1 >= argc) return Usage();
    const std::string action = argv[next++];
    if (action != "query" && action != "take" && action != "give") return Usage();

    int status = 0;
    for (; next < argc; ++next) {
        const std::string extension = argv[next];
        std::string reason;
        bool done = true;
        if (action == "take") done = platform::AssociateExtension(kTypeName, extension, program, &reason);
        if (action == "give") done = platform::RestoreExtension(kTypeName, extension, &reason);
        if (done) {
            std::printf("%s %s\n", extension.c_str(), platform::IsAssociated(kTypeName, extension) ? "yes" : "no");
        } else {
            std::printf("%s failed: %s\n", extension.c_str(), reason.c_str());
            status = 1;
        }
    }
    return status;
}
