// The music client against scripted answers on 127.0.0.1: what it asks for,
// and what each kind of answer (good, odd, broken) turns into.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/web_bot.h"
#include "tests/base/script_server.h"

using namespace web;
using namespace orvo_test;
using namespace std::chrono_literals;

namespace {

// Content-Length is the body's exact byte count, so the client can tell a complete answer from one
// that was cut off.
std::string Ok(const std::string& body) {
    return Answer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Everything the bot emits, as lines of text.
struct Sink : sigslot::has_slots {
    // Has to be connected before a request is sent, or a quick answer would be signalled with
    // nobody listening.
    explicit Sink(WebBot* bot) {
        bot->SignalSearch.connect(this, &Sink::OnSearch);
        bot->SignalAllLists.connect(this, &Sink::OnAllLists);
        bot->SignalList.connect(this, &Sink::OnList);
        bot->SignalListStatus.connect(this, &Sink::OnStatus);
    }
    // Narrows character by character without any conversion, which is right for ASCII alone; the
    // answers compared through the sink keep to that.
    static std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }
    // `last` marks the line that completes an answer. A list request signals twice, first the list
    // or its error and then its status, so the first line is added with false and does not wake
    // Wait for good.
    void Add(const std::string& line, bool last = true) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
        if (last) ++answers;
        cv.notify_all();
    }
    void OnSearch(const SearchResult* r, const std::string& error) {
        // A null result stands for failure, with the reason in `error`; the other handlers follow
        // the same rule.
        if (!r) return Add("error " + error);
        std::string line = "search " + std::to_string(r->count) + " " + std::to_string(r->start) + " " +
                           std::to_string(r->size) + " " + N(r->q);
        for (const auto& s : r->songs) line += " | " + N(s.title) + "," + N(s.artist) + "," + N(s.album) + "," + N(s.url);
        Add(line);
    }
    void OnAllLists(const AllLists* index, const std::string& error) {
        if (!index) return Add("error " + error);
        std::string line = "index " + index->generator_time;
        for (const auto& l : index->lists)
            line += " | " + N(l.title) + "," + N(l.link) + "," + N(l.unique_id) + "," + N(l.count);
        Add(line);
    }
    void OnList(const RSSList* list, const std::string& error) {
        if (!list) return Add("error " + error, false);
        std::string line = "list";
        for (const auto& g : list->groups) {
            line += " | " + N(g.title);
            for (const auto& s : g.songs) line += " / " + N(s.title) + "," + N(s.url);
        }
        Add(line, false);
    }
    // Closes a list request, good or bad, so its texts end in "\nok" or "\nfailed".
    void OnStatus(const std::string&, bool ok) { Add(ok ? "ok" : "failed"); }
    std::string Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate looks at the counter, so an answer that came before this call is not
        // missed. After five seconds "timeout" is returned, which matches no expected text and
        // fails the test instead of hanging it.
        if (!cv.wait_for(lock, 5s, [&] { return answers > 0; })) return "timeout";
        std::string all;
        for (const auto& l : lines) all += (all.empty() ? "" : "\n") + l;
        return all;
    }
    // Guards the lines and the counter: signals arrive on another thread while the test's thread
    // waits.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> lines;
    // Counts completed answers, not lines.
    int answers = 0;
};

TEST(WebBot, QueryTable) {
    // A space becomes "+", "&" and "'" are escaped, and the other marks in the third case pass
    // unchanged. Other characters are escaped byte by byte in UTF-8, so 歌 gives three escapes. An
    // empty query keeps its "q=" parameter.
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {L"a b&c", "?q=a+b%26c&start=0&size=200"},
        {L"歌", "?q=%E6%AD%8C&start=0&size=200"},
        {L"x!(),-./_~'", "?q=x!(),-./_~%27&start=0&size=200"},
        {L"", "?q=&start=0&size=200"},
    };
    for (const auto& [query, want] : cases) EXPECT_EQ(SearchQuery(query), want);
}

// `open` COUNT times, then `close` as often.
std::string Nested(const std::string& open, const std::string& close, int count) {
    // All openings come before all closings: "<a>", "</a>" and 2 give "<a><a></a></a>".
    std::string text;
    for (int i = 0; i < count; ++i) text += open;
    for (int i = 0; i < count; ++i) text += close;
    return text;
}

struct AnswerCase {
    const char* what;
    std::string body;
    std::string emitted;
};

