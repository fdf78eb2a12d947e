/*
 * Sets up a media library from command-line options, prints its list events, and at the end saves
 * it and reports which files the saving touched. TakeOption only collects values, so all options
 * must be taken before Open applies them. Open records the state of the files before it loads
 * anything, and Finish compares against that record. In between, Run changes the current list, and
 * the event printer turns the resulting notifications into output.
 */
#include "tools/window/library_world.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/list_registry.h"
#include "base/string_conversions.h"
#include "core/config.h"
#include "core/event_dispatch.h"
#include "tools/window/stand_in.h"

using namespace orvo;

namespace orvo_window {

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }

// Can come back null when there is no configuration; Open checks this before going on.
ComPtr<IConfig> Config() {
    ComPtr<IConfig> config;
    GetConfig(config.put());
    return config;
}

// Skips what is missing or not a regular file. A list file that does not exist yet is therefore
// absent from the first snapshot and counts as saved once it appears.
void Note(const std::string& path, std::map<std::string, std::pair<long long, long long>>* files) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    (*files)[path] = {static_cast<long long>(info.st_size),
                      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// Every file under the folder, and the other files named, with size and
// modification time (ns).
std::map<std::string, std::pair<long long, long long>> Snapshot(const std::string& folder,
                                                                const std::vector<std::string>& others) {
    std::map<std::string, std::pair<long long, long long>> files;
    std::error_code error;
    // Errors go into the code instead of being thrown: a folder that cannot be opened gives no
    // entries, and a failed step ends the walk.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        Note(it->path().string(), &files);
    for (const std::string& path : others) Note(path, &files);
    return files;
}

}  // namespace

class LibraryWorld::EventPrinter : public orvo::detail::SimplyEventReceiver<IMediaNotify, IID_IMediaNotify> {
public:
    void OnCurrentListEvent(int, IMediaList*, int, int) override {}
    void OnListEvent(int code, IMediaList*, int a, int b, int c) override {
        Out("list-event " + std::to_string(code) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
            std::to_string(c));
    }
    void OnLibraryEvent(int, IMediaList*, IMediaList*) override {}
};

LibraryWorld::LibraryWorld() : printer_(std::make_unique<EventPrinter>()) {}

// Covers runs that never reach Finish. After Finish it is a second Unadvise, and after a failed
// Open there was no Advise at all, so Unadvise has to accept both.
LibraryWorld::~LibraryWorld() { printer_->Unadvise(); }

// Returns how many arguments were used: 2 for an option with its value, 0 for one that is unknown,
// malformed or lacks a value.
size_t LibraryWorld::TakeOption(const std::vector<std::string>& args, size_t at) {
    if (at + 1 >= args.size()) return 0;
    const std::string& name = args[at];
    const std::string& value = args[at + 1];
    if (name == "--data") {
        data_ = fs::absolute(value).string();
    } else if (name == "--list") {
        // Splits at the first two colons only, so the file part may contain more. "3:Rock:/m/a:b"
        // has a = 1 and b = 6, giving type 3, name "Rock" and file "/m/a:b".
        const size_t a = value.find(':'), b = a == std::string::npos ? a : value.find(':', a + 1);
        if (b == std::string::npos) return 0;
        lists_.push_back({std::atoi(value.substr(0, a).c_str()), value.substr(a + 1, b - a - 1), value.substr(b + 1)});
    } else if (name == "--current") {
        if (std::sscanf(value.c_str(), "%d:%d", &current_list_, &current_row_) != 2) return 0;
    } else if (name == "--save-dir") {
        save_dir_ = value;
    } else {
        return 0;
    }
    return 2;
}

