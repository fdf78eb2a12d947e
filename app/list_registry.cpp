#include "app/list_registry.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "app/info_outline.h"
#include "base/nesting_depth.h"
#include "base/string_conversions.h"
#include "core/media_list.h"
#include "platform/file_contents.h"
#include "platform/text_encoding.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

constexpr char kRegistryName[] = "mlib.conf";
constexpr char kBrokenSuffix[] = ".broken";
// Set for the run when a damaged registry could be neither read nor kept as
// a copy: its file then stays as it is (a "run." key is never saved).
constexpr wchar_t kKeepRegistryKey[] = L"run.list-registry-keep";

struct BuiltInList {
    const wchar_t* name;
    const wchar_t* file;
    int type;
};
const BuiltInList kBuiltInLists[] = {
    {kFavouritesListName, L"default.m3u", kUserList},
    {kDownloadListName, L"download.m3u", kDownloadList},
};

std::wstring FromUtf8(const std::string& text) { return netbase::Utf8ToWide(text); }

void AddList(IMediaLibrary* library, const std::wstring& name, const std::wstring& file, int type,
             const std::wstring& id, const DownloadListHook& on_download_list) {
    ComPtr<IMediaList> list;
    if (FAILED(CreateMediaList(list.put()))) return;
    list->SetName(name.c_str());
    list->SetFileName(file.c_str());
    list->SetType(type);
    list->SetId(id.c_str());
    library->AddList(list.get());
    if (type == kDownloadList && on_download_list) on_download_list(list.get());
}

bool HasListWithFile(IMediaLibrary* library, const wchar_t* file) {
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(static_cast<int>(i), list.put())) && list &&
            std::wstring(list->GetFileName()) == file)
            return true;
    }
    return false;
}

