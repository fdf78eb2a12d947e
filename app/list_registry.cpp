#include "app/list_registry.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/string_conversions.h"
#include "core/media_list.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;
namespace pt = boost::property_tree;

constexpr char kRegistryName[] = "mlib.conf";

struct BuiltInList {
    const wchar_t* name;
    const wchar_t* file;
    int type;
};
const BuiltInList kBuiltInLists[] = {
    {L"我的最爱", L"default.m3u", kUserList},
    {L"下载管理", L"download.m3u", kDownloadList},
};

fs::path RegistryPath(IConfig* config) {
    const wchar_t* data = config->GetString(L"run.data");
    return fs::path(netbase::WideToUtf8(data ? data : L"")) / kRegistryName;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring wide;
    netbase::Utf8StringToWide(text, &wide);
    return wide;
}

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

// One registry entry; false when it lacks a key or its type is no number.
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
    if (type == kSearchResult && !keep_search_results) return true;
    if (name.empty() || file.empty()) return true;
    AddList(library, FromUtf8(name), FromUtf8(file), type, FromUtf8(id), on_download_list);
    return true;
}

// Reads the registry's entries into the library; false when the file could
// not be parsed or an entry was bad.
bool ReadRegistry(const fs::path& path, bool keep_search_results, IMediaLibrary* library,
                  const DownloadListHook& on_download_list) {
    pt::ptree tree;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        pt::read_info(in, tree);
    } catch (const pt::ptree_error&) {
        return false;
    }
    // The program never writes a registry without lists: an empty one is damage.
    bool all_good = !tree.empty();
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

// Keeps a damaged registry beside the new one, so whatever it held that could
// not be read survives the next save.
void KeepBrokenCopy(const fs::path& path) {
    std::error_code error;
    fs::copy_file(path, fs::path(path) += ".broken", fs::copy_options::overwrite_existing, error);
}

}  // namespace

bool LoadListRegistry(IConfig* config, IMediaLibrary* library, const DownloadListHook& on_download_list) {
    const bool keep_search_results = config->GetBool(L"ml.load-search-result");
    const fs::path path = RegistryPath(config);
    std::error_code error;
    if (!fs::exists(path, error)) {
        AddBuiltInLists(config, library, on_download_list);
        return true;
    }
    if (!ReadRegistry(path, keep_search_results, library, on_download_list)) {
        KeepBrokenCopy(path);
        config->SetString(L"ml.query-rss-time", L"0");
        config->SetString(L"ml.notfirst", L"0");
        AddBuiltInLists(config, library, on_download_list);
    }
    return true;
}

bool SaveListRegistry(IConfig* config, IMediaLibrary* library) {
    if (!library) return true;
    pt::ptree tree;
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<IMediaList> list;
        if (FAILED(library->GetList(static_cast<int>(i), list.put())) || !list) continue;
        pt::ptree entry;
        entry.put("name", netbase::WideToUtf8(list->GetName()));
        entry.put("type", std::to_string(list->GetType()));
        entry.put("filename", netbase::WideToUtf8(list->GetFileName()));
        entry.put("id", netbase::WideToUtf8(list->GetId()));
        tree.push_back({"list", entry});
    }
    bool saved = true;
    if (!tree.empty()) {
        const fs::path path = RegistryPath(config);
        const fs::path temporary = fs::path(path) += ".tmp";
        bool written = false;
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (out) {
                try {
                    pt::write_info(out, tree);
                } catch (const pt::ptree_error&) {
                }
                out.flush();
                written = out.good();
            }
        }
        std::error_code error;
        if (written) fs::rename(temporary, path, error);
        saved = written && !error;
        if (!saved) fs::remove(temporary, error);
    }
    const int current_list = library->GetCurrentIndex();
    config->SetInt(L"ml.current-list", current_list);
    if (current_list >= 0 && static_cast<unsigned>(current_list) < library->GetCount()) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(current_list, list.put())) && list)
            config->SetInt(L"ml.current-item", list->GetCurrentIndex());
    }
    return saved;
}

}  // namespace orvo
