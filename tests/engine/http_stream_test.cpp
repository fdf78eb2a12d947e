// The HTTP stream against a small server on 127.0.0.1: plain and ICY bodies,
// redirects, failures and stalled servers. The server runs in a thread of the
// test and only ever listens on the loopback address.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/http_service.h"
#include "engine/player_impl.h"
#include "engine/registry.h"
#include "engine/streams/http_cookies.h"
#include "engine/streams/stream_http.h"
#include "tests/base/request_target_cases.h"
#include "tests/base/script_server.h"
#include "tests/engine/recording_callback.h"
#include "tests/engine/test_components.h"
#include "tests/support/fake_server_process.h"
#include "tests/support/test_support.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers by path: "/x.mp3" the file with a length (ignoring a range),
// "/range.mp3" the file from the asked range, "/norange.mp3" the file, but
// 416 to any range, "/length/N" the file with N as its Content-Length,
// "/" its Set-Cookie lines (the music service's script server),
// "/open.mp3" the file with its length on a connection the server leaves
// open, "/icy.mp3" the file as an
// ICY stream with metadata blocks every 16000 bytes, "/moved" a redirect to
// "/x.mp3", "/missing" 404, "/stall" nothing, "/half" part of the file and
// then nothing.
class Server {
public:
    explicit Server(std::string body) : body_(std::move(body)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Server() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    // The requests for one path, in order.
    std::vector<std::string> Requests(const std::string& path) {
        std::vector<std::string> found;
        for (const auto& request : Requests())
            if (request.rfind("GET " + path + " ", 0) == 0) found.push_back(request);
        return found;
    }
    void SetCookies(std::vector<std::string> lines) {
        std::lock_guard<std::mutex> hold(lock_);
        cookies_ = std::move(lines);
    }

private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            Serve(client);
            ::close(client);
        }
    }
    // Waits until stopped or the client hangs up.
    void Stall(int client) {
        while (!stop_) {
            pollfd p{client, POLLIN, 0};
            char c;
            if (::poll(&p, 1, 50) > 0 && ::recv(client, &c, 1, 0) <= 0) return;
        }
    }
    void Send(int client, const std::string& text) {
        size_t at = 0;
        while (at < text.size() && !stop_) {
            const ssize_t n = ::send(client, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }
    void Serve(int client) {
        std::string request;
        for (int i = 0; i < 100 && request.find("\r\n\r\n") == std::string::npos; ++i) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char chunk[1024];
            const ssize_t n = ::recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0) return;
            request.append(chunk, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
        }
        std::string path = request.substr(4, request.find(' ', 4) - 4);
        // A proxy's request names the whole url.
        if (path.rfind("http://", 0) == 0) path = path.substr(path.find('/', 7));
        const size_t range = request.find("\r\nRange: bytes=");
        if (path == "/") {
            std::string text = "HTTP/1.0 200 OK\r\n";
            {
                std::lock_guard<std::mutex> hold(lock_);
                for (const auto& line : cookies_) text += "Set-Cookie: " + line + "\r\n";
            }
            Send(client, text + "Content-Length: 2\r\n\r\nok");
        } else if (path == "/x.mp3") {
            Send(client, "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                             std::to_string(body_.size()) + "\r\n\r\n" + body_);
        } else if (path == "/open.mp3") {
            Send(client, "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                             std::to_string(body_.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body_);
            Stall(client);
        } else if (path == "/range.mp3") {
            const size_t from = range == std::string::npos ? 0 : std::stoul(request.substr(range + 15));
            Send(client, std::string(range == std::string::npos ? "HTTP/1.0 200 OK" : "HTTP/1.0 206 Partial Content") +
                             "\r\n\r\n" + body_.substr(std::min(from, body_.size())));
        } else if (path == "/icy.mp3") {
            std::string text = "ICY 200 OK\r\nicy-name: Test\r\nicy-metaint: 16000\r\n\r\n";
            for (size_t at = 0, block = 0; at < body_.size(); at += 16000, ++block) {
                text += body_.substr(at, 16000);
                if (at + 16000 > body_.size()) break;  // a block follows whole runs only
                if (block % 2 == 0) {
                    text += '\0';
                } else {
                    std::string meta = "StreamTitle='Tone 440';";
                    meta.resize(32, '\0');
                    text += static_cast<char>(2);
                    text += meta;
                }
            }
            Send(client, text);
        } else if (path == "/norange.mp3") {
            Send(client, range == std::string::npos ? "HTTP/1.0 200 OK\r\nContent-Length: " +
                                                          std::to_string(body_.size()) + "\r\n\r\n" + body_
                                                    : std::string("HTTP/1.0 416 Range Not Satisfiable\r\n\r\n"));
        } else if (path.rfind("/length/", 0) == 0) {
            Send(client, "HTTP/1.0 200 OK\r\nContent-Length: " + path.substr(8) + "\r\n\r\n" + body_);
        } else if (path == "/moved") {
            Send(client, "HTTP/1.0 302 Found\r\nLocation: " + Url("/x.mp3") + "\r\n\r\n");
        } else if (path == "/loop") {
            Send(client, "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n");
        } else if (path == "/stall") {
            Stall(client);
        } else if (path == "/half") {
            Send(client, "HTTP/1.0 200 OK\r\n\r\n" + body_.substr(0, body_.size() / 2));
            Stall(client);
        } else {
            Send(client, "HTTP/1.0 404 Not Found\r\n\r\n");
        }
    }

    std::string body_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::vector<std::string> cookies_;
};

using Player = engine_test::started_player;

class HttpStream : public ::testing::Test {
protected:
    void SetUp() override {
        // 127.0.0.1 must never go to a proxy.
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
    }
    std::string file_ = ReadAll(orvo_test::MediaPath("clock440_44k.mp3"));
    Server server_{file_};
};

// The audio behind an ID3v2 tag of `size` bytes of pseudo-random cover art,
// full of bytes that look like frame syncs.
std::string WithCoverArt(const std::string& audio, int size) {
    std::string tag = "ID3";
    tag += std::string("\x03\x00\x00", 3);
    for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<char>((size >> shift) & 0x7F));
    std::mt19937 rng(static_cast<unsigned>(size));
    std::string art(static_cast<size_t>(size), '\0');
    for (auto& c : art) c = static_cast<char>(rng());
    return tag + art + audio;
}

// Bytes of 16-bit PCM ffmpeg decodes from a file.
size_t ReferencePcmBytes(const std::string& path) {
    FILE* pipe = popen(("ffmpeg -v quiet -i '" + path + "' -f s16le -").c_str(), "r");
    if (!pipe) return 0;
    size_t total = 0;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) total += n;
    pclose(pipe);
    return total;
}

