/*
 * Turns a service name into its address. An override set at run time comes first, then the key of
 * that name in the SERVICES section of orvo.ini in the program folder, then the built-in default
 * in kServices. That table also decides which names exist: an unknown one yields an empty address
 * and cannot be overridden. Overrides are checked before they are stored in a mutex-guarded map.
 */
#include "online/service_addresses.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/private_profile.h"
#include "platform/shell/special_folders.h"

namespace orvo::online {

namespace {

struct Entry {
    const char* name;
    const char* default_address;
};

constexpr Entry kServices[] = {
    {kUpdateServer, "http://update.orvo.invalid:8888"},
    {kStatisticsHost, "stats.orvo.invalid"},
    {kHomeSite, "http://www.orvo.invalid"},
    {kMusicSearch, "http://music-search.invalid/"},
    {kListIndex, "http://list-index.invalid/"},
    {kLyricsSearch, "http://lyrics-search.invalid/"},
    {kSongPrefix, "http://songs.invalid/"},
    {kLyricsUpload, "http://lyrics-upload.invalid/"},
    {kExampleStream, "http://radio.orvo.invalid/"},
    {kMusicScript, "http://script.kelda.invalid/"},
    {kMusicHome, "http://www.kelda.invalid/"},
    {kCookieDomain, "kelda.invalid"},
};

const Entry* FindEntry(const std::string& name) {
    for (const Entry& entry : kServices)
        if (name == entry.name) return &entry;
    return nullptr;
}

std::mutex g_overrides_mutex;
// Callers hold g_overrides_mutex for as long as they use the reference. As a function's static,
// the map is ready at the first call, even one made while other static objects are being built.
std::map<std::string, std::string>& Overrides() {
    static std::map<std::string, std::string> overrides;
    return overrides;
}

bool IsHostName(const std::string& text, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    return true;
}

// "HOST:PORT" with a non-empty host of plain name characters and a decimal
// port 1..65535: the override goes into request lines and Host headers, so
// nothing else may pass.
bool IsHostAndPort(const std::string& text) {
    const size_t colon = text.rfind(':');
    // At most five characters may follow the colon, which keeps the sum below from overflowing:
    // "h:65536" passes here and fails the range check, "h:123456" fails here.
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || colon + 6 < text.size())
        return false;
    // The last colon was taken as the separator, so an earlier one counts as part of the host and
    // is refused.
    if (!IsHostName(text, colon)) return false;
    long port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        port = port * 10 + (text[i] - '0');
    }
    return port >= 1 && port <= 65535;
}

}  // namespace

std::string ServiceAddress(const std::string& name, const std::string& ini_path) {
    const Entry* entry = FindEntry(name);
    if (!entry) return {};
    if (ini_path.empty()) return entry->default_address;
    return platform::GetPrivateProfileString("SERVICES", name, entry->default_address, ini_path);
}

std::string ServiceAddress(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(g_overrides_mutex);
        const auto found = Overrides().find(name);
        if (found != Overrides().end()) return found->second;
    }
    const std::string folder = platform::ModuleFolder();
    // With no folder known, the empty path selects the built-in default.
    return ServiceAddress(name, folder.empty() ? std::string() : folder + "/orvo.ini");
}

bool ServiceSetUp(const std::string& name) {
    std::string host = ServiceAddress(name);
    if (const size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    // Cuts the port and path: "h:81/x" leaves "h".
    host = host.substr(0, host.find_first_of(":/"));
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view kReserved = ".invalid";
    // The reserved name counts bare or as the last label: "a.invalid" matches, "ainvalid" does
    // not, because the compared tail includes the dot. The size check keeps the subtraction from
    // wrapping.
    const bool reserved = host == kReserved.substr(1) ||
                          (host.size() > kReserved.size() && host.compare(host.size() - kReserved.size(), std::string::npos,
                                                                           kReserved) == 0);
    return !host.empty() && !reserved;
}

bool OverrideServiceAddress(const std::string& name, const std::string& address) {
    const Entry* entry = FindEntry(name);
    if (!entry) return false;
    static const std::string kScheme = "http://";
    // The cookie domain is a bare host name, so it is checked and stored without scheme, port or
    // closing slash.
    if (name == kCookieDomain) {
        if (!IsHostName(address, address.size())) return false;
        std::lock_guard<std::mutex> lock(g_overrides_mutex);
        Overrides()[name] = address;
        return true;
    }
    if (address.rfind(kScheme, 0) != 0) return false;
    std::string host_port = address.substr(kScheme.size());
    // One closing slash is optional and the stored form has it either way: "h:81" and "h:81/" both
    // end up as "h:81/" after the scheme. A longer path fails the port's digit check.
    if (!host_port.empty() && host_port.back() == '/') host_port.pop_back();
    if (!IsHostAndPort(host_port)) return false;
    std::lock_guard<std::mutex> lock(g_overrides_mutex);
    Overrides()[name] = kScheme + host_port + "/";
    return true;
}

bool OverrideServiceAddress(const std::string& assignment) {
    // Splits at the first equals sign; "NAME=" gives an empty address, which the checks refuse.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) return false;
    return OverrideServiceAddress(assignment.substr(0, equals), assignment.substr(equals + 1));
}

}  // namespace orvo::online
