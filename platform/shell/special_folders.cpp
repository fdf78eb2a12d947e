/*
 * Works out folder paths from the environment, the password database and /proc, afresh on each
 * call; only the resource folder is stored, behind a mutex.
 */
#include "platform/shell/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string XdgFolder(const char* variable, const char* fallback_below_home) {
    // An empty value falls through as well, since its first character is the terminator.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return HomeFolder() + "/" + fallback_below_home;
}

}  // namespace

std::string UserAppDataFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string CommonAppDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string MusicFolder() { return XdgFolder("XDG_MUSIC_DIR", "Music"); }
std::string DocumentsFolder() { return XdgFolder("XDG_DOCUMENTS_DIR", "Documents"); }

std::string ModulePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

// An unknown ModulePath() gives an empty folder here; "/opt/x/prog" gives "/opt/x".
std::string ModuleFolder() { return std::filesystem::path(ModulePath()).parent_path().string(); }

namespace {
// Guards g_resource_folder, where empty means not set, so SetResourceFolder("") brings
// ModuleFolder() back.
std::mutex g_resource_mutex;
std::string g_resource_folder;
}  // namespace

std::string ResourceFolder() {
    std::lock_guard lock(g_resource_mutex);
    // The returned copy is made while the lock is held, so a later SetResourceFolder cannot change
    // it.
    return g_resource_folder.empty() ? ModuleFolder() : g_resource_folder;
}

void SetResourceFolder(const std::string& folder) {
    std::lock_guard lock(g_resource_mutex);
    g_resource_folder = folder;
}

}  // namespace platform
