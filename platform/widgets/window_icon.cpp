/*
 * Hands out icon handles that are positions in a growing list of picture paths and turns a handle
 * back into its path; one mutex guards the list and the map from resource id to handle.
 */
#include "platform/widgets/window_icon.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/shell/special_folders.h"

namespace platform {
namespace {

std::mutex g_lock;
std::map<UINT, HICON> g_loaded;
std::vector<std::string> g_files;  // handle n is file n - 1

}  // namespace

HICON LoadIcon(void*, UINT resource_id) {
    std::lock_guard lock(g_lock);
    if (auto it = g_loaded.find(resource_id); it != g_loaded.end()) return it->second;
    const std::string file = ModuleFolder() + "/icons/" + std::to_string(resource_id) + ".png";
    std::error_code error;
    // A missing picture is not remembered, so a later call looks for it again.
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    g_files.push_back(file);
    // Taken after push_back: the first file gets handle 1, and 0 stays free for null.
    const auto icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(g_files.size()));
    g_loaded.emplace(resource_id, icon);
    return icon;
}

std::string IconFile(HICON icon) {
    std::lock_guard lock(g_lock);
    const auto n = reinterpret_cast<uintptr_t>(icon);
    return n >= 1 && n <= g_files.size() ? g_files[n - 1] : std::string();
}

}  // namespace platform
