#include "platform/shell/file_types.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "desktop_entry_template.h"
#include "platform/file_contents.h"
#include "platform/shell/mime_apps.h"
#include "platform/shell/run_program.h"
#include "platform/shell/special_folders.h"

namespace platform {
namespace {

struct FileType {
    std::string_view extension;
    std::vector<std::string> mime_types;
};

// Ogg Vorbis files go by two names in the MIME database; a file is ours only
// when both are.
const std::vector<FileType>& FileTypeTable() {
    static const std::vector<FileType> table = {
        {".mp3", {"audio/mpeg"}},
        {".wma", {"audio/x-ms-wma"}},
        {".rm", {"application/vnd.rn-realmedia"}},
        {".ogg", {"audio/ogg", "audio/x-vorbis+ogg"}},
    };
    return table;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string DesktopFileName(const std::string& type_name) { return type_name + ".desktop"; }
std::string MimeAppsPath() { return UserAppDataFolder() + "/mimeapps.list"; }
std::string RecordPath(const std::string& type_name) { return UserAppDataFolder() + "/" + type_name + "/mime-previous"; }
std::string DesktopFilePath(const std::string& type_name) {
    return CommonAppDataFolder() + "/applications/" + DesktopFileName(type_name);
}

void SetReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

std::string ErrnoText(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// A missing file reads as empty; any other failure is an error.
bool ReadOptionalFile(const std::string& path, std::string* text, std::string* reason) {
    if (ReadFileContents(path, text)) return true;
    if (errno == ENOENT) {
        text->clear();
        return true;
    }
    SetReason(reason, ErrnoText("cannot read", path, errno));
    return false;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* reason) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (ReplaceFileContents(path, text)) return true;
    SetReason(reason, ErrnoText("cannot write", path, errno));
    return false;
}

// The backslash and control characters of a desktop-entry string value.
std::string EscapeDesktopString(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
            case '\\': escaped += "\\\\"; break;
            case '\n': escaped += "\\n"; break;
            case '\t': escaped += "\\t"; break;
            case '\r': escaped += "\\r"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// The line that tells a copy written here from an installed entry.
constexpr std::string_view kCopyMark = "X-Orvo-Copy=true";

bool HasLine(std::string_view text, std::string_view prefix) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.substr(at, end - at).substr(0, prefix.size()) == prefix) return true;
        at = end + 1;
    }
    return false;
}

// Written here: marked so, or a copy from before the mark, which had no
// TryExec (every installed entry has one).
bool IsWrittenCopy(std::string_view text) { return HasLine(text, kCopyMark) || !HasLine(text, "TryExec="); }

// The installed entry's fields for a program run where it was built: its
// command, and the icon beside it (the icon theme's is installed with the
// program only).
std::string DesktopFileText(const std::string& program) {
    const std::string icon = std::filesystem::path(program).parent_path().string() + "/icons/128.png";
    const std::string_view source = detail::kDesktopEntryTemplate;
    std::string text;
    for (size_t at = 0; at < source.size();) {
        const size_t end = std::min(source.find('\n', at), source.size());
        const std::string_view line = source.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Exec=", 0) == 0)
            text += "Exec=" + DesktopExecLine(program);
        else if (line.rfind("TryExec=", 0) == 0)
            text += "TryExec=" + EscapeDesktopString(program);
        else if (line.rfind("Icon=", 0) == 0)
            text += "Icon=" + EscapeDesktopString(icon);
        else
            text += line;
        text += '\n';
    }
    return text + std::string(kCopyMark) + "\n";
}

std::vector<std::string> DataFolders() {
    std::vector<std::string> folders = {CommonAppDataFolder()};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find(':', at), list.size());
        if (end > at) folders.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    return folders;
}

// T.desktop as the program's installation put it in the data folders: the
// menu entry the desktop shows, which the types are given to as it is.
bool InstalledEntryFound(const std::string& type_name) {
    for (const std::string& folder : DataFolders()) {
        std::string text;
        if (ReadFileContents(folder + "/applications/" + DesktopFileName(type_name), &text) && !IsWrittenCopy(text))
            return true;
    }
    return false;
}

