/*
 * Splits a path into three strings whose plain concatenation gives the path back. For that to work
 * the folder keeps its trailing delimiter and the extension its dot. SetFullPath cuts at the last
 * delimiter and leaves the rest to SetFileName, and the folder queries search backwards from just
 * before the trailing delimiter.
 */
#include "base/path_parts.h"

#include "base/string_encoding.h"

namespace netbase {

bool IsFolderDelimiter(char c) { return c == '/' || c == '\\'; }

// "/a/b.txt" becomes "/a/", "b" and ".txt"; a path ending in a delimiter leaves name and extension
// empty.
void PathParts::SetFullPath(const std::string& path) {
    const size_t split = path.find_last_of("/\\");
    if (split == std::string::npos) {
        folder_.clear();
        SetFileName(path);
    } else {
        folder_ = path.substr(0, split + 1);
        SetFileName(path.substr(split + 1));
    }
}

void PathParts::SetFolder(const std::string& folder) {
    folder_ = folder;
    if (!folder_.empty() && !IsFolderDelimiter(folder_.back())) folder_ += delimiter_;
}

// The old folder already ends in a delimiter, so "/a/" plus "b" gives "/a/b/".
void PathParts::AppendFolder(const std::string& text) { SetFolder(folder_ + text); }

size_t PathParts::LastFolderDelimiter() const {
    // Also keeps size() - 2 below from wrapping around.
    if (folder_.size() < 2) return std::string::npos;
    // Starts before the trailing delimiter: in "/a/b/" the search begins at index 3 and finds
    // index 2.
    return folder_.find_last_of("/\\", folder_.size() - 2);
}

std::string PathParts::LastFolderName() const {
    const size_t at = LastFolderDelimiter();
    return at == std::string::npos ? folder_ : folder_.substr(at + 1);
}

std::string PathParts::ParentFolder() const {
    const size_t at = LastFolderDelimiter();
    return at == std::string::npos ? std::string() : folder_.substr(0, at + 1);
}

void PathParts::SetExtension(const std::string& extension) {
    extension_ = (!extension.empty() && extension[0] != '.') ? "." + extension : extension;
}

void PathParts::SetFileName(const std::string& filename) {
    const size_t dot = filename.rfind('.');
    // "a.tar.gz" splits into "a.tar" and ".gz".
    if (dot == std::string::npos || dot == 0) {
        basename_ = filename;
        extension_.clear();
    } else {
        basename_ = filename.substr(0, dot);
        extension_ = filename.substr(dot);
    }
}

void PathParts::UnifyDelimiters() {
    for (char& c : folder_) {
        if (IsFolderDelimiter(c)) c = delimiter_;
    }
}

std::string PathParts::FileUrl() const {
    std::string url = "file://";
    std::string component;
    // Encodes what has gathered since the last delimiter, so the slashes between components stay
    // out of the encoding.
    const auto flush = [&] {
        url += ApplyToText(component, PercentEncode);
        component.clear();
    };
    for (char c : FullPath()) {
        if (IsFolderDelimiter(c)) {
            flush();
            url += '/';
        } else {
            component += c;
        }
    }
    // The last component has no delimiter after it to trigger this.
    flush();
    return url;
}

}  // namespace netbase
