// A UTF-8 path name split into folder, base name and extension, and put back
// together. Both "/" and "\" end a folder when a path is read; the delimiter
// the class inserts itself is "/".
#pragma once

#include <string>

namespace netbase {

class PathParts {
public:
    PathParts() = default;
    explicit PathParts(const std::string& path) { SetFullPath(path); }

    // The last "/" or "\" splits folder (with the delimiter) from file name.
    void SetFullPath(const std::string& path);
    void AppendToPath(const std::string& text) { SetFullPath(FullPath() + text); }
    std::string FullPath() const { return folder_ + basename_ + extension_; }
    std::string FileName() const { return basename_ + extension_; }

    // A non-empty folder always ends with a delimiter.
    void SetFolder(const std::string& folder);
    void AppendFolder(const std::string& text);
    // The folder's last component with its delimiter ("b/" of "/a/b/"), or
    // the whole folder when it has only one.
    std::string LastFolderName() const;
    // The folder up to and including the delimiter before its last component;
    // empty when there is none.
    std::string ParentFolder() const;

    void SetBaseName(const std::string& basename) { basename_ = basename; }
    // A "." is put in front of a non-empty extension that lacks one.
    void SetExtension(const std::string& extension);
    // The last "." after the first character starts the extension; a name
    // like ".profile" is all base name.
    void SetFileName(const std::string& filename);
    // Every delimiter in the folder becomes the inserted one.
    void UnifyDelimiters();

    // "file://" and the path with "/" delimiters, each component
    // percent-encoded.
    std::string FileUrl() const;

    const std::string& folder() const { return folder_; }
    const std::string& basename() const { return basename_; }
    const std::string& extension() const { return extension_; }
    char delimiter() const { return delimiter_; }
    void set_delimiter(char delimiter) { delimiter_ = delimiter; }

private:
    size_t LastFolderDelimiter() const;

    std::string folder_;
    std::string basename_;
    std::string extension_;
    char delimiter_ = '/';
};

// True for "/" and "\".
bool IsFolderDelimiter(char c);

}  // namespace netbase
