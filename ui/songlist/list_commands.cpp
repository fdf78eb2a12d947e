/*
 * Carries out the library window's list commands directly on the media list, library and player
 * passed in, with questions and follow-up actions supplied as callbacks. Commands that remove rows
 * first settle which rows go and then work from the highest index down, so the numbers still to be
 * used stay valid. Library commands create, load, copy, delete or save whole lists and keep the
 * library's current index in step. Nothing is kept between calls, so the lists and the library
 * hold all the state.
 */
#include "ui/songlist/list_commands.h"

#include <algorithm>
#include <unordered_set>

#include "core/config.h"
#include "platform/text_encoding.h"

namespace orvo::ui {
namespace {

// The dialog and message-box results, as the platform's boxes answer them.
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Turns a null string into an empty one, so callers can build, compare and join texts without
// testing each pointer.
std::wstring Text(const wchar_t* text) { return text ? text : L""; }

// A failed GetItem gives a null pointer, which the loops below take as a row to pass over.
ComPtr<IMedia> ItemAt(IMediaList* list, int row) {
    ComPtr<IMedia> item;
    if (FAILED(list->GetItem(row, item.put()))) return nullptr;
    return item;
}

// Ascending, without repeats.
std::vector<int> SortedRows(std::vector<int> rows) {
    // The sort must come first because std::unique drops only neighbouring repeats: {5, 2, 5}
    // becomes {2, 5, 5} and then {2, 5}. DeleteItemFiles and RemoveSelectedItems rely on both
    // properties.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

int RemoveDuplicateItems(IMediaList* list) {
    if (!list) return 0;
    const int count = static_cast<int>(list->GetCount());
    // Which rows go, decided in one pass over the rows that stay: a later row
    // goes when a kept row has its (non-empty) path or URL. Hash sets keep a
    // list of a hundred thousand entries quick.
    std::unordered_set<std::wstring> paths, urls;
    std::vector<int> doomed;
    for (int row = 0; row < count; ++row) {
        ComPtr<IMedia> item = ItemAt(list, row);
        if (!item) continue;
        const std::wstring path = Text(item->GetPath());
        const std::wstring url = Text(item->GetUrl());
        // Either key is enough. With rows (A, u1), (B, u1), (B, u2), row 1 goes for its URL, and
        // since a row that goes records nothing, row 2 stays although it shares path B with row 1.
        if ((!path.empty() && paths.count(path)) || (!url.empty() && urls.count(url))) {
            doomed.push_back(row);
            continue;
        }
        if (!path.empty()) paths.insert(path);
        if (!url.empty()) urls.insert(url);
    }
    // From the back, so the rows still to go keep their numbers.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) list->RemoveAt(*it);
    return static_cast<int>(doomed.size());
}

int RemoveBrokenItems(IMediaList* list) {
    if (!list) return 0;
    int removed = 0;
    // The cast to int lets an empty list start at -1, so the loop body never runs; an unsigned
    // count would wrap round instead.
    for (int row = static_cast<int>(list->GetCount()) - 1; row >= 0; --row) {
        ComPtr<IMedia> item = ItemAt(list, row);
        if (item && item->IsError() && SUCCEEDED(list->RemoveAt(row))) ++removed;
    }
    return removed;
}

void RemoveAllItems(IMediaList* list) {
    if (!list) return;
    for (int row = static_cast<int>(list->GetCount()) - 1; row >= 0; --row) list->RemoveAt(row);
}

void RemoveSelectedItems(IMediaList* list, std::vector<int> rows, bool list_is_current, ISyncPlayer* player,
                         const std::function<void()>& play_next) {
    if (!list) return;
    rows = SortedRows(std::move(rows));
    // Read before the first removal, so it is counted in the same numbering as the rows passed in.
    const int current = list->GetCurrentIndex();
    const bool takes_current =
        list_is_current && current != -1 && std::binary_search(rows.begin(), rows.end(), current);
    bool was_playing = false;
    if (takes_current && player) {
        // Starts as closed, so a GetState that leaves the variable alone leads to no Close and no
        // play_next.
        int state = kPlayClosed;
        player->GetState(&state);
        was_playing = state == kPlayPlaying;
        if (state != kPlayClosed) player->Close();
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) list->RemoveAt(*it);
    // Runs after the removals, so the callback sees the list as it now stands.
    if (was_playing && list->GetCount() > 0 && play_next) play_next();
}

std::vector<TrashResult> DeleteItemFiles(IMediaList* list, std::vector<int> rows,
                                         const std::function<bool(const std::wstring&)>& trash) {
    std::vector<TrashResult> results;
    if (!list) return results;
    rows = SortedRows(std::move(rows));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        ComPtr<IMedia> item = ItemAt(list, row);
        if (!item) continue;
        const std::wstring path = Text(item->GetPath());
        // The current item may be open in the player: its file stays.
        if (row != list->GetCurrentIndex() && !path.empty()) {
            // Without a trash function nothing counts as moved: the row stays, and the result
            // still reports its path with moved false.
            const bool moved = trash && trash(path);
            results.push_back({path, moved});
            if (!moved) continue;  // the row stays with its file
        }
        list->RemoveAt(row);
    }
    return results;
}

bool AddUrlItem(IMediaList* list, IUrlDialog& dialog, const InvalidUrlQuestion& ask,
                const std::function<void()>& add_files) {
    // Each turn shows the dialog with a fresh empty text; only a Yes to the invalid-URL question
    // leads to another turn.
    for (;;) {
        std::wstring text;
        const int result = dialog.Run(&text);
        if (result == kUrlDialogBrowse) {
            if (add_files) add_files();
            return false;
        }
        if (result != kIdOk) return false;
        if (!IsValidUrl(text)) {
            // With no question to ask, the answer 0 is neither Yes nor No, so an invalid URL ends
            // the command without adding anything.
            const int answer = ask ? ask(kInvalidUrlText, kProgramCaption) : 0;
            if (answer == kIdYes) continue;
            if (answer != kIdNo) return false;
        }
        // Tested only here, so the dialog and its browse choice work even when there is no list to
        // add to.
        if (!list) return false;
        ComPtr<IMedia> item;
        if (FAILED(CreateMedia(item.put())) || !item) return false;
        item->SetProperty(L"url", text.c_str());
        return SUCCEEDED(list->Append(item.get()));
    }
}

int CopyItemsToList(IMediaList* source, const std::vector<int>& rows, IMediaList* target) {
    if (!source || !target) return 0;
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    int appended = 0;
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(source->GetCount())) continue;
        ComPtr<IMedia> copy = CopyAsReadyEntry(ItemAt(source, row).get());
        if (!copy) continue;
        // Done inside the loop, once a copy exists, so a call with no usable rows does not load
        // the target.
        if (!target->IsLoaded() && library) library->LoadList(target);
        const unsigned before = target->GetCount();
        target->Append(copy.get());
        // The count is compared because an Append that skips a duplicate adds no row; such a row
        // must not be counted.
        if (target->GetCount() > before) ++appended;
    }
    return appended;
}

