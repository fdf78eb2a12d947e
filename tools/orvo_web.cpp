// orvo-web [--service KEY=http://HOST:PORT]... search QUERY | lists | list URL
// Asks the online music service as the play-list window does and prints the
// answer, tab-separated UTF-8:
//   search: "search COUNT START SIZE Q", then "song TITLE ARTIST ALBUM URL" per song
//   lists:  "index GENERATOR_TIME", then "list TITLE LINK UNIQUE_ID COUNT" per list
//   list:   "group TITLE" with its "song" lines per group, then "status URL ok"
// On failure "error TEXT" (for a list also "status URL failed") and exit 1;
// exit 2 on a usage error. An answer that takes over 10 s is a failure.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "online/service_addresses.h"
#include "online/web_bot.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: orvo-web [--service KEY=http://HOST:PORT]... search QUERY | lists | list URL\n");
    return 2;
}

std::string Utf8(const std::wstring& wide) { return netbase::WideToUtf8(wide); }

// Prints what the bot emits on its thread and tells the main thread when the
// answer is complete.
struct Printer : sigslot::has_slots {
    void Connect(web::WebBot* bot) {
        bot->SignalSearch.connect(this, &Printer::OnSearch);
        bot->SignalAllLists.connect(this, &Printer::OnAllLists);
        bot->SignalList.connect(this, &Printer::OnList);
        bot->SignalListStatus.connect(this, &Printer::OnListStatus);
    }

    void Song(const web::SongItem& song) {
        std::printf("song\t%s\t%s\t%s\t%s\n", Utf8(song.title).c_str(), Utf8(song.artist).c_str(),
                    Utf8(song.album).c_str(), Utf8(song.url).c_str());
    }
    bool Failed(const std::string& error) {
        if (error.empty()) return false;
        std::printf("error\t%s\n", error.c_str());
        ok = false;
        return true;
    }
    void OnSearch(const web::SearchResult* result, const std::string& error) {
        if (!Failed(error) && result) {
            std::printf("search\t%d\t%d\t%d\t%s\n", result->count, result->start, result->size,
                        Utf8(result->q).c_str());
            for (const auto& song : result->songs) Song(song);
        }
        Done();
    }
    void OnAllLists(const web::AllLists* index, const std::string& error) {
        if (!Failed(error) && index) {
            std::printf("index\t%s\n", index->generator_time.c_str());
            for (const auto& list : index->lists)
                std::printf("list\t%s\t%s\t%s\t%s\n", Utf8(list.title).c_str(), Utf8(list.link).c_str(),
                            Utf8(list.unique_id).c_str(), Utf8(list.count).c_str());
        }
        Done();
    }
    void OnList(const web::RSSList* list, const std::string& error) {
        if (Failed(error) || !list) return;
        for (const auto& group : list->groups) {
            std::printf("group\t%s\n", Utf8(group.title).c_str());
            for (const auto& song : group.songs) Song(song);
        }
    }
    // The end of a one-list request comes after its list.
    void OnListStatus(const std::string& url, bool good) {
        std::printf("status\t%s\t%s\n", url.c_str(), good ? "ok" : "failed");
        if (!good) ok = false;
        Done();
    }

    void Done() {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        cv.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return finished; });
    }

    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    bool ok = true;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--service" && i + 1 < argc) {
            if (!orvo::online::OverrideServiceAddress(argv[++i])) {
                std::fprintf(stderr, "orvo-web: bad service %s\n", argv[i]);
                return 2;
            }
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) return Usage();
    const std::string& command = words[0];
    if (!((command == "search" || command == "list") && words.size() == 2) && !(command == "lists" && words.size() == 1))
        return Usage();

    bool ok = false;
    {
        Printer printer;
        web::WebBot bot;
        printer.Connect(&bot);
        if (command == "search") {
            bot.Search(netbase::Utf8ToWide(words[1]), 0, 20);
        } else if (command == "lists") {
            std::string server = orvo::online::ServiceAddress(orvo::online::kListIndex);
            while (!server.empty() && server.back() == '/') server.pop_back();
            bot.RequestAllLists(server + "/xml/list.xml");
        } else {
            bot.RequestList(words[1]);
        }
        if (printer.Wait()) {
            ok = printer.ok;
        } else {
            std::printf("error\ttimed out\n");
        }
        // The bot (and its thread) goes before the printer.
    }
    return ok ? 0 : 1;
}
