// The online music service's answers as library lists: recommended lists
// (type 1) and search results (type 2) made into new media lists, which lists
// an index asks for, and the once-a-day rule for asking. The lists are made on
// the client's network thread; no other thread knows them until they are
// handed over.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/media_library.h"
#include "core/media_list.h"
#include "online/web_bot.h"

namespace orvo::online {

// A recommended list's name: its title up to "歌曲", else up to "主打歌",
// else the whole title.
std::wstring WebListName(const std::wstring& title);

// A new web list (modified, loaded, type 1, identifier `id`) named by
// WebListName, with one ready item per song: url = the service's song prefix
// followed by the song's link, and its title, artist and album.
ComPtr<IMediaList> WebListToMediaList(const web::RSSGroup& list, const std::wstring& id);

// A new search-result list (modified, loaded, type 2) named by the query,
// with the songs as in WebListToMediaList.
ComPtr<IMediaList> SearchResultToMediaList(const web::SearchResult& result);

// Whether the index of recommended lists is to be asked for, from
// "ml.query-rss-time" (seconds since 1970 of the last arrival): yes unless it
// parses and lies less than a day before `now` (a time ahead counts as recent).
bool OnlineListsDue(const std::wstring& last_arrival, int64_t now);

// "ml.query-rss-strtime" for an arrival at `now`: the local time in the
// asctime layout, ending with a line feed.
std::wstring ArrivalTimeText(std::time_t now);

// The links (UTF-8) an index answer asks for. The first time ("ml.notfirst"
// not set) every list of the index, in order; later, each list once for
// every web list of the library that carries its name, so that only lists the
// user kept are refreshed.
std::vector<std::string> ListLinksToRequest(const web::AllLists& index, bool notfirst, IMediaLibrary* library);

// Whether a library list is the web list of an index entry titled `title`:
// a type-1 list named by the title or by the name the title gives a list.
// Names are read under the list's lock.
bool IsWebListOf(IMediaList* list, const std::wstring& title);

}  // namespace orvo::online
