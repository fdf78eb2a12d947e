#include "online/download_target.h"

#include <sys/stat.h>

#include "base/filesystem.h"
#include "base/path_parts.h"
#include "base/string_conversions.h"

namespace orvo {

namespace {

// Further names tried after the first, as for any free file name.
constexpr unsigned kTries = 100;

// A file name holds at most this many bytes (NAME_MAX on Linux).
constexpr size_t kMaxNameBytes = 255;
// What the longest free name adds to title and extension: the number
// ("-100") and the unfinished download's ".zv".
constexpr size_t kSuffixBytes = 4 + 3;
// Room for one whole character of the title, however long the extension.
constexpr size_t kLongestCharacter = 4;

// The first `bytes` bytes of UTF-8 `text` at most, never half a character.
std::string CutUtf8(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

bool Unfit(char32_t c) {
    switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|': return true;
    default: return c < 0x20 || c == 0x7f;
    }
}

// Leading dots would hide the file, and an empty title leave only the
// extension (a hidden name too): both become "-".
std::wstring CleanTitle(std::wstring text) {
    if (text.empty()) return L"-";
    for (wchar_t& c : text)
        if (Unfit(static_cast<char32_t>(c))) c = L'-';
    for (size_t i = 0; i < text.size() && text[i] == L'.'; ++i) text[i] = L'-';
    return text;
}

// The extension is ASCII from a URL; bytes of UTF-8 sequences pass.
std::string CleanExtension(std::string text) {
    for (char& c : text)
        if (Unfit(static_cast<unsigned char>(c))) c = '-';
    return text;
}

bool Taken(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string PickDownloadTarget(const std::wstring& save_dir, const std::wstring& title, const std::string& url) {
    std::string folder = netbase::WideToUtf8(save_dir);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += "music/";
    netbase::CreateFolderPath(folder);
    const size_t dot = url.rfind('.');
    // A long title is cut to what a name may hold; the extension stays.
    constexpr size_t kRoom = kMaxNameBytes - kSuffixBytes;
    const std::string extension = CutUtf8(
        dot == std::string::npos ? std::string() : CleanExtension(url.substr(dot)), kRoom - kLongestCharacter);
    const std::string name = CutUtf8(netbase::WideToUtf8(CleanTitle(title)), kRoom - extension.size());
    netbase::PathParts parts(folder + name + extension);
    const std::string first = parts.basename();
    for (unsigned counter = 0; counter <= kTries; ++counter) {
        if (counter > 0) parts.SetBaseName(first + "-" + std::to_string(counter));
        const std::string candidate = parts.FullPath();
        if (!Taken(candidate) && !Taken(candidate + ".zv")) return candidate;
    }
    return {};
}

}  // namespace orvo