// A list file lives in the data folder: a name with a separator, or one that
// names the folder itself or its parent, could reach any file.
bool IsPlainFileName(const std::string& file) {
    return file != "." && file != ".." && file.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Control characters other than tab, as a crash can leave them (a run of
// zeros) or a hand edit; the registry's own texts are saved without them.
template <typename Char>
bool IsControl(Char c) {
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    return (code < 0x20 && c != '\t') || code == 0x7F;
}

// A list's name or identifier without control characters: the music service
// could send one, and a registry may hold one escaped ("\a"); written as they
// are, most would read back as damage.
std::wstring WithoutControls(std::wstring text) {
    std::erase_if(text, IsControl<wchar_t>);
    return text;
}

// One registry entry; false when it lacks a key, its type is no number or its
// file name is not a plain name.
bool AddEntry(const pt::ptree& entry, bool keep_search_results, IMediaLibrary* library,
              const DownloadListHook& on_download_list) {
    std::string name, file, id;
    int type = 0;
    try {
        name = entry.get<std::string>("name");
        file = entry.get<std::string>("filename");
        type = entry.get<int>("type");
        id = entry.get<std::string>("id");
    } catch (const pt::ptree_error&) {
        return false;
    }
    if (!file.empty() && !IsPlainFileName(file)) return false;
    if (type == kSearchResult && !keep_search_results) return true;
    // The name is shown, not opened: one written in GBK by hand reads as GBK.
    const std::wstring shown_name = WithoutControls(platform::LegacyNameToWide(name));
    if (shown_name.empty() || file.empty()) return true;
    AddList(library, shown_name, FromUtf8(file), type, WithoutControls(FromUtf8(id)), on_download_list);
    return true;
}

// Where the first line after the one at `offset` that begins an entry as the
// registry is written ("list" alone at a line's start) begins; the text's
// length when no line does.
size_t NextEntryStart(std::string_view text, size_t offset) {
    for (size_t end = text.find('\n', offset); end != std::string_view::npos;) {
        const size_t start = end + 1;
        end = text.find('\n', start);
        std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "list") return start;
    }
    return text.size();
}

// The text without the top-level blocks (list entries) that hold a control
// byte: such an entry is damage, and only it is dropped. A CR (a line end
// from another system's editor) is read as a blank, so it counts as none.
// Each run of control bytes becomes a line end, and a damaged entry ends at
// the next entry's first line at the latest: a run of zeros that took an
// entry's closing brace does not take the entries after it. False when
// nothing was dropped.
bool DropEntriesWithControlBytes(std::string* text) {
    std::string clean;
    std::vector<size_t> runs;  // where in `clean` the line end each run became is
    bool in_run = false;
    for (const char c : *text) {
        const bool control = c != '\n' && c != '\r' && IsControl(c);
        if (control && !in_run) {
            runs.push_back(clean.size());
            clean += '\n';
        }
        in_run = control;
        if (!control) clean += c;
    }
    if (runs.empty()) return false;
    // Part by part, each from where the last one ended (between entries) to
    // the first entry after its first run: one outline traced for each.
    std::string kept;
    size_t done = 0;
    for (size_t i = 0; i < runs.size();) {
        const size_t stop = NextEntryStart(clean, runs[i]);
        const std::string_view part = std::string_view(clean).substr(done, stop - done);
        const InfoOutline outline(part, netbase::kMaxNesting);
        size_t kept_up_to = 0, counted_up_to = 0, line = 1;
        for (; i < runs.size() && runs[i] < stop; ++i) {
            const size_t run = runs[i] - done;
            if (run < kept_up_to) continue;
            line += static_cast<size_t>(std::count(part.begin() + counted_up_to, part.begin() + run, '\n'));
            counted_up_to = run;
            const size_t begin = outline.CutBefore(line);
            if (begin > kept_up_to) kept.append(part.substr(kept_up_to, begin - kept_up_to));
            kept_up_to = std::max(kept_up_to, outline.CutThrough(line));
        }
        if (kept_up_to < part.size()) kept.append(part.substr(kept_up_to));
        done = stop;
    }
    kept.append(clean, done);
    *text = std::move(kept);
    return true;
}

// Parses INFO text; false (the tree left empty) when it cannot be parsed, with
// the line the parser stopped at.
bool ParseInfo(const std::string& text, pt::ptree* tree, size_t* failed_line) {
    std::istringstream in(text);
    try {
        pt::read_info(in, *tree);
        return true;
    } catch (const pt::info_parser_error& error) {
        *failed_line = error.line();
    } catch (const pt::ptree_error&) {
        *failed_line = 0;
    }
    tree->clear();
    return false;
}

// Reads the registry's entries from `text` into the library; false when the
// text could not be read whole or an entry was bad. A damaged text gives every
// block closed before the line where the damage begins; from a line nested too
// deeply, or with a directive, the parser is not even shown the text.
bool ReadRegistry(std::string text, bool keep_search_results, IMediaLibrary* library,
                  const DownloadListHook& on_download_list) {
    const bool dropped = DropEntriesWithControlBytes(&text);
    const InfoOutline outline(text, netbase::kMaxNesting);
    const size_t refused = outline.refused_line();
    bool all_good = refused == 0 && !dropped;
    pt::ptree tree;
    size_t failed_line = 0;
    if (!ParseInfo(refused ? text.substr(0, outline.CutBefore(refused)) : text, &tree, &failed_line)) {
        // Every line before the failed one reads, so the cut before it does.
        all_good = false;
        ParseInfo(text.substr(0, outline.CutBefore(failed_line)), &tree, &failed_line);
    }
    // The program never writes a registry without lists: an empty one is damage.
    if (tree.empty()) all_good = false;
    for (const auto& child : tree) {
        if (!AddEntry(child.second, keep_search_results, library, on_download_list)) all_good = false;
    }
    return all_good;
}

void AddBuiltInLists(IConfig* config, IMediaLibrary* library, const DownloadListHook& on_download_list) {
    for (const BuiltInList& builtin : kBuiltInLists) {
        // A registry that kept its default or download list must not get a
        // second list on the same file.
        if (HasListWithFile(library, builtin.file)) continue;
        AddList(library, builtin.name, builtin.file, builtin.type, L"", on_download_list);
    }
    config->SetInt(L"ml.current-list", 0);
}

}  // namespace

