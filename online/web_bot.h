// The client of the online music service: song searches (JSON answers), the
// index of recommended lists and single lists ("rss" XML answers). Each bot
// runs its requests on a session of its own; its signals are emitted on that
// session's thread, with a record that lives only during the emission and an
// empty text, or a null record and the error text.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "base/sigslot.h"
#include "online/http_session.h"

namespace web {

struct SongItem {
    std::wstring url;
    std::wstring title;
    std::wstring artist;
    std::wstring album;
};

struct SearchResult {
    int32_t count = 0;
    int32_t start = 0;
    int32_t size = 0;
    std::wstring q;
    std::wstring unused;
    std::deque<SongItem> songs;
};

struct ListItem {
    std::wstring title;
    std::wstring link;
    std::wstring unique_id;
    std::wstring description;
    std::wstring generator;
    std::wstring count;
    bool subscribed = false;
};

struct AllLists {
    std::string generator_time;
    std::deque<ListItem> lists;
};

struct RSSGroup {
    std::wstring title;
    std::deque<SongItem> songs;
};

struct RSSList {
    std::deque<RSSGroup> groups;
    std::wstring source;
};

// Larger answers end as an overflow (error 3).
inline constexpr size_t kMaxAnswerSize = 4 * 1024 * 1024;

// "?q=...&start=0&size=200" for `query`: UTF-8, space as "+", upper-case %XX.
std::string SearchQuery(const std::wstring& query);

// The readers of the three answers (UTF-8 bodies). Each throws a
// std::exception, with the text the bot reports, for an answer it cannot
// read; one nested deeper than netbase::kMaxNesting is refused unparsed.
SearchResult ReadSearchAnswer(const std::string& body);
AllLists ReadAllListsAnswer(const std::string& body);
RSSList ReadListAnswer(const std::string& body, const std::string& source);

class WebBot : public sigslot::has_slots {
public:
    // `search_server` is the music search entry of the service table
    // (scheme, host and port); empty takes the table's default.
    explicit WebBot(const std::string& search_server = std::string());
    ~WebBot() override;

    sigslot::signal2<const SearchResult*, const std::string&> SignalSearch;
    sigslot::signal2<const RSSList*, const std::string&> SignalList;
    sigslot::signal2<const char*, unsigned int> SignalRaw;
    sigslot::signal2<const AllLists*, const std::string&> SignalAllLists;
    sigslot::signal2<const std::string&, bool> SignalListStatus;

    // The request always asks for start 0 and size 200, whatever is passed.
    bool Search(const std::wstring& query, int start, int size);
    bool RequestAllLists(const std::string& url);
    bool RequestList(const std::string& url);
    // The session the requests run on, for its idle time-out and deadline.
    orvo::HttpSession& session() { return session_; }

private:
    enum class Kind { kSearch, kAllLists, kList };
    void Request(const std::string& url, Kind kind);
    void OnAnswer(orvo::HttpTask* task);

    std::string search_server_;
    std::string text_;
    orvo::HttpSession session_{true};  // last: it goes, with its thread, before the signals
};

}  // namespace web
