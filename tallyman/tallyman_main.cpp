// tallyman install | uninstall | delini: one job, then the exit code (1 only
// when the usage reporter cannot start). Every run counts on the install
// folder's run counter, whatever the word.
#include <strings.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "online/usage_reporter.h"
#include "platform/shell/special_folders.h"

namespace tallyman {

constexpr size_t kPathRoom = 260;

// The user's application-data folder, the one that holds the player's
// per-user folder "orvo". False without a buffer, with a room below 260 bytes
// or when the folder is unknown or does not fit.
bool GetAppDataFolder(char* buffer, size_t room) {
    if (!buffer || room < kPathRoom) return false;
    const std::string folder = platform::UserAppDataFolder();
    if (folder.empty() || folder.size() >= room) return false;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

// The command line as one text: the words joined by single spaces, so a word
// given with blanks inside its quotes keeps them.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

bool Is(const std::string& line, const char* word) { return ::strcasecmp(line.c_str(), word) == 0; }

void DeleteUserSettings() {
    char folder[kPathRoom] = {};
    if (!GetAppDataFolder(folder, sizeof folder)) return;
    // A missing file is no error; nothing else of the folder goes.
    ::unlink((std::string(folder) + "/orvo/orvo.ini").c_str());
}

}  // namespace tallyman

int main(int argc, char** argv) {
    orvo::online::UsageReporter reporter(orvo::online::kInstallerVersion);
    if (!reporter.Init()) return 1;
    const std::string line = tallyman::CommandLine(argc, argv);
    if (tallyman::Is(line, "install"))
        reporter.Report(orvo::online::kReportInstall, true);
    else if (tallyman::Is(line, "uninstall"))
        reporter.Report(orvo::online::kReportUninstall, true);
    else if (tallyman::Is(line, "delini"))
        tallyman::DeleteUserSettings();
    return 0;
}