// Reads an opened stream to its end.
std::string ReadToEnd(engine::stream& st) {
    std::string out;
    char chunk[4096];
    for (int i = 0; i < 100000; ++i) {
        const int got = st.read(chunk, sizeof(chunk));
        if (got <= 0) break;
        out.append(chunk, static_cast<size_t>(got));
    }
    return out;
}

}  // namespace

TEST_F(HttpStream, BodiesArriveWholeWithMetadataStripped) {
    ASSERT_GT(file_.size(), 48000u);
    for (const char* path : {"/x.mp3", "/icy.mp3", "/moved"}) {
        SCOPED_TRACE(path);
        engine::stream_http st;
        int type = 0;
        ASSERT_EQ(st.open(server_.Url(path).c_str(), &type, 0, {}), 1);
        EXPECT_EQ(type, engine::stream::type_live);
        const std::string got = ReadToEnd(st);
        EXPECT_EQ(got.size(), file_.size());
        EXPECT_TRUE(got == file_);
        st.close();
    }
    const auto requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n";
    EXPECT_EQ(requests[0], "GET /x.mp3 HTTP/1.0\r\n" + host +
                               "User-Agent: orvo\r\nIcy-MetaData: 1\r\nConnection: close\r\n\r\n");
}

TEST_F(HttpStream, UrlWithUserSendsBasicAuthorization) {
    engine::stream_http st;
    const std::string url = "http://user:pw@127.0.0.1:" + std::to_string(server_.port()) + "/x.mp3";
    ASSERT_EQ(st.open(url.c_str(), nullptr, 0, {}), 1);
    st.close();
    EXPECT_NE(server_.Requests().at(0).find("\r\nAuthorization: Basic dXNlcjpwdw==\r\n"), std::string::npos);
}