TEST(WebBot, SearchAnswerTable) {
    const std::string song =
        R"({"songName":"S","singerName":"A","albumName":"B","songPath":"http://h/","songFileName":"f.mp3"})";
    // The song's address is songPath and songFileName joined. Number fields are lenient: "7" is
    // read as 7, while "x" or an absent field gives 0. Texts are strict: without q, or with one
    // result lacking albumName, the whole answer becomes an error. Deep nesting must end in a
    // message and not exhaust the stack.
    const std::vector<AnswerCase> cases = {
        {"good", R"({"count":1,"start":0,"size":200,"q":"x","results":[)" + song + "]}",
         "search 1 0 200 x | S,A,B,http://h/f.mp3"},
        {"numbers as strings", R"({"count":"7","start":"x","q":"x","results":[]})", "search 7 0 0 x"},
        {"empty results", R"({"q":"x","results":[]})", "search 0 0 0 x"},
        {"missing q", R"({"results":[]})", "error No such node (q)"},
        {"result missing a key", R"({"q":"x","results":[{"songName":"S","singerName":"A","songPath":"p","songFileName":"f"}]})",
         "error No such node (albumName)"},
        {"not json", "<html>oops</html>", "error <unspecified file>(1): garbage after data"},
        {"nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']'),
         "error answer nested too deeply"},
        {"objects nested 65 deep", Nested("{\"a\":", "}", 65), "error answer nested too deeply"},
    };
    for (const auto& c : cases) {
        ScriptServer server(Script({{"/songJson.do", {Ok(c.body)}}}));
        ASSERT_NE(server.port(), 0);
        Sink* sink;
        {
            WebBot bot("http://127.0.0.1:" + std::to_string(server.port()) + "/");
            // On the heap so that it outlives the bot, which is destroyed at the end of the inner
            // block; a signal sent during that destruction would still find a living receiver.
            sink = new Sink(&bot);
            // The 5 and 20 do not reach the server: the request checked below still reads
            // start=0&size=200.
            EXPECT_TRUE(bot.Search(L"a b", 5, 20));
            const std::string got = sink->Wait();
            // This message comes from the JSON parser, so just its "error " prefix is compared and
            // the wording is left open.
            if (std::string(c.what) == "not json")
                EXPECT_EQ(got.rfind("error ", 0), 0u) << got;
            else
                EXPECT_EQ(got, c.emitted) << c.what;
        }
        delete sink;
        const auto requests = server.Requests();
        // Exactly one request, so a broken answer is not asked for again.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(ScriptServer::Field(requests[0], "path"), "/songJson.do?q=a+b&start=0&size=200");
    }
}

TEST(WebBot, ListIndexAndListTable) {
    const std::string index_lists =
        "junk before<?xml version=\"1.0\"?><rss version=\"2\"><!-- c --><link>http://h</link>"
        "<generator_time>2024</generator_time>"
        "<item><title>T</title><link>/a.xml</link><unique_id>1</unique_id><description>d</description>"
        "<generator>g</generator><count>3</count></item></rss>";
    const std::string group4 = "<rss><group><title>G</title><a/><b/><c/></group></rss>";
    const std::string group6 =
        "<rss><group><title>G</title><a/><b/><c/><song><title>S</title><link>http://h/s</link>"
        "<artist>A</artist><album>B</album></song></group></rss>";
    struct Case {
        const char* what;
        bool index;
        std::string body;
        std::string emitted;
    };
    // Index cases end after one line, list cases after their status. In the last case rss, group
    // and 62 inner elements make 64 levels, which is still read; the two cases with 30,000 levels
    // are refused. An empty `emitted` means an error whose wording is left open.
    const std::vector<Case> cases = {
        {"index with lists, attribute and comment", true, index_lists, "index 2024 | T,http://h/a.xml,1,3"},
        {"index without lists", true, "<rss><link>x</link><generator_time>t</generator_time></rss>", "index t"},
        {"index missing link", true, "<rss><generator_time>t</generator_time></rss>", "error No such node (link)"},
        {"group of four children", false, group4, "list | G\nok"},
        {"group with a song", false, group6, "list | G / S,http://h/s\nok"},
        {"not xml", false, "nope", ""},
        {"index nested 30,000 deep", true, Nested("<a>", "</a>", 30000), "error answer nested too deeply"},
        {"list nested 30,000 deep", false, "<rss>" + Nested("<a>", "</a>", 30000) + "</rss>",
         "error answer nested too deeply\nfailed"},
        {"list nested 64 deep is read", false,
         "<rss><group><title>G</title>" + Nested("<a>", "</a>", 62) + "</group></rss>", "list | G\nok"},
    };
    for (const auto& c : cases) {
        ScriptServer server(Script({{"/x.xml", {Ok(c.body)}}}));
        ASSERT_NE(server.port(), 0);
        WebBot bot;
        Sink sink(&bot);
        // The false returned here does not mean failure: the request is sent all the same and its
        // outcome comes through the sink.
        if (c.index)
            EXPECT_FALSE(bot.RequestAllLists(server.Url("/x.xml")));
        else
            EXPECT_FALSE(bot.RequestList(server.Url("/x.xml")));
        const std::string got = sink.Wait();
        if (c.emitted.empty())
            EXPECT_TRUE(got.rfind("error ", 0) == 0 && got.ends_with("\nfailed")) << got;
        else
            EXPECT_EQ(got, c.emitted) << c.what;
    }
}

