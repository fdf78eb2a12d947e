/*
 * Each request becomes a task whose answer gathers in a capped buffer, and the session calls back
 * when the task is done. The callback settles the error first, and an answer without one goes to
 * the JSON or XML reader for its kind. A reader returns a whole record or throws, so a malformed
 * answer reaches the listeners as an error text and not as a half-filled record. The outcome
 * travels by signal alone, since the request calls return constants.
 */
#include "online/web_bot.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "base/http_common.h"
#include "base/nesting_depth.h"
#include "base/string_conversions.h"
#include "online/capped_stream.h"
#include "online/service_addresses.h"

namespace web {

namespace pt = boost::property_tree;

namespace {

std::wstring Wide(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }

// A request of the bot: its kind, what it asked for, and the answer's bytes.
class BotTask : public orvo::HttpTask {
public:
    BotTask(const std::string& url, int kind) : HttpTask("orvo"), url(url), kind(kind) {
        client().PrepareGet(url);
        auto document = std::make_unique<orvo::CappedStringStream>(&body, kMaxAnswerSize);
        stream = document.get();
        // The client's response takes ownership here. `stream` stays behind as a plain pointer, so
        // that OnAnswer can still ask whether the cap was hit.
        client().response().document.reset(document.release());
    }
    std::string url;
    int kind;
    std::string body;
    orvo::CappedStringStream* stream;
};

// The parsers recurse once per level: an answer nested thousands deep would
// overflow the session thread's stack, so it is refused before parsing.
void CheckNesting(bool within) {
    if (!within) throw std::runtime_error("answer nested too deeply");
}

// Property-tree keys that are not elements.
bool IsElement(const std::string& key) { return key.rfind("<xml", 0) != 0; }

}  // namespace

SearchResult ReadSearchAnswer(const std::string& body) {
    CheckNesting(netbase::JsonNestsWithin(body));
    std::istringstream in(body);
    pt::ptree tree;
    pt::read_json(in, tree);
    SearchResult result;
    // These three fall back to 0 when absent or not a number. Fields read without a default throw
    // instead, so one song lacking a name rejects the whole answer.
    result.count = tree.get<int32_t>("count", 0);
    result.start = tree.get<int32_t>("start", 0);
    result.size = tree.get<int32_t>("size", 0);
    result.q = Wide(tree.get<std::string>("q"));
    // A missing "results" throws, while an empty one gives a result without songs.
    for (const auto& [key, item] : tree.get_child("results")) {
        SongItem song;
        song.title = Wide(item.get<std::string>("songName"));
        // Path and file name are joined as they come, with no separator added: "a/" and "b.mp3"
        // give "a/b.mp3".
        song.url = Wide(item.get<std::string>("songPath") + item.get<std::string>("songFileName"));
        song.album = Wide(item.get<std::string>("albumName"));
        song.artist = Wide(item.get<std::string>("singerName"));
        result.songs.push_back(std::move(song));
    }
    return result;
}

AllLists ReadAllListsAnswer(const std::string& body) {
    const size_t first = body.find('<');
    // Bytes ahead of the first '<', such as a byte order mark, are dropped: with '<' at offset 3
    // the parser starts at byte 3. If it lies beyond offset 1024 or is absent, the body stays
    // whole and the parser judges it.
    const std::string document = first != std::string::npos && first <= 1024 ? body.substr(first) : body;
    CheckNesting(netbase::XmlNestsWithin(document));
    std::istringstream in(document);
    pt::ptree tree;
    pt::read_xml(in, tree);
    const pt::ptree& rss = tree.get_child("rss");
    AllLists index;
    const std::string base = rss.get<std::string>("link");
    index.generator_time = rss.get<std::string>("generator_time");
    size_t position = 0;
    for (const auto& [key, child] : rss) {
        // The first two elements are skipped by place, whatever their names, and each later one
        // must be a list. The key test comes first so that attributes and comments do not advance
        // `position`.
        if (!IsElement(key) || position++ < 2) continue;
        ListItem item;
        item.title = Wide(child.get<std::string>("title"));
        item.unique_id = Wide(child.get<std::string>("unique_id"));
        item.description = Wide(child.get<std::string>("description"));
        item.generator = Wide(child.get<std::string>("generator"));
        item.count = Wide(child.get<std::string>("count"));
        // Entry links are relative to the index's own link, so the stored one is the plain
        // concatenation of both.
        item.link = Wide(base + child.get<std::string>("link"));
        index.lists.push_back(std::move(item));
    }
    return index;
}

RSSList ReadListAnswer(const std::string& body, const std::string& source) {
    CheckNesting(netbase::XmlNestsWithin(body));
    std::istringstream in(body);
    pt::ptree tree;
    pt::read_xml(in, tree);
    RSSList list;
    list.source = Wide(source);
    for (const auto& [key, group_tree] : tree.get_child("rss")) {
        if (!IsElement(key)) continue;
        RSSGroup group;
        group.title = Wide(group_tree.get<std::string>("title"));
        // The count restarts in each group: elements 0 to 3 are its header, and the fifth is its
        // first song. A group with four elements or fewer is still kept, with no songs.
        size_t position = 0;
        for (const auto& [song_key, song_tree] : group_tree) {
            if (!IsElement(song_key) || position++ < 4) continue;
            SongItem song;
            song.title = Wide(song_tree.get<std::string>("title"));
            song.url = Wide(song_tree.get<std::string>("link"));
            song.artist = Wide(song_tree.get<std::string>("artist"));
            song.album = Wide(song_tree.get<std::string>("album"));
            group.songs.push_back(std::move(song));
        }
        list.groups.push_back(std::move(group));
    }
    return list;
}

std::string SearchQuery(const std::wstring& query) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    // The bytes must be unsigned: those of non-ASCII text are 0x80 and above, and as negative
    // values they would index outside kHex.
    for (unsigned char c : netbase::WideToUtf8(query)) {
        if (c == ' ') {
            escaped += '+';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   std::string("!()*,-./_~").find(static_cast<char>(c)) != std::string::npos) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            // The high half comes first, then the low: '&' is 0x26 and becomes "%26". A literal
            // '+' becomes "%2B", which keeps it apart from an escaped space.
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return "?q=" + escaped + "&start=0&size=200";
}

// Trailing slashes are removed because Search adds a path that begins with one; "host//" is kept
// as "host".
WebBot::WebBot(const std::string& search_server)
    : search_server_(search_server.empty() ? orvo::online::ServiceAddress(orvo::online::kMusicSearch)
                                           : search_server) {
    while (!search_server_.empty() && search_server_.back() == '/') search_server_.pop_back();
}

WebBot::~WebBot() = default;

bool WebBot::Search(const std::wstring& query, int, int) {
    Request(search_server_ + "/songJson.do" + SearchQuery(query), Kind::kSearch);
    return true;
}

bool WebBot::RequestAllLists(const std::string& url) {
    Request(url, Kind::kAllLists);
    return false;
}

bool WebBot::RequestList(const std::string& url) {
    Request(url, Kind::kList);
    return false;
}

void WebBot::Request(const std::string& url, Kind kind) {
    // The kind travels as an int because Kind is private to WebBot and BotTask cannot name it.
    auto* task = new BotTask(url, static_cast<int>(kind));
    // The slot is connected before the start, since the answer arrives on another thread and could
    // otherwise finish with nobody listening.
    task->SignalDone.connect(this, &WebBot::OnAnswer);
    session_.Start(task);
}

void WebBot::OnAnswer(orvo::HttpTask* done) {
    // The downcast holds because Request is the one place that connects this slot, and it does so
    // on a BotTask.
    auto* task = static_cast<BotTask*>(done);
    const Kind kind = static_cast<Kind>(task->kind);
    int error = task->error();
    // An overflow replaces whatever error the client reports, so a truncated body never reaches a
    // reader.
    if (task->stream->overflowed()) error = netbase::HE_OVERFLOW;
    const netbase::HttpClient& client = task->client();
    // The same text goes into the list record and the status signal, so a listener can match the
    // two. It comes from the client's host and path, not from `task->url`.
    const std::string source = client.server().hostname() + client.request().path;
    if (error != 0) {
        const std::string text = "http error, code " + std::to_string(error);
        switch (kind) {
        case Kind::kSearch: SignalSearch(nullptr, text); break;
        case Kind::kAllLists: SignalAllLists(nullptr, text); break;
        case Kind::kList:
            // A list request emits two signals in a fixed order, the record or error first and
            // then the status, here and in the branches below.
            SignalList(nullptr, text);
            SignalListStatus(source, false);
            break;
        }
        return;
    }
    try {
        switch (kind) {
        case Kind::kSearch: {
            const SearchResult result = ReadSearchAnswer(task->body);
            SignalSearch(&result, std::string());
            break;
        }
        case Kind::kAllLists: {
            const AllLists index = ReadAllListsAnswer(task->body);
            SignalAllLists(&index, std::string());
            break;
        }
        case Kind::kList: {
            const RSSList list = ReadListAnswer(task->body, source);
            SignalList(&list, std::string());
            SignalListStatus(source, true);
            break;
        }
        }
    } catch (const std::exception& e) {
        // A reader throws before its signal is emitted, so the listeners of that kind get the
        // error in place of a record, for example "answer nested too deeply".
        switch (kind) {
        case Kind::kSearch: SignalSearch(nullptr, e.what()); break;
        case Kind::kAllLists: SignalAllLists(nullptr, e.what()); break;
        case Kind::kList:
            SignalList(nullptr, e.what());
            SignalListStatus(source, false);
            break;
        }
    }
}

}  // namespace web
