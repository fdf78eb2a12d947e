/*
 * Reads and changes single values in an ini-style text file. Each call loads the whole file into a
 * ProfileText, which keeps the lines in order and finds sections and keys by scanning them.
 * Updates hold a ProfileLock from before the read until after the replacement, so two writers
 * can't both start from the same old text. Plain reads take no lock, because the rename shows them
 * either the old file or the new one whole.
 */
#include "platform/private_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <strings.h>
#include <string_view>
#include <vector>

#include "platform/file_contents.h"

namespace platform {

namespace {

constexpr char kBlanks[] = " \t\r";

// The result is a view into the caller's text and lives only as long as that does. Blanks include
// "\r", so lines of a CRLF file compare like any others.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The file as lines (without their "\n"), and where a section and a key sit.
struct ProfileText {
    std::vector<std::string> lines;
    bool crlf = false;

    // A final "\n" opens no extra line: "a\nb\n" and "a\nb" both give two lines.
    explicit ProfileText(const std::string& bytes) {
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            lines.emplace_back(bytes, start, end - start);
            start = end + 1;
        }
        // The first line alone decides the line ending used for lines that Set adds or replaces.
        crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    }

    // The section's name when the line opens one.
    static bool SectionName(const std::string& line, std::string_view* name) {
        const std::string_view text = Trim(line);
        if (text.size() < 2 || text.front() != '[') return false;
        // Text after the bracket is ignored, so "[ Main ] ; note" names the section "Main".
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        *name = Trim(text.substr(1, close - 1));
        return true;
    }

    static bool KeyValue(const std::string& line, std::string_view* key, std::string_view* value) {
        // The first "=" splits the line, so "url=a=b" has the key "url" and the value "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        const std::string_view text(line);
        *key = Trim(text.substr(0, equals));
        *value = Trim(text.substr(equals + 1));
        // Comment lines are no keys even when they contain "=". Both outputs are already written
        // by then, so callers must look at the result first.
        return !key->empty() && key->front() != ';' && key->front() != '#';
    }

    // Index of the section's header line, or -1.
    long FindSection(const std::string& section) const {
        std::string_view name;
        for (size_t i = 0; i < lines.size(); ++i)
            if (SectionName(lines[i], &name) && SameName(name, section)) return static_cast<long>(i);
        return -1;
    }

    // The line of the key inside the section starting after `header`, or -1;
    // `end` gets the index after the section's last non-blank line.
    long FindKey(long header, const std::string& key, size_t* end) const {
        *end = static_cast<size_t>(header) + 1;
        std::string_view name, k, v;
        for (size_t i = static_cast<size_t>(header) + 1; i < lines.size(); ++i) {
            if (SectionName(lines[i], &name)) break;
            // Blank lines don't move `end`. With the header at 0, a key at 1, blanks at 2 and 3
            // and the next section at 4, it stays 2, and a new key lands right below the old one.
            if (!Trim(lines[i]).empty()) *end = i + 1;
            if (KeyValue(lines[i], &k, &v) && SameName(k, key)) return static_cast<long>(i);
        }
        return -1;
    }

    // Where a section or key occurs twice, the first one counts. Missing and empty values both
    // come back as an empty string.
    std::string Value(const std::string& section, const std::string& key) const {
        const long header = FindSection(section);
        if (header < 0) return {};
        size_t end = 0;
        const long at = FindKey(header, key, &end);
        std::string_view k, v;
        if (at < 0 || !KeyValue(lines[static_cast<size_t>(at)], &k, &v)) return {};
        return std::string(v);
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        const std::string eol = crlf ? "\r" : "";
        // The whole line is rebuilt: a replaced key takes the caller's spelling, and blanks around
        // "=" are gone.
        const std::string line = key + "=" + value + eol;
        const long header = FindSection(section);
        if (header < 0) {
            while (!lines.empty() && Trim(lines.back()).empty()) lines.pop_back();
            // Trailing blank lines were dropped above, so exactly one separates the new section
            // from the text before it. An empty file starts directly with the header.
            if (!lines.empty()) lines.push_back(eol);
            lines.push_back("[" + section + "]" + eol);
            lines.push_back(line);
            return;
        }
        size_t end = 0;
        const long at = FindKey(header, key, &end);
        if (at >= 0)
            lines[static_cast<size_t>(at)] = line;
        else
            lines.insert(lines.begin() + static_cast<long>(end), line);
    }

    // Each line gets a "\n", so a last line that had none gains one.
    std::string Bytes() const {
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }
};

// An advisory lock on "<file>.lock": the settings file itself is replaced by
// a rename, so a lock on its inode would not be seen by the next writer.
class ProfileLock {
public:
    explicit ProfileLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;  // a read-only folder: the write fails below anyway
        // A signal can interrupt the wait for another holder, so only EINTR tries again.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~ProfileLock() {
        // Closing the descriptor releases the lock. The ".lock" file stays, so that later writers
        // lock the same inode.
        if (fd_ >= 0) ::close(fd_);
    }
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

private:
    int fd_ = -1;
};

ProfileText ReadProfile(const std::string& path) {
    std::string bytes;
    ReadFileContents(path, &bytes);
    return ProfileText(bytes);
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, const std::string& path) {
    std::string value = ReadProfile(path).Value(section, key);
    // A key that is present but empty also gives the default.
    return value.empty() ? default_value : value;
}

bool UpdatePrivateProfileString(const std::string& section, const std::string& key,
                                const std::function<std::string(const std::string&)>& change,
                                const std::string& path) {
    // Must come before the read: a change made by another writer between reading and replacing
    // would otherwise be lost.
    ProfileLock lock(path);
    ProfileText text = ReadProfile(path);
    // `change` runs with the lock held. It must not update the same file itself: flock on a second
    // descriptor would wait for this one forever.
    text.Set(section, key, change(text.Value(section, key)));
    return ReplaceFileContents(path, text.Bytes());
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
    return UpdatePrivateProfileString(section, key, [&](const std::string&) { return value; }, path);
}

}  // namespace platform