TEST(HttpUrl, ParsesAndEscapes) {
    engine::http_url u;
    ASSERT_TRUE(engine::parse_http_url("http://a:b@host:8000/dir/my song.mp3", &u));
    EXPECT_EQ(u.scheme, "http");
    EXPECT_EQ(u.user, "a");
    EXPECT_EQ(u.password, "b");
    EXPECT_EQ(u.host, "host");
    EXPECT_EQ(u.port, 8000);
    EXPECT_EQ(u.path, "/dir/my%20song.mp3");
    ASSERT_TRUE(engine::parse_http_url("http://[::1]:81", &u));
    EXPECT_EQ(u.host, "::1");
    EXPECT_EQ(u.port, 81);
    EXPECT_EQ(u.path, "/");
    struct Case {
        const char* typed;
        const char* sent;
    };
    // Bytes outside printable ASCII, and a "%" that begins no escape, go out
    // percent-encoded; escapes already there, and every other character, go
    // out as typed; a fragment stays behind.
    const Case cases[] = {
        {"http://h/a%41%zz%", "http://h/a%41%25zz%25"},
        {"http://h/a.mp3#t=5", "http://h/a.mp3"},
        {"http://h/\xE7\xAC\xAC.mp3", "http://h/%E7%AC%AC.mp3"},
        {"http://h/%E7%AC%AC.mp3", "http://h/%E7%AC%AC.mp3"},
        {"http://h/%e7%ac%ac.mp3", "http://h/%e7%ac%ac.mp3"},
        {"http://h/a b\tc\x7F", "http://h/a%20b%09c%7F"},
        {"http://h/s?q=[1]&x=~\"^", "http://h/s?q=[1]&x=~\"^"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::escape_http_url(c.typed), c.sent) << c.typed;
    EXPECT_FALSE(engine::parse_http_url("no scheme here", &u));
    EXPECT_FALSE(engine::parse_http_url("http://h:80x/", &u));
}

// Fragments never leave the program and a bare "%" goes out escaped, for
// addresses and Locations alike; a Location is resolved as the base client
// resolves it.
TEST_F(HttpStream, AddressesAndLocationsAreAskedForAsAddressed) {
    for (const auto& c : orvo_test::RequestTargetCases()) {
        SCOPED_TRACE(c.what);
        orvo_test::ScriptServer server(orvo_test::Script(c.script));
        engine::stream_http st;
        ASSERT_EQ(st.open(server.Url(c.asked).c_str(), nullptr, 0, {}), 1);
        EXPECT_EQ(ReadToEnd(st), "hello");
        st.close();
        std::vector<std::string> sent;
        for (const auto& request : server.Requests()) sent.push_back(orvo_test::ScriptServer::Field(request, "path"));
        EXPECT_EQ(sent, c.sent);
    }
}

// A plain web server finds a file by its name percent-decoded as UTF-8: a
// Chinese name plays whether the address holds it in characters or encoded.
TEST_F(HttpStream, ChineseNamesReachAPlainServer) {
    const std::string folder = orvo_test::TempDir("http_chinese_names");
    ASSERT_TRUE(::mkdir((folder + "/歌曲").c_str(), 0755) == 0 || errno == EEXIST);
    orvo_test::WriteFileBytes(folder + "/歌曲/第一首 歌.mp3", file_);
    orvo_test::FakeServerProcess server("file_server.py", {folder});
    ASSERT_NE(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    const char* const paths[] = {
        "歌曲/第一首 歌.mp3",
        "%E6%AD%8C%E6%9B%B2/%E7%AC%AC%E4%B8%80%E9%A6%96%20%E6%AD%8C.mp3",
        "%e6%ad%8c%e6%9b%b2/%e7%ac%ac%e4%b8%80%e9%a6%96%20%e6%ad%8c.mp3",
        "歌曲/%E7%AC%AC%E4%B8%80%E9%A6%96 歌.mp3",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        engine::stream_http st;
        ASSERT_EQ(st.open((base + path).c_str(), nullptr, 0, {}), 1);
        EXPECT_TRUE(ReadToEnd(st) == file_);
        st.close();
    }
    // The player plays it to the end.
    Player p;
    ASSERT_EQ(p.player.open((base + paths[0]).c_str(), "wave_out:null"), 1);
    ASSERT_TRUE(p.callbacks.wait_for("opened", 1, 10000));
    p.player.play();
    EXPECT_TRUE(p.callbacks.wait_for("stopped", 1, 10000));
}

TEST_F(HttpStream, PlayerPlaysToTheEnd) {
    for (const char* path : {"/x.mp3", "/icy.mp3"}) {
        SCOPED_TRACE(path);
        Player p;
        ASSERT_EQ(p.player.open(server_.Url(path).c_str(), "wave_out:null"), 1);
        ASSERT_TRUE(p.callbacks.wait_for("opened", 1, 10000));
        p.player.play();
        ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 10000));
        EXPECT_EQ(p.player.is_end_of_stream(), 1);
    }
}

