/*
 * Turns handed-over text into the current item: the first user list is made current, the text
 * loses its outer quotes and is appended, and the list's last index is selected.
 */
#include "core/handed_path.h"

#include "core/media_list.h"

namespace orvo {

std::wstring StripOuterQuotes(const std::wstring& text) {
    size_t begin = 0, end = text.size();
    if (end > begin && text[begin] == L'"') ++begin;
    // A lone quote was already taken by the line above, leaving begin == end == 1, so it is not
    // stripped twice and the length stays 0.
    if (end > begin && text[end - 1] == L'"') --end;
    return text.substr(begin, end - begin);
}

bool AppendAndPlay(IMediaList* list, const std::wstring& text) {
    if (!list) return false;
    const std::wstring path = StripOuterQuotes(text);
    if (path.empty()) return false;
    const unsigned count = list->GetCount();
    list->AppendPath(path.c_str());
    // A count that did not grow means the path was refused; the current item then stays.
    if (list->GetCount() <= count) return false;
    list->SetCurrentIndex(static_cast<int>(list->GetCount()) - 1);
    return true;
}

ComPtr<IMediaList> FirstUserList(IMediaLibrary* library) {
    for (unsigned i = 0; i < library->GetCount(); ++i) {
        ComPtr<IMediaList> list;
        if (SUCCEEDED(library->GetList(static_cast<int>(i), list.put())) && list && list->GetType() == kUserList)
            return list;
    }
    return nullptr;
}

bool PlayHandedOverText(IMediaLibrary* library, const std::wstring& text) {
    if (!library || text.empty()) return false;
    ComPtr<IMediaList> list = FirstUserList(library);
    if (!list) return false;
    // The list stays current even when the append below fails.
    library->SetCurrentList(list.get());
    return AppendAndPlay(list.get(), text);
}

}  // namespace orvo