std::wstring NewListName(IMediaLibrary* library) {
    int users = 0;
    const int lists = library ? static_cast<int>(library->GetCount()) : 0;
    for (int i = 0; i < lists; ++i) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(i, list.put())) && list && list->GetType() == kUserList) ++users;
    }
    // Two user lists and one web list give "新建列表2". The number is a count, not a search for an
    // unused name.
    return L"新建列表" + std::to_wstring(users);
}

ComPtr<IMediaList> AddNewList(IMediaLibrary* library) {
    ComPtr<IMediaList> list;
    if (!library || FAILED(CreateMediaList(list.put())) || !list) return nullptr;
    // Named before AddList, so the new list is not counted in its own number.
    list->SetName(NewListName(library).c_str());
    list->MarkModified();
    list->MarkLoaded();
    if (FAILED(library->AddList(list.get()))) return nullptr;
    return list;
}

ComPtr<IMediaList> AddListFromFile(IMediaLibrary* library, const std::wstring& path) {
    ComPtr<IMediaList> list;
    if (!library || FAILED(CreateMediaList(list.put())) || !list) return nullptr;
    // Stricter than a FAILED test: a success code other than S_OK is also refused.
    if (list->Load(path.c_str()) != S_OK) return nullptr;
    // The file name without folder and extension, taken from the wide text
    // itself (a path's own conversion would depend on the locale).
    std::wstring name = path.substr(path.find_last_of(L'/') + 1);
    // Cuts at the last dot only: "/m/a.b.lst" gives "a.b". A dot at position 0 is kept, so ".lst"
    // does not become an empty name.
    if (const size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) name.resize(dot);
    // The name is shown: a GBK file name gives a Chinese list name.
    list->SetName(platform::LosslessNameForDisplay(name).c_str());
    if (FAILED(library->AddList(list.get()))) return nullptr;
    return list;
}