TEST(WebBot, NetworkFailuresAndHugeAnswersAreErrors) {
    // The big body is 5000 pieces of 1000 bytes, exactly the 5,000,000 announced, so it is its
    // size and not a broken length that makes it an error. The dropped answer promises 50 bytes
    // and the connection closes after 5.
    ScriptServer server(Script({{"/big", {Answer({{"HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n", 1, 0},
                                                  {std::string(1000, 'x'), 5000, 0}})}},
                                {"/drop", {Answer("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort", true)}}}));
    ASSERT_NE(server.port(), 0);
    {
        WebBot bot;
        Sink sink(&bot);
        bot.RequestAllLists(server.Url("/big"));
        EXPECT_EQ(sink.Wait(), "error http error, code 3");
    }
    {
        WebBot bot;
        Sink sink(&bot);
        bot.RequestList(server.Url("/drop"));
        const std::string got = sink.Wait();
        // The error's number is not fixed here, but a failed status must still follow it.
        EXPECT_TRUE(got.rfind("error http error, code ", 0) == 0 && got.ends_with("\nfailed")) << got;
    }
}

// `text` inside a JSON string (it holds no backslash or control).
std::string Quoted(const std::string& text) {
    // Puts a backslash before each quote so that a JSON text can itself be a value in the server's
    // script: {"q"} becomes {\"q\"}.
    std::string out;
    for (char c : text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
}

// The bot against the hostile server of tests/fake, with its session's idle
// time-out and deadline lowered: a trickle ends at the deadline, a redirect
// whose body never ends is followed at once, a relative one is resolved.
TEST(WebBot, HostileSearchAnswersEndWithinTheDeadline) {
    // Must match the bot's request for "a b" to the letter, as the script below uses it as the key
    // that leads to the fault.
    const std::string search = "/songJson.do?q=a+b&start=0&size=200";
    const std::string found = R"({"count":0,"start":0,"size":200,"q":"x","results":[]})";
    struct {
        const char* what;
        const char* fault;
        const char* emitted;
    } cases[] = {
        {"trickle", "/drip?ms=100&chunk=1100&size=4000000", "error http error, code 12"},
        {"redirect with an endless chunked body", "/redirect?body=chunked&to=/found.json", "search 0 0 200 x"},
        {"redirect with an endless body", "/redirect?body=close&to=/found.json", "search 0 0 200 x"},
        {"redirect with a trickling body", "/redirect?body=drip&to=/found.json", "search 0 0 200 x"},
        {"relative redirect", "/relative?to=found.json", "search 0 0 200 x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The alias sends the search path to the fault's path, and the file entry holds the good
        // answer that the redirects lead to.
        ScriptServer server(R"({"alias": {")" + search + R"(": ")" + c.fault + R"("}, "files": {"/found.json": ")" +
                                Quoted(found) + R"("}})",
                            "faults.py");
        ASSERT_NE(server.port(), 0);
        WebBot bot("http://127.0.0.1:" + std::to_string(server.port()) + "/");
        // Both limits are in milliseconds and are set before the search starts. The idle limit is
        // the shorter one, so it ends a silent connection, while the deadline ends one that keeps
        // sending.
        bot.session().set_idle_timeout(800);
        bot.session().set_deadline(1500);
        Sink sink(&bot);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(bot.Search(L"a b", 0, 200));
        EXPECT_EQ(sink.Wait(), c.emitted);
        // Well above the 1.5 s deadline to allow for a slow machine, yet below the five seconds
        // Wait would give.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    }
}

TEST(WebBot, ADestroyedBotStopsItsRequests) {
    // The header goes out at once and the body is held back, so the request is still open when the
    // bot is destroyed.
    ScriptServer server(Script({{"/slow", {Answer({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", 1, 0},
                                                   {"hello", 1, 3000}})}}}));
    ASSERT_NE(server.port(), 0);
    Sink* sink;
    {
        WebBot bot;
        sink = new Sink(&bot);
        bot.RequestList(server.Url("/slow"));
        // Gives the request time to reach the server; without the pause the bot might be gone
        // before there is anything to stop.
        std::this_thread::sleep_for(200ms);
    }  // the thread is joined and the unfinished task deleted (the leak checker watches)
    // Readable without the lock, since the bot's thread has ended. No line at all is expected: a
    // stopped request reports neither a list nor a failed status.
    EXPECT_TRUE(sink->lines.empty());
    delete sink;
}

}  // namespace
