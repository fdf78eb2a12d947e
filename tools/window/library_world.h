// The media library the list and lyrics dialog kinds of orvo-window work on,
// set up from the kind's options as orvo-listview takes them:
//
//   --data DIR              the settings file and the lists are read from DIR
//                           and saved at the end ("saved PATH" for each file
//                           written, there or a --list FILE)
//   --list TYPE:NAME:FILE   a list added after those of DIR (in argument
//                           order; FILE read when the list is first needed)
//   --current L:R           list L (from 0) current, with current index R
//   --save-dir DIR          main.save-dir
//
// While the kind runs, every list event prints "list-event CODE A B C", and
// the command "remove ROW" removes a row of the current list as the
// library's lists do.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/media_library.h"
#include "core/media_list.h"

namespace orvo_window {

class LibraryWorld {
public:
    LibraryWorld();
    ~LibraryWorld();
    LibraryWorld(const LibraryWorld&) = delete;
    LibraryWorld& operator=(const LibraryWorld&) = delete;

    // As WindowKind::TakeOption.
    size_t TakeOption(const std::vector<std::string>& args, size_t at);
    // Fills the library; false after printing "error ...".
    bool Open();
    // "remove ROW"; false when the verb is another.
    bool Run(const std::string& verb, std::istringstream& args, bool* ok);
    // Saves into the data folder (when given) and prints what was written.
    void Finish();

    orvo::IMediaLibrary* library() const { return library_.get(); }
    // The current list (loaded), else null.
    orvo::ComPtr<orvo::IMediaList> CurrentList() const;
    // The current list's current item, else null.
    orvo::ComPtr<orvo::IMedia> CurrentItem() const;

private:
    class EventPrinter;
    struct ListArgument {
        int type = 0;
        std::string name;
        std::string file;
    };

    std::vector<std::string> ListFiles() const;

    orvo::ComPtr<orvo::IMediaLibrary> library_;
    std::unique_ptr<EventPrinter> printer_;
    std::string data_;
    std::vector<ListArgument> lists_;
    int current_list_ = -1;
    int current_row_ = -1;
    std::string save_dir_;
    // The data folder's files before the run: size and modification time.
    std::map<std::string, std::pair<long long, long long>> before_;
};

}  // namespace orvo_window
