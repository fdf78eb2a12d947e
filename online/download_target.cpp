#include "online/download_target.h"

#include <sys/stat.h>

#include "base/filesystem.h"
#include "base/path_parts.h"
#include "base/string_conversions.h"

namespace orvo {

namespace {

// Further names tried after the first, as for any free file name.
constexpr unsigned kTries = 100;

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
    const std::string extension = dot == std::string::npos ? std::string() : CleanExtension(url.substr(dot));
    netbase::PathParts parts(folder + netbase::WideToUtf8(CleanTitle(title)) + extension);
    const std::string first = parts.basename();
    for (unsigned counter = 0; counter <= kTries; ++counter) {
        if (counter > 0) parts.SetBaseName(first + "-" + std::to_string(counter));
        const std::string candidate = parts.FullPath();
        if (!Taken(candidate) && !Taken(candidate + ".zv")) return candidate;
    }
    return {};
}

}  // namespace orvo