std::string ListRegistryPath(IConfig* config) {
    const wchar_t* data = config->GetString(L"run.data");
    return (fs::path(netbase::WideToUtf8(data ? data : L"")) / kRegistryName).string();
}

bool LoadListRegistry(IConfig* config, IMediaLibrary* library, const DownloadListHook& on_download_list,
                      RegistryDamage* damage) {
    const bool keep_search_results = config->GetBool(L"ml.load-search-result");
    const std::string path = ListRegistryPath(config);
    config->SetString(kKeepRegistryKey, L"0");
    if (damage) *damage = {};
    std::error_code error;
    if (!fs::exists(path, error)) {
        AddBuiltInLists(config, library, on_download_list);
        return true;
    }
    std::string text;
    const bool read = platform::ReadFileContents(path, &text);
    if (read && ReadRegistry(text, keep_search_results, library, on_download_list)) return true;
    // The salvaged lists replace the damaged file at the next save, once its
    // original is safe in a copy.
    const std::string copy = path + kBrokenSuffix;
    const bool kept = read && platform::KeepFirstCopy(copy, text);
    if (!kept) config->SetString(kKeepRegistryKey, L"1");
    if (damage) *damage = {path, kept ? copy : std::string()};
    config->SetString(L"ml.query-rss-time", L"0");
    config->SetString(L"ml.notfirst", L"0");
    AddBuiltInLists(config, library, on_download_list);
    return true;
}

std::string ListRegistryText(IMediaLibrary* library) {
    pt::ptree tree;
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<IMediaList> list;
        if (FAILED(library->GetList(static_cast<int>(i), list.put())) || !list) continue;
        pt::ptree entry;
        entry.put("name", netbase::WideToUtf8(WithoutControls(list->GetName())));
        entry.put("type", std::to_string(list->GetType()));
        entry.put("filename", netbase::WideToUtf8(list->GetFileName()));
        entry.put("id", netbase::WideToUtf8(WithoutControls(list->GetId())));
        tree.push_back({"list", entry});
    }
    if (tree.empty()) return {};
    std::ostringstream out;
    try {
        pt::write_info(out, tree);
    } catch (const pt::ptree_error&) {
        return {};
    }
    return out.str();
}

bool WriteListRegistry(IConfig* config, const std::string& text) {
    // A damaged registry whose original could not be kept is left for the
    // user to mend: replacing it would drop what the salvage could not take.
    if (text.empty() || config->GetBool(kKeepRegistryKey)) return true;
    return platform::ReplaceFileContents(ListRegistryPath(config), text);
}

namespace {

// Set only when it differs, so that a look that finds the same place is no
// change to the settings.
void SetNumber(IConfig* config, const wchar_t* key, int value) {
    const std::wstring text = std::to_wstring(value);
    const wchar_t* stored = config->GetString(key);
    if (!stored || text != stored) config->SetString(key, text.c_str());
}

}  // namespace

void StoreCurrentPlace(IConfig* config, IMediaLibrary* library) {
    if (!library) return;
    const int current_list = library->GetCurrentIndex();
    SetNumber(config, L"ml.current-list", current_list);
    if (current_list >= 0 && static_cast<unsigned>(current_list) < library->GetCount()) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(current_list, list.put())) && list)
            SetNumber(config, L"ml.current-item", list->GetCurrentIndex());
    }
}

bool SaveListRegistry(IConfig* config, IMediaLibrary* library) {
    if (!library) return true;
    const bool saved = WriteListRegistry(config, ListRegistryText(library));
    StoreCurrentPlace(config, library);
    return saved;
}

}  // namespace orvo
