/*
 * Parsed answers are turned into library lists here, and stored state decides what to ask the
 * service for next. Both kinds of list are built the same way: an empty list gets its type and
 * name, then one item per song. The name cut from a title is also the key by which a later index
 * entry finds its list in the library, so naming and matching have to change together.
 */
#include "online/web_lists.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "base/string_conversions.h"
#include "online/service_addresses.h"

namespace orvo::online {
namespace {

constexpr int64_t kRefreshSeconds = 86400;

std::wstring SongPrefix() { return netbase::Utf8ToWide(ServiceAddress(kSongPrefix)); }

ComPtr<IMediaList> NewList(int type, const std::wstring& name) {
    ComPtr<IMediaList> list;
    // Null is the sole sign of failure, and both callers test for it before they touch the list.
    if (FAILED(CreateMediaList(list.put()))) return nullptr;
    list->MarkModified();
    list->MarkLoaded();
    list->SetType(type);
    list->SetName(name.c_str());
    return list;
}

void AppendSongs(IMediaList* list, const std::deque<web::SongItem>& songs) {
    const std::wstring prefix = SongPrefix();
    for (const web::SongItem& song : songs) {
        ComPtr<IMedia> item;
        // A song whose item cannot be created is left out and the rest go on, so a list may end up
        // shorter than its answer.
        if (FAILED(CreateMedia(item.put()))) continue;
        item->SetProperty(L"url", (prefix + song.url).c_str());
        item->SetProperty(L"artist", song.artist.c_str());
        item->SetProperty(L"album", song.album.c_str());
        item->SetProperty(L"title", song.title.c_str());
        item->SetProperty(L"ready", L"1");
        list->Append(item.get());
    }
}

// The whole text as a signed 64-bit decimal, blanks around it allowed.
bool ParseSeconds(const std::wstring& text, int64_t* out) {
    const wchar_t* begin = text.c_str();
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long long value = std::wcstoll(begin, &end, 10);
    // `end == begin` means that no digits were found, as in an empty text. " 42 " passes and "42x"
    // fails below; `*out` is untouched on failure.
    if (end == begin || errno == ERANGE) return false;
    while (*end == L' ' || *end == L'\t') ++end;
    if (*end != L'\0') return false;
    *out = value;
    return true;
}

}  // namespace

std::wstring WebListName(const std::wstring& title) {
    size_t cut = title.find(L"歌曲");
    // The second marker counts only when the first is nowhere in the title, even if it stands
    // earlier. A title that begins with the marker gives an empty name.
    if (cut == std::wstring::npos) cut = title.find(L"主打歌");
    return cut == std::wstring::npos ? title : title.substr(0, cut);
}

ComPtr<IMediaList> WebListToMediaList(const web::RSSGroup& list, const std::wstring& id) {
    ComPtr<IMediaList> made = NewList(kWebList, WebListName(list.title));
    if (!made) return nullptr;
    made->SetId(id.c_str());
    AppendSongs(made.get(), list.songs);
    return made;
}

ComPtr<IMediaList> SearchResultToMediaList(const web::SearchResult& result) {
    ComPtr<IMediaList> made = NewList(kSearchResult, result.q);
    if (made) AppendSongs(made.get(), result.songs);
    return made;
}

bool OnlineListsDue(const std::wstring& last_arrival, int64_t now) {
    int64_t last = 0;
    // An empty or unreadable time counts as due, so a library that has never had an answer asks at
    // once.
    if (!ParseSeconds(last_arrival, &last)) return true;
    // A time ahead of the clock is recent, not a day-long wait in reverse.
    if (last >= now) return false;
    // With `last` at 1000, the lists are due from 87400 on and not at 87399. The subtraction is
    // unsigned because a very negative `last` would overflow a signed one; `last < now` holds
    // here, so the difference is exact.
    return static_cast<uint64_t>(now) - static_cast<uint64_t>(last) >= static_cast<uint64_t>(kRefreshSeconds);
}

std::wstring ArrivalTimeText(std::time_t now) {
    // English names whatever the locale, as the C library's asctime gives them.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // The day is padded with blanks to three places, which also separates it from the month: 5
    // prints as "  5" and 15 as " 15". The times are padded with zeros.
    std::snprintf(text, sizeof text, "%s %s%3d %.2d:%.2d:%.2d %d\n", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return netbase::Utf8ToWide(text);
}

bool IsWebListOf(IMediaList* list, const std::wstring& title) {
    // The type is tested before the name, so a search result that happens to be named like the
    // entry does not match.
    if (!list || list->GetType() != kWebList) return false;
    const std::wstring name = ListNameCopy(list);
    return name == title || name == WebListName(title);
}

std::vector<std::string> ListLinksToRequest(const web::AllLists& index, bool notfirst, IMediaLibrary* library) {
    std::vector<std::string> links;
    for (const web::ListItem& entry : index.lists) {
        const std::string link = netbase::WideToUtf8(entry.link);
        if (!notfirst) {
            links.push_back(link);
            continue;
        }
        // Without a library the count is 0, so a later request yields no links.
        const unsigned count = library ? library->GetCount() : 0;
        for (unsigned i = 0; i < count; ++i) {
            ComPtr<IMediaList> list;
            if (SUCCEEDED(library->GetList(static_cast<int>(i), list.put())) && IsWebListOf(list.get(), entry.title)) {
                // The search goes on after a match: two library lists of the same name add the
                // link twice. A list that cannot be fetched is passed over.
                links.push_back(link);
            }
        }
    }
    return links;
}

}  // namespace orvo::online