// Removes the copy written here, if there is one; an installed entry in the
// user's data folder stays.
bool RemoveWrittenCopy(const std::string& type_name, std::string* reason) {
    const std::string path = DesktopFilePath(type_name);
    std::string present;
    if (!ReadFileContents(path, &present) || !IsWrittenCopy(present)) return true;
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
    SetReason(reason, ErrnoText("cannot remove", path, errno));
    return false;
}

// With the program installed, its entry takes the types and no copy may
// shadow it; otherwise the copy names this program.
bool EnsureDesktopFile(const std::string& type_name, const std::string& program, std::string* reason) {
    if (InstalledEntryFound(type_name)) return RemoveWrittenCopy(type_name, reason);
    const std::string path = DesktopFilePath(type_name);
    const std::string wanted = DesktopFileText(program);
    std::string present;
    if (ReadFileContents(path, &present) && present == wanted) return true;
    return WriteFile(path, wanted, reason);
}

// The record of replaced defaults: "TYPE=VALUE" lines, in the order written.
using Record = std::vector<std::pair<std::string, std::string>>;

Record ParseRecord(std::string_view text) {
    Record record;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        const size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            record.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
        }
    }
    return record;
}

std::string RecordText(const Record& record) {
    std::string text;
    for (const auto& [type, value] : record) text += type + "=" + value + "\n";
    return text;
}

std::string RecordedValue(const Record& record, const std::string& type) {
    for (const auto& [key, value] : record) {
        if (key == type) return value;
    }
    return std::string();
}

void SetRecordedValue(Record* record, const std::string& type, const std::string& value) {
    for (auto& [key, old] : *record) {
        if (key == type) {
            old = value;
            return;
        }
    }
    record->emplace_back(type, value);
}

// Keeps the present default of every type not yet ours; a type that already
// is ours keeps what was recorded when it was taken.
bool RecordPreviousDefaults(const std::string& type_name, const std::vector<std::string>& mime_types,
                            const std::string& mimeapps, std::string* reason) {
    const std::string path = RecordPath(type_name);
    std::string text;
    if (!ReadOptionalFile(path, &text, reason)) return false;
    Record record = ParseRecord(text);
    for (const std::string& type : mime_types) {
        const std::string present = mimeapps::DefaultValue(mimeapps, type).value_or(std::string());
        if (mimeapps::FirstEntry(present) == DesktopFileName(type_name)) continue;
        // A line break in a value would split the record's line.
        if (present.find_first_of("\r\n") != std::string::npos) continue;
        SetRecordedValue(&record, type, present);
    }
    const std::string updated = RecordText(record);
    return updated == text || WriteFile(path, updated, reason);
}

std::string TrimOutput(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const size_t newline = text.find('\n');
    return newline == std::string::npos ? text : text.substr(0, newline);
}

bool RunXdgMime(std::vector<std::string> arguments, std::string* reason) {
    arguments.insert(arguments.begin(), "xdg-mime");
    const ProgramRun run = RunProgram(arguments);
    if (!run.started) {
        SetReason(reason, std::string("cannot run xdg-mime: ") + std::strerror(run.error));
        return false;
    }
    if (run.exit_code == 0) return true;
    std::string text = TrimOutput(run.output);
    if (text.empty()) text = "xdg-mime exited with " + std::to_string(run.exit_code);
    SetReason(reason, text);
    return false;
}