TEST_F(HttpStream, ABodyOfKnownLengthEndsWithItsLastByteOnAConnectionLeftOpen) {
    // Shorter than what the read cache waits for before the open ends, and
    // longer.
    const std::string short_file = ReadAll(orvo_test::MediaPath("l3_cbr64_44k_mono.mp3"));
    ASSERT_LT(short_file.size(), 65536u);
    for (const std::string* body : {&short_file, static_cast<const std::string*>(&file_)}) {
        SCOPED_TRACE(std::to_string(body->size()) + " bytes");
        Server server(*body);
        {
            engine::stream_http st;
            ASSERT_EQ(st.open(server.Url("/open.mp3").c_str(), nullptr, 0, {}), 1);
            EXPECT_TRUE(ReadToEnd(st) == *body);
        }
        // These waits are shorter than the stream's receive time-out: a body
        // that ended only when the server closed would miss them.
        Player p;
        ASSERT_EQ(p.player.open(server.Url("/open.mp3").c_str(), "wave_out:null"), 1);
        ASSERT_TRUE(p.callbacks.wait_for("opened", 1, 10000)) << testing::PrintToString(p.callbacks.events());
        p.player.play();
        ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 10000));
        EXPECT_EQ(p.player.is_end_of_stream(), 1);
        EXPECT_EQ(p.callbacks.count("open_failed"), 0);
    }
}

TEST_F(HttpStream, FailedOpensReportErrorOne) {
    int refused_port;
    {
        // A port that was free a moment ago: nothing listens there.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        refused_port = ntohs(addr.sin_port);
        ::close(fd);
    }
    const std::string urls[] = {"http://127.0.0.1:" + std::to_string(refused_port) + "/x.mp3",
                                server_.Url("/missing"), server_.Url("/loop")};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        engine::stream_http st;
        EXPECT_EQ(st.open(url.c_str(), nullptr, 0, {}), -1);
        Player p;
        ASSERT_EQ(p.player.open(url.c_str(), "wave_out:null"), 1);
        ASSERT_TRUE(p.callbacks.wait_for("open_failed", 1, 10000));
        EXPECT_EQ(p.player.get_error(), 1);
    }
}