bool DeleteLibraryList(IMediaLibrary* library, IMediaList* list, ISyncPlayer* player) {
    if (!library || !list || list->GetType() == kWebList) return false;
    ComPtr<IMediaList> current;
    library->GetCurrentList(current.put());
    if (current && current->IsSame(list)) {
        int state = kPlayClosed;
        if (player && SUCCEEDED(player->GetState(&state)) && state == kPlayPlaying) player->Close();
        // The current index is moved off the list before RemoveList takes it out. If the list is
        // itself number 0, the check after the removal covers a library left empty: index 0 with
        // count 0 becomes -1.
        library->SetCurrentIndex(0);
    }
    library->RemoveList(list);
    // The current number must name a list: with the last list gone there is none.
    if (library->GetCurrentIndex() >= static_cast<int>(library->GetCount())) library->SetCurrentIndex(-1);
    return true;
}

std::vector<std::wstring> SaveLibraryLists(IMediaLibrary* library, IMediaList* list) {
    if (!library) return {};
    std::vector<ComPtr<IMediaList>> unsaved;
    if (list) {
        if (FAILED(library->SaveList(list, 0))) unsaved.emplace_back(list);
    } else if (FAILED(library->SaveAll(1))) {
        // A list whose save failed is still modified; the others are not.
        for (unsigned i = 0; i < library->GetCount(); ++i) {
            ComPtr<IMediaList> kept;
            if (SUCCEEDED(library->GetList(static_cast<int>(i), kept.put())) && kept && kept->IsLoaded() &&
                kept->IsModified())
                unsaved.push_back(kept);
        }
    }
    ComPtr<IConfig> config;
    // The text comes from the configuration object, so config is declared at function level and
    // outlives its use in the loop below. A missing value stays null and is read as empty by Text.
    const wchar_t* data = SUCCEEDED(GetConfig(config.put())) && config ? config->GetString(L"run.data") : nullptr;
    std::vector<std::wstring> paths;
    for (const ComPtr<IMediaList>& failed : unsaved) {
        const std::wstring name = Text(failed->GetFileName());
        // With "run.data" as "/data", the name "x.lst" gives "/data/x.lst", while "/other/x.lst"
        // is kept. The empty test guards front(), which needs at least one character.
        paths.push_back(!name.empty() && name.front() == L'/' ? name : Text(data) + L"/" + name);
    }
    return paths;
}

std::wstring UnsavedFilesText(const std::wstring& lead, const std::vector<std::wstring>& paths) {
    std::wstring text = lead;
    for (const std::wstring& path : paths) text += L"\n" + platform::LosslessNameForDisplay(path);
    return text;
}

}  // namespace orvo::ui