// A value xdg-mime can set: one desktop file, perhaps with its ";".
std::optional<std::string> SingleDesktopFile(const std::string& value) {
    std::string_view rest(value);
    if (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
    const std::string entry = mimeapps::FirstEntry(rest);
    const bool single = rest.find(';') == std::string_view::npos && entry.size() > 8 &&
                        entry.compare(entry.size() - 8, 8, ".desktop") == 0;
    return single ? std::optional<std::string>(entry) : std::nullopt;
}

// Edits mimeapps.list with `edit`, writing it only when it changed.
template <typename Edit>
bool EditMimeApps(Edit edit, std::string* reason) {
    const std::string path = MimeAppsPath();
    std::string text;
    if (!ReadOptionalFile(path, &text, reason)) return false;
    const std::string before = text;
    edit(&text);
    return text == before || WriteFile(path, text, reason);
}

// Whether T.desktop is the first default of any of the types.
bool AnyTypeTaken(const std::string& type_name, const std::vector<std::string>& mime_types) {
    std::string text;
    if (!ReadFileContents(MimeAppsPath(), &text)) return false;
    for (const std::string& type : mime_types) {
        const std::optional<std::string> value = mimeapps::DefaultValue(text, type);
        if (value && mimeapps::FirstEntry(*value) == DesktopFileName(type_name)) return true;
    }
    return false;
}

bool RestoreType(const std::string& type_name, const std::string& type, const std::string& recorded,
                 std::string* reason) {
    const std::string ours = DesktopFileName(type_name);
    const bool nothing_recorded = recorded.empty() || mimeapps::FirstEntry(recorded) == ours;
    if (nothing_recorded) {
        return EditMimeApps([&](std::string* text) { mimeapps::RemoveDefault(text, type, ours); }, reason);
    }
    if (const std::optional<std::string> single = SingleDesktopFile(recorded)) {
        return RunXdgMime({"default", *single, type}, reason);
    }
    // xdg-mime sets one program only; a list goes back as it was.
    return EditMimeApps([&](std::string* text) { mimeapps::SetDefault(text, type, recorded); }, reason);
}

}  // namespace

std::vector<std::string> MimeTypesOfExtension(std::string_view extension) {
    const std::string lower = AsciiLower(extension);
    for (const FileType& type : FileTypeTable()) {
        if (type.extension == lower) return type.mime_types;
    }
    return {};
}

std::string DesktopExecLine(std::string_view program) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = program.find_first_of(kReserved) != std::string_view::npos;
    std::string argument;
    if (quote) argument += '"';
    for (const char c : program) {
        if (c == '%') {
            argument += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        argument += c;
    }
    if (quote) argument += '"';
    return EscapeDesktopString(argument) + " %f";
}

bool IsAssociated(const std::string& type_name, const std::string& extension) {
    const std::vector<std::string> mime_types = MimeTypesOfExtension(extension);
    std::string text;
    if (mime_types.empty() || !ReadFileContents(MimeAppsPath(), &text)) return false;
    for (const std::string& type : mime_types) {
        const std::optional<std::string> value = mimeapps::DefaultValue(text, type);
        if (!value || mimeapps::FirstEntry(*value) != DesktopFileName(type_name)) return false;
    }
    return true;
}

bool AssociateExtension(const std::string& type_name, const std::string& extension, const std::string& program,
                        std::string* reason) {
    const std::vector<std::string> mime_types = MimeTypesOfExtension(extension);
    if (mime_types.empty()) {
        SetReason(reason, "not a known file type");
        return false;
    }
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(program, error).lexically_normal().string();
    if (error || program.empty()) {
        SetReason(reason, "no program path");
        return false;
    }
    std::string mimeapps;
    if (!EnsureDesktopFile(type_name, absolute, reason) || !ReadOptionalFile(MimeAppsPath(), &mimeapps, reason) ||
        !RecordPreviousDefaults(type_name, mime_types, mimeapps, reason)) {
        return false;
    }
    std::vector<std::string> arguments = {"default", DesktopFileName(type_name)};
    arguments.insert(arguments.end(), mime_types.begin(), mime_types.end());
    return RunXdgMime(arguments, reason);
}

bool RestoreExtension(const std::string& type_name, const std::string& extension, std::string* reason) {
    const std::vector<std::string> mime_types = MimeTypesOfExtension(extension);
    if (mime_types.empty()) {
        SetReason(reason, "not a known file type");
        return false;
    }
    std::string text;
    if (!ReadOptionalFile(RecordPath(type_name), &text, reason)) return false;
    const Record record = ParseRecord(text);
    for (const std::string& type : mime_types) {
        if (!RestoreType(type_name, type, RecordedValue(record, type), reason)) return false;
    }
    // The last type given back takes the copy along: no entry is left
    // behind for a program that may be gone.
    std::vector<std::string> all;
    for (const FileType& other : FileTypeTable()) all.insert(all.end(), other.mime_types.begin(), other.mime_types.end());
    return AnyTypeTaken(type_name, all) || RemoveWrittenCopy(type_name, reason);
}

}  // namespace platform