TEST_F(HttpStream, ClosingAStalledStreamReturnsPromptly) {
    using clock = std::chrono::steady_clock;
    {
        // Stalled before the answer: the close cancels the open.
        Player p;
        ASSERT_EQ(p.player.open(server_.Url("/stall").c_str(), "wave_out:null"), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto start = clock::now();
        p.player.close();
        EXPECT_LT(clock::now() - start, std::chrono::seconds(3));
        EXPECT_FALSE(p.callbacks.wait_for("opened", 1, 100));
    }
    {
        // Stalled in the body: the cache's reader is woken.
        engine::stream_http st;
        ASSERT_EQ(st.open(server_.Url("/half").c_str(), nullptr, 0, {}), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto start = clock::now();
        st.close();
        EXPECT_LT(clock::now() - start, std::chrono::seconds(2));
    }
}

// An interrupt from another thread while the reader reconnects over and over
// (dropping one connection, making the next) stops the reader, and reaches
// no other socket of the process: a bystander that keeps making connections
// of its own, whose numbers the stream's closed ones go to, never sees one
// shut down. ThreadSanitizer watches the stream's socket number.
TEST_F(HttpStream, AnInterruptWhileReconnectingReachesOnlyTheStreamsOwnConnection) {
    std::atomic<bool> done{false};
    std::atomic<int> bystander_failures{0};
    std::thread bystander([&] {
        while (!done) {
            int pair[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
            char c = 'x';
            if (::send(pair[0], &c, 1, MSG_NOSIGNAL) != 1 || ::recv(pair[1], &c, 1, 0) != 1) ++bystander_failures;
            ::close(pair[0]);
            ::close(pair[1]);
        }
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        engine::stream_http st;
        ASSERT_EQ(st.open(server_.Url("/range.mp3").c_str(), nullptr, 0, {}), 1);
        // The test's thread reads from here on, as the cache's would.
        st.disable_cache();
        std::atomic<int> reconnects{0};
        std::thread reader([&] {
            while (st.seek_long(100 * round) == 1) ++reconnects;
        });
        for (int i = 0; i < 1000 && reconnects < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(reconnects.load(), 2);
        st.interrupt();
        reader.join();  // an interrupted stream gives up its seeks
        st.close();
    }
    done = true;
    bystander.join();
    EXPECT_EQ(bystander_failures.load(), 0);
}

TEST_F(HttpStream, SeeksReconnectWithARange) {
    // The first server honours ranges, the second ignores them.
    for (const char* path : {"/range.mp3", "/x.mp3"}) {
        SCOPED_TRACE(path);
        engine::stream_http st;
        ASSERT_EQ(st.open(server_.Url(path).c_str(), nullptr, 0, {}), 1);
        ASSERT_EQ(ReadToEnd(st).size(), file_.size());
        // Behind the cache's ring: the stream reconnects. A server that sends
        // the start again is read up to the asked position.
        ASSERT_EQ(st.seek(1000), 1);
        const std::string rest = ReadToEnd(st);
        EXPECT_TRUE(rest == file_.substr(1000));
        ASSERT_EQ(st.seek(0), 1);
        EXPECT_TRUE(ReadToEnd(st) == file_);
        st.close();
    }
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_NE(requests[1].find("\r\nRange: bytes=1000-\r\n"), std::string::npos);
    EXPECT_EQ(requests[2].find("Range:"), std::string::npos);
}

TEST_F(HttpStream, ProxyGetsTheWholeUrl) {
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(server_.port())).c_str(), 1);
    engine::stream_http st;
    const int opened = st.open("http://radio.invalid/x.mp3", nullptr, 0, {});
    unsetenv("http_proxy");
    ASSERT_EQ(opened, 1);
    EXPECT_TRUE(ReadToEnd(st) == file_);
    st.close();
    const std::string request = server_.Requests().at(0);
    EXPECT_EQ(request.rfind("GET http://radio.invalid/x.mp3 HTTP/1.0\r\nHost: radio.invalid\r\n", 0), 0u) << request;
}

TEST_F(HttpStream, TaggedFilesPlayWholeWhetherRangesAreServedOrNot) {
    // The parser steps over the tag by seeking forward: inside the read
    // cache, just beyond it, and far beyond it.
    const std::string path = orvo_test::MediaPath("clock440_44k.mp3");
    const size_t expected = ReferencePcmBytes(path);
    ASSERT_GT(expected, 0u);
    for (const int tag : {0, 120000, 600000}) {
        Server server(tag ? WithCoverArt(file_, tag) : file_);
        for (const char* where : {"/range.mp3", "/x.mp3"}) {
            SCOPED_TRACE(std::string(where) + " with a tag of " + std::to_string(tag) + " bytes");
            engine_test::fast_test_output();
            Player p;
            ASSERT_EQ(p.player.open(server.Url(where).c_str(), "test_out"), 1);
            ASSERT_TRUE(p.callbacks.wait_for("opened", 1, 20000));
            // Only the server that ignores ranges says how long the body is.
            EXPECT_EQ(p.player.get_length(), std::string(where) == "/x.mp3" ? 6 : 0);
            p.player.play();
            ASSERT_TRUE(p.callbacks.wait_for("stopped", 1, 20000));
            EXPECT_EQ(engine_test::taken_pcm().size() * 2, expected);
            EXPECT_EQ(p.callbacks.count("open_failed"), 0);
        }
    }
}

TEST_F(HttpStream, ASeekTheServerRefusesFailsTheOpen) {
    // The tag lies beyond what the cache reads on to, and the server answers
    // the range with 416: the open fails at the stream, it does not "end".
    Server server(WithCoverArt(file_, 600000));
    engine_test::fast_test_output();
    Player p;
    ASSERT_EQ(p.player.open(server.Url("/norange.mp3").c_str(), "test_out"), 1);
    ASSERT_TRUE(p.callbacks.wait_for("open_failed", 1, 20000));
    EXPECT_EQ(p.player.get_error(), engine::error_stream);
    EXPECT_EQ(p.callbacks.count("opened"), 0);
    EXPECT_EQ(p.callbacks.count("stopped"), 0);
}

TEST_F(HttpStream, WildContentLengthsAreUnknownNeverNegative) {
    struct Case {
        std::string length;
        int seconds;
    };
    const Case cases[] = {
        {std::to_string(file_.size()), 6},
        {"99999999999999999999999", 0},  // beyond 64 bits
        {"-5", 0},
        {"12abc", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Content-Length: " + c.length);
        {
            engine::stream_http st;
            ASSERT_EQ(st.open(server_.Url("/length/" + c.length).c_str(), nullptr, 0, {}), 1);
            EXPECT_EQ(st.end_position(), c.seconds ? static_cast<int64_t>(file_.size()) : 0);
            st.close();
        }
        Player p;
        ASSERT_EQ(p.player.open(server_.Url("/length/" + c.length).c_str(), "wave_out:null"), 1);
        ASSERT_TRUE(p.callbacks.wait_for("opened", 1, 10000));
        EXPECT_EQ(p.player.get_length(), c.seconds);
        ASSERT_NE(p.player.get_media_info(), nullptr);
        EXPECT_EQ(p.player.get_media_info()->length, c.seconds);
    }
    // A length that fits in 64 bits but not in the seconds counter.
    Player p;
    ASSERT_EQ(p.player.open(server_.Url("/length/9000000000000000000").c_str(), "wave_out:null"), 1);
    ASSERT_TRUE(p.callbacks.wait_for("opened", 1, 20000));
    EXPECT_EQ(p.player.get_length(), 0);
}

// --- odd but legal answers of the hostile server of tests/fake --------------

// Chunked bodies with chunk extensions, relative Locations and redirects
// whose body never ends: each opens at once and reads as the body it leads to.
TEST_F(HttpStream, OddButLegalAnswersReadAsTheirBody) {
    orvo_test::ScriptServer faults("{}", "faults.py");
    ASSERT_NE(faults.port(), 0);
    const std::string song(3000, 'x');
    struct {
        std::string path;
        std::string body;
    } cases[] = {
        {"/chunk-ext?size=3000", std::string(3000, 'c')},
        {"/a/relative?to=song%3Fsize%3D3000", song},
        {"/a/relative?to=..%2Fb%2F.%2Fsong%3Fsize%3D3000", song},
        {"/relative?to=%2F%2F127.0.0.2:" + std::to_string(faults.port()) + "%2Fsong%3Fsize%3D3000", song},
        {"/redirect?body=chunked&to=/song%3Fsize%3D3000", song},
        {"/redirect?body=close&to=/song%3Fsize%3D3000", song},
        {"/redirect?body=drip&to=/song%3Fsize%3D3000", song},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto start = std::chrono::steady_clock::now();
        engine::stream_http st;
        ASSERT_EQ(st.open(faults.Url(c.path).c_str(), nullptr, 0, {}), 1);
        EXPECT_EQ(ReadToEnd(st), c.body);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        st.close();
    }
    std::vector<std::string> followed;
    for (const std::string& line : faults.Requests()) followed.push_back(orvo_test::ScriptServer::Field(line, "path"));
    EXPECT_NE(std::find(followed.begin(), followed.end(), "/a/song?size=3000"), followed.end());
    EXPECT_NE(std::find(followed.begin(), followed.end(), "/b/song?size=3000"), followed.end());
}

// --- the music service's cookies ---------------------------------------------

TEST(HttpCookies, SetCookieTextsAreTakenByThePositionOfTheirParts) {
    struct Case {
        const char* text;
        bool kept;
        const char* name;
        const char* value;
        const char* domain;
        const char* path;
    };
    const Case cases[] = {
        {"sid=abc; domain=kelda.test; path=/", true, "sid", "abc", "kelda.test", "/"},
        {"sid=abc;domain=.kelda.test;path=/", true, "sid", "abc", ".kelda.test", "/"},
        {"sid=; domain=kelda.test; path=", true, "sid", "", "kelda.test", ""},
        // Another order of attributes lands where the positions say.
        {"sid=abc; path=/; domain=kelda.test", true, "sid", "abc", "/", "kelda.test"},
        {"sid=abc; domain=kelda.test", false, "", "", "", ""},
        {"sid=abc", false, "", "", "", ""},
        {"no equals sign; at all; here", false, "", "", "", ""},
        {"sid=abc; secure; httponly", false, "", "", "", ""},
        {"=abc; domain=kelda.test; path=/", false, "", "", "", ""},
        {"", false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine::http_cookie_jar jar;
        EXPECT_EQ(jar.add_set_cookie(c.text), c.kept);
        const auto cookies = jar.cookies();
        ASSERT_EQ(cookies.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        EXPECT_EQ(cookies[0].name, c.name);
        EXPECT_EQ(cookies[0].value, c.value);
        EXPECT_EQ(cookies[0].domain, c.domain);
        EXPECT_EQ(cookies[0].path, c.path);
    }
}

TEST(HttpCookies, TheLineCarriesTheServicesCookiesInOrderAtMost21) {
    engine::http_cookie_jar jar;
    for (int i = 0; i < 25; ++i)
        jar.add_set_cookie("c" + std::to_string(i) + "=v" + std::to_string(i) + "; domain=kelda.test; path=/");
    std::string expected = "Cookie:";
    for (int i = 0; i < 21; ++i) expected += " c" + std::to_string(i) + "=v" + std::to_string(i) + ";";
    EXPECT_EQ(jar.cookie_line("kelda.test"), expected);

    // A repeated name takes its new value in its old place.
    engine::http_cookie_jar small;
    small.add_set_cookie("a=1; domain=kelda.test; path=/");
    small.add_set_cookie("b=2; domain=kelda.test; path=/");
    small.add_set_cookie("a=3; domain=kelda.test; path=/");
    EXPECT_EQ(small.cookie_line("kelda.test"), "Cookie: a=3; b=2;");

    // Which cookies go to the service "music.kelda.test".
    struct Case {
        const char* domain;
        const char* path;
        bool sent;
    };
    const Case cases[] = {
        {"music.kelda.test", "/", true},
        {"kelda.test", "/", true},
        {".kelda.test", "", true},
        {"KELDA.test", "/", true},
        {"www.music.kelda.test", "/", false},  // longer than the service's
        {"elda.test", "/", false},             // a suffix of the text, not a parent domain
        {"other.test", "/", false},
        {"", "/", false},
        {"kelda.test", "/songs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " " + c.path);
        engine::http_cookie_jar one;
        ASSERT_TRUE(one.add_set_cookie(std::string("n=v; domain=") + c.domain + "; path=" + c.path));
        EXPECT_EQ(one.cookie_line("music.kelda.test"), c.sent ? "Cookie: n=v;" : "");
    }
}

TEST(HttpCookies, HostsWithinTheDomain) {
    struct Case {
        const char* host;
        const char* domain;
        bool within;
    };
    const Case cases[] = {
        {"kelda.test", "kelda.test", true},       {"radio.kelda.test", "kelda.test", true},
        {"a.b.kelda.test", ".kelda.test", true},  {"Radio.KELDA.test", "kelda.test", true},
        {"badkelda.test", "kelda.test", false},   {"kelda.test.evil", "kelda.test", false},
        {"elda.test", "kelda.test", false},       {"127.0.0.1", "127.0.0.1", true},
        {"kelda.test", "", false},                {"", "kelda.test", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in " + c.domain);
        EXPECT_EQ(engine::host_in_domain(c.host, c.domain), c.within);
    }
}

namespace {

// Streams opened as the player opens them: through the registry's stream,
// which keeps the process-wide jar.
class HttpCookieStream : public HttpStream {
protected:
    void SetUp() override {
        HttpStream::SetUp();
        engine::empty_registries();
        std::vector<std::string> lines;
        for (int i = 0; i < 25; ++i) lines.push_back("k" + std::to_string(i) + "=v" + std::to_string(i) + "; domain=127.0.0.1; path=/");
        server_.SetCookies(lines);
    }
    void TearDown() override {
        engine::set_http_service({});
        engine::empty_registries();
    }
    void UseService(const std::string& script, const std::string& cookie_domain) {
        engine::set_http_service({script, "http://home.kelda.test/", cookie_domain});
    }
    // Opens and closes the url through the registry's stream: the open's result.
    int OpenAndClose(const std::string& url, const engine::cancel_token& token = {}) {
        engine::stream* st = engine::choose_stream(url.c_str(), {});
        if (!st) return 0;
        const int result = st->open(url.c_str(), nullptr, 0, token);
        st->close();
        return result;
    }
    std::string CookieLine() {
        std::string line = "Cookie:";
        for (int i = 0; i < 21; ++i) line += " k" + std::to_string(i) + "=v" + std::to_string(i) + ";";
        return line + "\r\n";
    }
};

}  // namespace

TEST_F(HttpCookieStream, OneBootstrapThenTheLineOnEveryRequestOfTheService) {
    UseService(server_.Url("/ignored/path"), "127.0.0.1");
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);

    const auto bootstraps = server_.Requests("/");
    ASSERT_EQ(bootstraps.size(), 1u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server_.port()) + "\r\n";
    EXPECT_EQ(bootstraps[0], "GET / HTTP/1.0\r\n" + host +
                                 "User-Agent: orvo\r\nIcy-MetaData: 1\r\nReferer: http://home.kelda.test/\r\n"
                                 "Connection: close\r\n\r\n");
    const auto opens = server_.Requests("/x.mp3");
    ASSERT_EQ(opens.size(), 2u);
    for (const auto& request : opens) {
        EXPECT_EQ(request, "GET /x.mp3 HTTP/1.0\r\n" + host +
                               "User-Agent: orvo\r\nIcy-MetaData: 1\r\nReferer: http://home.kelda.test/\r\n"
                               "Connection: close\r\n" + CookieLine() + "\r\n");
    }
    // The bootstrap came before the first open.
    EXPECT_EQ(server_.Requests().front().rfind("GET / ", 0), 0u);

    // A seek's reconnection carries them too, after its range.
    engine::stream* st = engine::choose_stream(server_.Url("/range.mp3").c_str(), {});
    ASSERT_EQ(st->open(server_.Url("/range.mp3").c_str(), nullptr, 0, {}), 1);
    ASSERT_EQ(st->seek_long(1000), 1);
    st->close();
    const auto seeks = server_.Requests("/range.mp3");
    ASSERT_GE(seeks.size(), 2u);
    EXPECT_NE(seeks.back().find("Range: bytes=1000-\r\nConnection: close\r\n" + CookieLine() + "\r\n"),
              std::string::npos)
        << seeks.back();
}

TEST_F(HttpCookieStream, HostsOutsideTheDomainGetNoCookiesAndCauseNoBootstrap) {
    // The service is "kelda.test"; the radio station is on 127.0.0.1.
    UseService(server_.Url("/"), "kelda.test");
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    EXPECT_TRUE(server_.Requests("/").empty());
    // With a full jar, a host outside the domain still gets no line: here
    // the service is 127.0.0.1 and the station "localhost".
    UseService(server_.Url("/"), "127.0.0.1");
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    ASSERT_EQ(server_.Requests("/").size(), 1u);
    const std::string station = "http://localhost:" + std::to_string(server_.port()) + "/x.mp3";
    ASSERT_EQ(OpenAndClose(station), 1);
    const std::string last = server_.Requests().back();
    EXPECT_EQ(last.find("Cookie:"), std::string::npos) << last;
    EXPECT_NE(last.find("Referer: http://home.kelda.test/\r\n"), std::string::npos) << last;
    EXPECT_EQ(server_.Requests("/").size(), 1u);
}

TEST_F(HttpCookieStream, AnUnreachableScriptServerDelaysTheOpenBrieflyAndCancelsWithIt) {
    // A server that takes the connection and never answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
    UseService("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", "127.0.0.1");

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    const auto waited = std::chrono::steady_clock::now() - started;
    // Well short of the 15 s a stalled server costs an ordinary request.
    EXPECT_LT(waited, std::chrono::seconds(10));
    const auto opens = server_.Requests("/x.mp3");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].find("Cookie:"), std::string::npos);

    // A command arriving meanwhile ends the wait and the open.
    std::atomic<bool> pending{false};
    std::thread command([&pending] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pending = true;
    });
    EXPECT_EQ(OpenAndClose(server_.Url("/x.mp3"), engine::cancel_token([&pending] { return pending.load(); })), -1);
    command.join();
    EXPECT_EQ(server_.Requests("/x.mp3").size(), 1u);
    ::close(silent);
}

TEST_F(HttpCookieStream, TheJarIsFilledAgainAfterTheRegistriesEmpty) {
    UseService(server_.Url("/"), "127.0.0.1");
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    engine::empty_registries();
    server_.SetCookies({"fresh=1; domain=127.0.0.1; path=/"});
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    EXPECT_EQ(server_.Requests("/").size(), 2u);
    const std::string last = server_.Requests("/x.mp3").back();
    EXPECT_NE(last.find("Connection: close\r\nCookie: fresh=1;\r\n\r\n"), std::string::npos) << last;
    // A service answer without cookies leaves the jar empty: the next open asks again.
    engine::empty_registries();
    server_.SetCookies({});
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    ASSERT_EQ(OpenAndClose(server_.Url("/x.mp3")), 1);
    EXPECT_EQ(server_.Requests("/").size(), 4u);
}

// orvo-play hands the stream the service's entries as the program does.
TEST_F(HttpCookieStream, ThePlayToolTakesTheServiceEntries) {
    const std::string tool = ORVO_PLAY_PATH;
    const std::string command = "env PULSE_SERVER=unix:/nonexistent/orvo-no-server " + tool +
                                " --device wave_out:null --service script=" + server_.Url("/") +
                                " --service home=http://home.kelda.test/ --service cookie-domain=127.0.0.1 " +
                                server_.Url("/x.mp3") + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(server_.Requests("/").size(), 1u);
    const auto opens = server_.Requests("/x.mp3");
    ASSERT_FALSE(opens.empty());
    EXPECT_NE(opens[0].find("Referer: http://home.kelda.test/\r\n"), std::string::npos) << opens[0];
    EXPECT_NE(opens[0].find(CookieLine()), std::string::npos) << opens[0];
    // An entry the stream does not know is a usage error.
    EXPECT_EQ(WEXITSTATUS(std::system((tool + " --service update=http://x " + server_.Url("/x.mp3") +
                                       " > /dev/null 2>&1").c_str())),
              2);
}
