#include "online/service_addresses.h"

#include "platform/private_profile.h"

namespace orvo::online {

namespace {

struct Entry {
    const char* name;
    const char* default_address;
};

constexpr Entry kServices[] = {
    {kStatisticsHost, "stats.orvo.invalid"},
    {kHomeSite, "http://www.orvo.invalid"},
    {kMusicSearch, "http://music-search.invalid/"},
    {kListIndex, "http://list-index.invalid/"},
    {kLyricsSearch, "http://lyrics-search.invalid/"},
};

}  // namespace

std::string ServiceAddress(const std::string& name, const std::string& ini_path) {
    for (const Entry& entry : kServices) {
        if (name != entry.name) continue;
        if (ini_path.empty()) return entry.default_address;
        return platform::GetPrivateProfileString("SERVICES", name, entry.default_address, ini_path);
    }
    return {};
}

}  // namespace orvo::online
