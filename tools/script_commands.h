// What the scripted window tools share: a "CMD; CMD; ..." script split into
// its commands, and the folder of the running program (the default theme is
// found from there).
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tools {

// The commands between the semicolons, trimmed; empty ones are dropped.
inline std::vector<std::string> SplitCommands(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    std::string cmd;
    while (std::getline(in, cmd, ';')) {
        const size_t first = cmd.find_first_not_of(" \t\n");
        if (first != std::string::npos) out.push_back(cmd.substr(first, cmd.find_last_not_of(" \t\n") - first + 1));
    }
    return out;
}

// The running program's folder; from argv0 where /proc cannot tell.
inline std::string ProgramFolder(const char* argv0 = "") {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(argv0) : self).parent_path().string();
}

}  // namespace tools
