// What the library window's list commands do to the list it shows: remove
// duplicate, broken, selected or all entries, delete files from the disk
// (into the trash), add a URL through the URL dialog, copy rows into another
// list. Windows decide what is selected and ask the questions; these steps
// only act, so they are tested without windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/media_library.h"
#include "core/media_list.h"
#include "core/media_paths.h"
#include "ui/player/sync_player.h"

namespace orvo::ui {

// Removes every entry whose non-empty path, or non-empty URL, an earlier
// entry that stays already has (the first of each stays). Each removal is
// one RemoveAt, so each tells the list's receivers. Returns the count removed.
int RemoveDuplicateItems(IMediaList* list);

// Removes the entries marked as errors, from the last to the first.
int RemoveBrokenItems(IMediaList* list);

// Removes every entry, from the last to the first.
void RemoveAllItems(IMediaList* list);

// Removes the rows (any order, repeats ignored) from the highest to the
// lowest. When they hold the current item of a list that is the library's
// current list, the player is closed first (when open), and when it was
// playing and items are left, play_next is called to go on with the next.
void RemoveSelectedItems(IMediaList* list, std::vector<int> rows, bool list_is_current, ISyncPlayer* player,
                         const std::function<void()>& play_next);

// One file that deleting from the disk tried to move.
struct TrashResult {
    std::wstring path;
    bool moved = false;
};

// Deletes the rows' files from the disk, from the highest row to the lowest:
// each file goes to the trash before its row leaves the list, so a row whose
// file could not be moved stays. The current item's row leaves but its file
// is never touched; a row without a path just leaves.
std::vector<TrashResult> DeleteItemFiles(IMediaList* list, std::vector<int> rows,
                                         const std::function<bool(const std::wstring&)>& trash);

// The open-URL dialog as the add-URL command runs it: the result is IDOK
// (1), IDCANCEL (2) or kUrlDialogBrowse (1023, "open files" instead); text
// holds what was entered.
constexpr int kUrlDialogBrowse = 1023;
class IUrlDialog {
public:
    virtual ~IUrlDialog() = default;
    virtual int Run(std::wstring* text) = 0;
};

// The question asked for an invalid URL; answers IDYES, IDNO or IDCANCEL.
using InvalidUrlQuestion = std::function<int(const std::wstring& text, const std::wstring& caption)>;
inline constexpr wchar_t kInvalidUrlText[] = L"需要重新输入吗？您输入的URL不合法，如果继续，可能导致程序问题\n";
inline constexpr wchar_t kProgramCaption[] = L"音乐Orvo";

// The add-URL loop: the dialog runs until it gives a URL to add, is
// cancelled, or asks for the file dialog (add_files runs then). An invalid
// URL is asked about: Yes shows the dialog again, No adds it as it is,
// Cancel ends. Returns true when an entry was appended.
bool AddUrlItem(IMediaList* list, IUrlDialog& dialog, const InvalidUrlQuestion& ask,
                const std::function<void()>& add_files);

// Copies the rows (in the order given, each while below the source's count)
// into target as new items with the row's path, URL, artist, album and
// title, marked ready; the target is loaded through the library first when
// it is not. Append skips duplicates as the settings say. Returns the count
// appended.
int CopyItemsToList(IMediaList* source, const std::vector<int>& rows, IMediaList* target);

// The name of a new list: "新建列表" and the number of user lists (type 0)
// the library holds.
std::wstring NewListName(IMediaLibrary* library);

// A new user list under that name, marked loaded and modified, added to the
// library (which gives it a file name); null when it could not be made.
ComPtr<IMediaList> AddNewList(IMediaLibrary* library);

// A list read from a list file, named after the file without folder and
// extension and added to the library; null when the file could not be read
// (nothing is added then).
ComPtr<IMediaList> AddListFromFile(IMediaLibrary* library, const std::wstring& path);

// Deletes a library list (and its file). Web lists (type 1) stay: false.
// When the list is the current one, a playing player is closed and list 0
// becomes current first; when no list is left to be current, none is (-1).
bool DeleteLibraryList(IMediaLibrary* library, IMediaList* list, ISyncPlayer* player);

// The save commands: list saves that one list, SaveAll (list null) every
// loaded, modified list of the library. Gives back the files that could not
// be written: the list's file name under the data folder ("run.data"), or
// the name itself when it is absolute.
std::vector<std::wstring> SaveLibraryLists(IMediaLibrary* library, IMediaList* list);

// How files that could not be saved are told: the lead line, then one path
// a line. The library window and the exit each give their own lead.
inline constexpr wchar_t kUnsavedFilesLead[] = L"未能保存以下文件：";
std::wstring UnsavedFilesText(const std::wstring& lead, const std::vector<std::wstring>& paths);

}  // namespace orvo::ui
