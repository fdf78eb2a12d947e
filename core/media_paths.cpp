/*
 * Collects the media files under a folder, keeps the folder where the add-folder chooser starts,
 * and tests whether typed text is a URL. The scan works on UTF-8 paths and widens each one only
 * for the extension test and the result. The chooser's folder is process-wide state under one
 * mutex: NoteAddedFolder stores it untested, and AddFolderStart tests it at each call. IsValidUrl
 * builds on HasUrlScheme and then isolates the host.
 */
#include "core/media_paths.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>

#include "base/string_conversions.h"
#include "core/media_files.h"
#include "platform/shell/special_folders.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// Each level recurses with depth - 1 and appends to the same out. With depth 2, /m and /m/a are
// read, while /m/a/b is entered with depth 0 and returns at once.
void Scan(const std::string& folder, int depth, std::vector<std::wstring>* out) {
    if (depth <= 0) return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;  // unreadable: skipped
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        names.push_back(it->path().filename().string());
    }
    // Byte order, so that the list comes out the same on every file system.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + name;
        // With the error argument a failed test gives false instead of throwing, so such an entry
        // goes on to the extension test.
        if (fs::is_directory(path, error)) {
            Scan(path, depth - 1, out);
            continue;
        }
        const std::wstring wide = netbase::Utf8ToWide(path);
        if (IsMediaFileExtension(wide)) out->push_back(wide);
    }
}

bool IsSchemeChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'+' ||
           c == L'-' || c == L'.';
}

}  // namespace

namespace {

std::mutex g_added_mutex;
std::wstring g_last_added;

bool IsFolder(const std::wstring& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(netbase::WideToUtf8(path), error);
}

}  // namespace

std::wstring AddFolderStart() {
    {
        std::lock_guard lock(g_added_mutex);
        // A folder that has gone since it was noted fails here but stays noted, so it is offered
        // again once it is back.
        if (IsFolder(g_last_added)) return g_last_added;
    }
    const std::wstring music = netbase::Utf8ToWide(platform::MusicFolder());
    return IsFolder(music) ? music : netbase::Utf8ToWide(platform::HomeFolder());
}

void NoteAddedFolder(const std::wstring& folder) {
    std::lock_guard lock(g_added_mutex);
    g_last_added = folder;
}

std::vector<std::wstring> ScanMediaFolder(const std::wstring& folder, int depth) {
    std::vector<std::wstring> found;
    if (!folder.empty()) Scan(netbase::WideToUtf8(folder), depth, &found);
    return found;
}

bool HasUrlScheme(const std::wstring& text) {
    const size_t separator = text.find(L"://");
    if (separator == std::wstring::npos || separator == 0) return false;
    const wchar_t first = text[0];
    if (!((first >= L'a' && first <= L'z') || (first >= L'A' && first <= L'Z'))) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(separator), IsSchemeChar);
}

bool IsValidUrl(const std::wstring& text) {
    if (!HasUrlScheme(text)) return false;
    const size_t separator = text.find(L"://");
    // The host: what comes before the path, query or fragment, after any
    // user part, without the port (an IPv6 address in brackets keeps its
    // colons); not empty and without spaces or control characters.
    std::wstring_view authority(text);
    authority.remove_prefix(separator + 3);
    // The path is cut off before the search for '@', so host/x@y keeps host. The last '@' counts,
    // since a user part may hold one itself: me@host:80 gives host.
    authority = authority.substr(0, authority.find_first_of(L"/?#"));
    if (const size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) authority.remove_prefix(at + 1);
    std::wstring_view host = authority;
    if (!host.empty() && host.front() == L'[') {
        const size_t close = host.find(L']');
        // close == 1 is the empty pair []. Past this test, [ab]:80 has close 3 and gives the host
        // ab.
        if (close == std::wstring_view::npos || close == 1) return false;
        host = host.substr(1, close - 1);
    } else {
        host = host.substr(0, host.find(L':'));
    }
    return !host.empty() && std::none_of(host.begin(), host.end(), [](wchar_t c) {
        return std::iswspace(static_cast<wint_t>(c)) || c < 0x20;
    });
}

}  // namespace orvo
