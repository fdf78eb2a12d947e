// Starting outside programs that live on by themselves: nobody waits for
// them and they leave no zombie behind.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs argv[0] (searched on PATH when it holds no "/") with the given
// arguments; false when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

// Opens a web address or file in the desktop's default program (xdg-open).
bool ShellOpen(const std::string& target);

}  // namespace platform