bool LibraryWorld::Open() {
    ComPtr<IConfig> config = Config();
    GetMediaLibrary(library_.put());
    if (!config || !library_) {
        Out("error no library");
        return false;
    }
    if (!data_.empty()) {
        std::error_code error;
        fs::create_directories(data_, error);
        // Taken before anything is loaded, so every later write shows as a difference.
        before_ = Snapshot(data_, ListFiles());
        config->SetString(L"run.data", Wide(data_).c_str());
        // Settings given on the command line stay: loading keeps what is set.
        config->Load(Wide(data_ + "/orvo.ini").c_str());
        LoadListRegistry(config.get(), library_.get());
    }
    // Set after the settings file is loaded, so the option wins over a value stored there.
    if (!save_dir_.empty()) config->SetString(L"main.save-dir", Wide(save_dir_).c_str());
    for (const ListArgument& l : lists_) {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetType(l.type);
        list->SetName(Wide(l.name).c_str());
        // A file in the data folder gets the plain name the program gives
        // its lists: the registry refuses any other name at the next start.
        const fs::path file = fs::absolute(l.file);
        // Appending "" and taking the parent drops a trailing slash, so "/d" and "/d/" compare
        // alike. Only direct children match: "/d/a" becomes "a", while "/d/sub/a" keeps its full
        // path.
        const bool in_data = !data_.empty() && file.parent_path() == (fs::path(data_) / "").parent_path();
        list->SetFileName(Wide(in_data ? file.filename().string() : file.string()).c_str());
        library_->AddList(list.get());
    }
    // Resolved after both the registry's and the command line's lists are in, so the index can
    // name either.
    if (current_list_ >= 0) {
        ComPtr<IMediaList> list;
        if (FAILED(library_->GetList(current_list_, list.put())) || !list) {
            Out("error no list " + std::to_string(current_list_));
            return false;
        }
        library_->SetCurrentIndex(current_list_);
        if (!list->IsLoaded()) library_->LoadList(list.get());
        list->SetCurrentIndexQuiet(current_row_);
    } else if (ComPtr<IMediaList> list = CurrentList(); list && !list->IsLoaded()) {
        // Without --current the library's own current list is used. Having none is no error here;
        // callers find out from CurrentList.
        library_->LoadList(list.get());
    }
    // Attached last, so the loading and adding above print no events.
    printer_->Advise(library_.get());
    return true;
}

std::vector<std::string> LibraryWorld::ListFiles() const {
    std::vector<std::string> files;
    for (const ListArgument& l : lists_) files.push_back(fs::absolute(l.file).string());
    return files;
}

ComPtr<IMediaList> LibraryWorld::CurrentList() const {
    ComPtr<IMediaList> list;
    if (!library_ || FAILED(library_->GetCurrentList(list.put()))) return nullptr;
    return list;
}

// Null when there is no current list or its current index has no item.
ComPtr<IMedia> LibraryWorld::CurrentItem() const {
    ComPtr<IMediaList> list = CurrentList();
    ComPtr<IMedia> item;
    if (!list || FAILED(list->GetItem(list->GetCurrentIndex(), item.put()))) return nullptr;
    return item;
}

bool LibraryWorld::Run(const std::string& verb, std::istringstream& args, bool* ok) {
    if (verb != "remove") return false;
    int row = -1;
    ComPtr<IMediaList> list = CurrentList();
    *ok = (args >> row) && list && row >= 0 && row < static_cast<int>(list->GetCount()) && SUCCEEDED(list->RemoveAt(row));
    return true;
}

void LibraryWorld::Finish() {
    // Detached first, so that saving prints no list events among the "saved" lines.
    printer_->Unadvise();
    if (data_.empty() || !library_) return;
    ComPtr<IConfig> config = Config();
    library_->SaveAll(1);
    // Must come before config->Save, as the registry is handed the configuration that is then
    // written to orvo.ini.
    SaveListRegistry(config.get(), library_.get());
    config->Save(Wide(data_ + "/orvo.ini").c_str());
    for (const auto& [path, seen] : Snapshot(data_, ListFiles())) {
        const auto was = before_.find(path);
        // Reports new files and those whose size or time differs, so a rewrite of equal length
        // still shows. Deleted files are not reported, since only the new snapshot is walked.
        if (was == before_.end() || was->second != seen) Out("saved " + path);
    }
}

}  // namespace orvo_window
