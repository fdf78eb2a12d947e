// The proxy sockets against scripted proxies on 127.0.0.1 (tests/fake/
// proxy_script.py), tunnelling to the plain HTTP server of tests/fake.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/physical_socket_server.h"
#include "base/proxy_sockets.h"
#include "tests/support/fake_server_process.h"
#include "tests/base/loopback.h"
#include "tests/base/tls_fixture.h"
#include "tests/support/test_support.h"

using namespace netbase;
using orvo_test::kLoopback;
using orvo_test::RunUntil;

namespace {

// Bytes as a JSON string (latin-1 code points).
std::string Json(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Turns the escapes in the proxy's log back into bytes, so that binary SOCKS messages can be
// compared exactly. A backslash at the very end is kept as it is.
std::string Unjson(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u':
            // The four digits are a code point standing for one byte. They are skipped by the
            // addition below, and the loop's own increment passes the last of them.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 4), nullptr, 16));
            i += 4;
            break;
        default: out += c;
        }
    }
    return out;
}

// One step of a scripted connection: answer pieces, or a word (tunnel, close, hold).
struct Step {
    std::vector<std::string> send;
    int delay_ms = 0;
    // A word takes precedence: when it is set, the constructor of ScriptedProxy writes it alone
    // and leaves out the pieces and the delay.
    std::string word;
};
using Connection = std::vector<Step>;

// Connections are numbered from 1 in the order the proxy took them, which lets a test tell a
// reused connection from a new one.
struct Message {
    int conn;
    std::string data;
};

// Runs a proxy in a separate process. The constructor turns the steps into a JSON script and
// starts the process with that file and a log path; Log reads back what the proxy received.
class ScriptedProxy {
public:
    ScriptedProxy(const std::string& kind, const std::vector<Connection>& connections) {
        const std::string dir = orvo_test::TempDir("proxy_" + kind);
        const std::string script = dir + "/script.json";
        log_ = dir + "/log.jsonl";
        std::string json = "{\"kind\": \"" + kind + "\", \"connections\": [";
        for (size_t c = 0; c < connections.size(); ++c) {
            json += c ? ", [" : "[";
            for (size_t s = 0; s < connections[c].size(); ++s) {
                const Step& step = connections[c][s];
                if (s) json += ", ";
                // A word is written as a bare string and a sending step as an object, so a
                // connection's list can mix both.
                if (!step.word.empty()) {
                    json += "\"" + step.word + "\"";
                    continue;
                }
                json += "{\"delay\": " + std::to_string(step.delay_ms) + ", \"send\": [";
                for (size_t p = 0; p < step.send.size(); ++p) json += (p ? ", " : "") + Json(step.send[p]);
                json += "]}";
            }
            json += "]";
        }
        // The script has to be complete on disk before the process is started with its path.
        orvo_test::WriteFileBytes(script, json + "]}");
        process_ = std::make_unique<orvo_test::FakeServerProcess>("proxy_script.py", std::vector<std::string>{script, log_});
    }
    uint16_t port() const { return static_cast<uint16_t>(process_->port()); }
    NetAddress address() const { return NetAddress(kLoopback, port()); }
    std::vector<Message> Log() const {
        std::vector<Message> messages;
        // The file is read anew on each call, so a test can poll while the proxy is still running.
        const std::string text = orvo_test::ReadFileBytes(log_);
        // The data part takes a backslash together with the character after it, so an escaped
        // quote does not end the match early. An entry that is only half written does not match
        // and is left out.
        static const std::regex line("\\{\"conn\": ([0-9]+), \"data\": \"((\\\\.|[^\"\\\\])*)\"\\}");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            messages.push_back({std::stoi((*it)[1].str()), Unjson((*it)[2].str())});
        return messages;
    }

private:
    std::string log_;
    std::unique_ptr<orvo_test::FakeServerProcess> process_;
};

Step Send(std::vector<std::string> pieces, int delay_ms = 0) { return Step{std::move(pieces), delay_ms, ""}; }
Step Word(const char* word) { return Step{{}, 0, word}; }

// Drives one proxy socket and reads an HTTP answer through its tunnel.
struct Client : sigslot::has_slots {
    explicit Client(AsyncSocket* s) : socket(s) {
        socket->ConnectEvent.connect(this, &Client::OnConnect);
        socket->ReadEvent.connect(this, &Client::OnRead);
        socket->CloseEvent.connect(this, &Client::OnClose);
    }
    void OnConnect(AsyncSocket*) {
        connected = true;
        if (!request.empty()) socket->Send(request.data(), request.size());
    }
    void OnRead(AsyncSocket*) {
        // Reads until Recv has nothing more to give, so one event is enough for an answer larger
        // than the buffer.
        char buffer[4096];
        int n;
        while ((n = socket->Recv(buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
    }
    void OnClose(AsyncSocket*, int error) {
        closed = true;
        close_error = error;
    }
    // A close counts as done too, so failure tests end at once and do not run into the time limit.
    bool Done() const { return closed || received.find("hello") != std::string::npos; }

    std::unique_ptr<AsyncSocket> socket;
    std::string request = "GET /hello HTTP/1.0\r\nHost: localhost\r\n\r\n";
    bool connected = false;
    bool closed = false;
    // -1 tells "no close seen" apart from a close with error 0, which several failure cases
    // expect.
    int close_error = -1;
    std::string received;
};

CryptStringHolder Password(const std::string& text) { return CryptStringHolder(new PlainCryptStringImpl(text)); }

class ProxySockets : public ::testing::Test {
protected:
    void SetUp() override {
        destination_server = orvo_test::StartPlainHttpServer();
        destination = NetAddress(kLoopback, static_cast<uint16_t>(destination_server->port()));
    }
    // Wraps a fresh stream socket in the proxy layer. The result is a bare pointer that the Client
    // takes over.
    AsyncSocket* Https(const ScriptedProxy& proxy, const std::string& user = "", const std::string& pass = "") {
        return new AsyncHttpsProxySocket(server.CreateAsyncSocket(SOCK_TYPE_STREAM), "orvo-test", proxy.address(), user,
                                         Password(pass));
    }
    AsyncSocket* Socks(const ScriptedProxy& proxy, const std::string& user = "", const std::string& pass = "") {
        return new AsyncSocksProxySocket(server.CreateAsyncSocket(SOCK_TYPE_STREAM), proxy.address(), user,
                                         Password(pass));
    }
    void Run(Client& client, const NetAddress& to) {
        const int r = client.socket->Connect(to);
        // A connect that is still under way reports a blocking error, which is the normal case
        // here. The outcome arrives through events while RunUntil serves the sockets.
        ASSERT_TRUE(r == 0 || IsBlockingError(client.socket->GetError()));
        ASSERT_TRUE(RunUntil(server, [&] { return client.Done(); }, 15000));
    }
    // The request head without its closing blank line, so a test can add "\r\n" directly or put an
    // authorization line before it. The port differs from run to run and is read from the running
    // server.
    std::string Connect() const {
        return "CONNECT 127.0.0.1:" + std::to_string(destination.port()) +
               " HTTP/1.0\r\nUser-Agent: orvo-test\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
               "Proxy-Connection: Keep-Alive\r\n";
    }

    // Declared first and so destroyed last. The clients are locals of the tests and are gone
    // before it.
    PhysicalSocketServer server;
    std::unique_ptr<orvo_test::FakeServerProcess> destination_server;
    NetAddress destination;
};

const std::string kOk = "HTTP/1.0 200 Connection established\r\n\r\n";

TEST_F(ProxySockets, HttpsTunnelCarriesTheExchange) {
    ScriptedProxy proxy("http", {{Send({kOk}), Word("tunnel")}});
    Client client(Https(proxy));
    Run(client, destination);
    EXPECT_TRUE(client.connected);
    // The blank line before the word shows that a full HTTP answer came through, headers included.
    EXPECT_NE(std::string::npos, client.received.find("\r\n\r\nhello"));
    const auto log = proxy.Log();
    ASSERT_EQ(1u, log.size());
    // A single entry means that the proxy logged the CONNECT but not the bytes that went through
    // the tunnel afterwards.
    EXPECT_EQ(Connect() + "\r\n", log[0].data);
    // The socket reports the far end of the tunnel, not the proxy it is physically connected to.
    EXPECT_EQ(destination.ToText(), client.socket->GetRemoteAddress().ToText());
}

TEST_F(ProxySockets, HttpsChallengesAreAnsweredOnTheSameOrANewConnection) {
    const std::string basic = "Basic " + Base64Encode("user:secret");
    struct Case {
        const char* name;
        std::string challenge;
        std::vector<Connection> script;
        std::vector<int> conns;  // connection of each logged CONNECT
    };
    // The 407's body (20 bytes, a length with a leading zero included) is
    // skipped before the answer to the repeated request is read.
    const std::string keep_alive = "HTTP/1.0 407 Proxy Authentication Required\r\n"
                                   "Proxy-Authenticate: Basic realm=\"orvo\"\r\n"
                                   "Proxy-Connection: Keep-Alive\r\nContent-Length: 020\r\n\r\n"
                                   "01234567890123456789";
    // HTTP/1.0 closes by default and this answer does not ask to keep the connection, so the
    // second CONNECT has to come on a new one even though the body is short.
    const std::string closing = "HTTP/1.0 407 Proxy Authentication Required\r\n"
                                "Proxy-Authenticate: Basic realm=\"orvo\"\r\nContent-Length: 4\r\n\r\nnope";
    // A body too long to be worth reading, or of no length, is left unread
    // on its connection, and the answer goes out at once on a new one.
    const std::string challenge = "HTTP/1.0 407 Proxy Authentication Required\r\n"
                                  "Proxy-Authenticate: Basic realm=\"orvo\"\r\nProxy-Connection: Keep-Alive\r\n";
    // 10^12 does not fit in 32 bits, so this row also checks that the length is not cut down to a
    // small one. The proxy then holds the connection, so the client cannot wait for a close before
    // it reconnects.
    const std::string huge = challenge + "Content-Length: 1000000000000\r\n\r\n" + std::string(1000, 'c');
    // 65536 is the longest body that is still read and skipped, so the same connection is used
    // again. One byte more, in the next text, leads to a new connection.
    const std::string longest = challenge + "Content-Length: 65536\r\n\r\n" + std::string(65536, 'c');
    const std::string too_long = challenge + "Content-Length: 65537\r\n\r\n" + std::string(65537, 'c');
    const std::string unlengthed = "HTTP/1.0 407 Proxy Authentication Required\r\n"
                                   "Proxy-Authenticate: Basic realm=\"orvo\"\r\n\r\n" + std::string(1000, 'c');
    const Case cases[] = {
        {"keep-alive", keep_alive, {{Send({keep_alive}), Send({kOk}), Word("tunnel")}}, {1, 1}},
        {"reconnect", closing, {{Send({closing}), Word("close")}, {Send({kOk}), Word("tunnel")}}, {1, 2}},
        {"a body of 10^12 bytes", huge, {{Send({huge}), Word("hold")}, {Send({kOk}), Word("tunnel")}}, {1, 2}},
        {"a body of 64 KiB", longest, {{Send({longest}), Send({kOk}), Word("tunnel")}}, {1, 1}},
        {"a body over 64 KiB", too_long, {{Send({too_long}), Word("hold")}, {Send({kOk}), Word("tunnel")}}, {1, 2}},
        {"a body without length", unlengthed, {{Send({unlengthed}), Word("hold")}, {Send({kOk}), Word("tunnel")}},
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own proxy, so connection numbers start at 1 again and the log holds
        // this case alone.
        ScriptedProxy proxy("http", c.script);
        Client client(Https(proxy, "user", "secret"));
        Run(client, destination);
        EXPECT_NE(std::string::npos, client.received.find("\r\n\r\nhello"));
        const auto log = proxy.Log();
        ASSERT_EQ(2u, log.size());
        EXPECT_EQ(c.conns[0], log[0].conn);
        EXPECT_EQ(c.conns[1], log[1].conn);
        // The first request carries no credentials although they are known; they are added after
        // the challenge, and the rest of the request is repeated unchanged.
        EXPECT_EQ(Connect() + "\r\n", log[0].data);
        EXPECT_EQ(Connect() + "Proxy-Authorization: " + basic + "\r\n\r\n", log[1].data);
    }
}

TEST_F(ProxySockets, HttpsFailuresCloseWithTheirError) {
    const std::string again = "HTTP/1.0 407 No\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                              "Proxy-Connection: Keep-Alive\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<Connection> script;
        int error;
    };
    // Just the rejected credentials close with an error code. An answer that is not HTTP, a
    // refusal by the proxy and an oversized line close with 0, so the close event and not the
    // number signals the failure.
    const Case cases[] = {
        {"not a status line", {{Send({"SSH-2.0-x\r\n"}), Word("hold")}}, 0},
        {"forbidden", {{Send({"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"}), Word("hold")}}, 0},
        // The credentials were sent once already: they are wrong.
        {"bad credentials", {{Send({again}), Send({again}), Word("hold")}}, WSAEACCES},
        {"a line longer than the buffer",
         {{Send({"HTTP/1.0 200 OK\r\nX-Long: " + std::string(1100, 'x') + "\r\n\r\n"}), Word("hold")}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy("http", c.script);
        Client client(Https(proxy, "user", "wrong"));
        Run(client, destination);
        EXPECT_TRUE(client.closed);
        // The connection to the proxy itself did succeed, but the user of the socket must not hear
        // of it when no tunnel exists.
        EXPECT_FALSE(client.connected);
        EXPECT_EQ(c.error, client.close_error);
        EXPECT_EQ(c.error, client.socket->GetError());
    }
}

TEST_F(ProxySockets, AnUnsupportedSchemeIsShownOncePerProcess) {
    std::vector<std::string> notices;
    // The hook refers to the local list, so it has to be removed before the list goes out of
    // scope.
    SetProxyNoticeHook([&](const std::string& caption, const std::string& text) { notices.push_back(caption + " " + text); });
    const std::string answer = "HTTP/1.0 407 No\r\nProxy-Authenticate: Kerberos4 x\r\n"
                               "Proxy-Authenticate: Mystery y\r\n\r\n";
    // Both rounds use a new proxy and a new socket, so a single notice shows that the memory of
    // having shown it lies outside the socket.
    for (int round = 0; round < 2; ++round) {
        ScriptedProxy proxy("http", {{Send({answer}), Word("hold")}});
        Client client(Https(proxy, "user", "pw"));
        Run(client, destination);
        EXPECT_TRUE(client.closed);
        EXPECT_EQ(0, client.close_error);
    }
    SetProxyNoticeHook(nullptr);
    ASSERT_EQ(1u, notices.size());
    // rfind from position 0 matches at the start alone, so this checks the caption. Both schemes
    // appear in one notice, in the order of the answer's headers.
    EXPECT_EQ(0u, notices[0].rfind("Oops! ", 0));
    EXPECT_NE(std::string::npos, notices[0].find("Kerberos4, Mystery"));
}

TEST_F(ProxySockets, HttpsToPort80SendsNoConnect) {
    ScriptedProxy proxy("http", {{Word("hold")}});
    Client client(Https(proxy));
    // Run is not used because the proxy does not answer here and Done would not come true; the log
    // is awaited instead. For port 80 the request itself is the first thing the proxy receives.
    client.socket->Connect(NetAddress(kLoopback, 80));
    ASSERT_TRUE(RunUntil(server, [&] { return !proxy.Log().empty(); }, 10000));
    EXPECT_TRUE(client.connected);
    EXPECT_EQ(client.request, proxy.Log()[0].data);
}

// Values are given as numbers because SOCKS messages contain zero bytes, at which a string literal
// would end when turned into a string.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

TEST_F(ProxySockets, SocksTunnelsWithEachAddressTypeAndPiecesOfAnswers) {
    // The port is sent high byte first: 8080 is 0x1F90 and becomes 0x1F, 0x90.
    const std::string port = Bytes({destination.port() >> 8, destination.port() & 0xff});
    const std::string v4 = Bytes({5, 0, 0, 1, 127, 0, 0, 1}) + port;
    // Type 3 puts a length byte before the name. The whole answer has 5 + 10 + 2 = 17 bytes, so
    // the cut after 16 in the cases below leaves just the last byte of the port for the second
    // read.
    const std::string name = Bytes({5, 0, 0, 3, 10}) + "abcdefghij" + port;
    // An IPv6 address has 16 bytes, here fifteen zeros and a 1. The socket has to read all of
    // them, or the rest would show up at the start of the tunnelled data.
    const std::string v6 = Bytes({5, 0, 0, 4}) + std::string(15, '\0') + Bytes({1}) + port;
    struct Case {
        const char* name;
        std::string user, pass;
        std::vector<Step> steps;
    };
    // The delay of 300 ms between pieces makes them arrive as separate reads.
    const Case cases[] = {
        // The greeting's answer in two reads.
        {"no user, v4", "", "", {Step{{Bytes({5}), Bytes({0})}, 300, ""}, Send({v4})}},
        // The name answer complete only with its last byte.
        {"user, name", "user", "secret",
         {Send({Bytes({5, 2})}), Send({Bytes({1, 0})}), Step{{name.substr(0, 16), name.substr(16)}, 300, ""}}},
        {"no user, v6", "", "", {Send({Bytes({5, 0})}), Send({v6})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection script = c.steps;
        script.push_back(Word("tunnel"));
        ScriptedProxy proxy("socks", {script});
        Client client(Socks(proxy, c.user, c.pass));
        Run(client, destination);
        EXPECT_TRUE(client.connected);
        EXPECT_NE(std::string::npos, client.received.find("\r\n\r\nhello"));
        const auto log = proxy.Log();
        // The request names the destination as IPv4 in each case; the address types vary in the
        // proxy's answers.
        const std::string connect = Bytes({5, 1, 0, 1, 127, 0, 0, 1}) + port;
        if (c.user.empty()) {
            ASSERT_EQ(2u, log.size());
            // One method is offered, 0 for no authentication. With a user the greeting lists two,
            // 0 and 2, and the proxy's choice of 2 leads to the extra message with name and
            // password.
            EXPECT_EQ(Bytes({5, 1, 0}), log[0].data);
            EXPECT_EQ(connect, log[1].data);
        } else {
            ASSERT_EQ(3u, log.size());
            EXPECT_EQ(Bytes({5, 2, 0, 2}), log[0].data);
            // Both fields have a length byte before them: 4 for "user" and 6 for "secret".
            EXPECT_EQ(Bytes({1, 4}) + "user" + Bytes({6}) + "secret", log[1].data);
            EXPECT_EQ(connect, log[2].data);
        }
    }
}

TEST_F(ProxySockets, SocksSendsHostNamesThatNeedALookup) {
    // The address in the success answer is all zeros, and the tunnel must work all the same.
    ScriptedProxy proxy("socks", {{Send({Bytes({5, 0})}), Send({Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0})}), Word("tunnel")}});
    Client client(Socks(proxy));
    // The last argument forbids a local lookup, so the address has no number and the name is
    // passed on to the proxy as type 3 with length 9.
    Run(client, NetAddress("localhost", destination.port(), false));
    EXPECT_NE(std::string::npos, client.received.find("\r\n\r\nhello"));
    const auto log = proxy.Log();
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(Bytes({5, 1, 0, 3, 9}) + "localhost" + Bytes({destination.port() >> 8, destination.port() & 0xff}),
              log[1].data);
}

TEST_F(ProxySockets, SocksFailuresCloseWithTheirCode) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int close_error;
    };
    // Each case goes one step further than the success path allows: the version, the method, the
    // login, the connect result and the address type. 1 as the second byte of the login answer
    // means refused, and this case alone closes with an error code.
    const Case cases[] = {
        {"wrong version", {Send({Bytes({4, 0})})}, 0},
        {"no acceptable method", {Send({Bytes({5, 0xff})})}, 0},
        {"bad credentials", {Send({Bytes({5, 2})}), Send({Bytes({1, 1})})}, WSAEACCES},
        {"connect refused", {Send({Bytes({5, 2})}), Send({Bytes({1, 0})}), Send({Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})})}, 0},
        {"unknown address type", {Send({Bytes({5, 2})}), Send({Bytes({1, 0})}), Send({Bytes({5, 0, 0, 9, 0, 0})})}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connection script = c.steps;
        script.push_back(Word("hold"));
        ScriptedProxy proxy("socks", {script});
        Client client(Socks(proxy, "user", "pw"));
        Run(client, destination);
        EXPECT_TRUE(client.closed);
        EXPECT_FALSE(client.connected);
        EXPECT_EQ(c.close_error, client.close_error);
        // GetError gives WSAEACCES in all these cases, even where the close event carries 0. The
        // HTTPS proxy socket differs: there both give the same value.
        EXPECT_EQ(WSAEACCES, client.socket->GetError());
    }
}

TEST_F(ProxySockets, SocksFieldsLongerThanAByteFailBeforeAnythingIsSent) {
    ScriptedProxy proxy("socks", {{Word("hold")}});
    // A length is sent as one byte, so 255 is the most a field can hold; 256 would wrap to 0.
    const std::string longer(256, 'a');
    struct Case {
        std::string user, pass;
        NetAddress to;
    };
    // The name with its suffix has 256 + 8 = 264 bytes. It is left unresolved, because a resolved
    // address would go out as a number and the length of the name would not matter.
    const Case cases[] = {
        {longer, "pw", destination},
        {"user", longer, destination},
        {"", "", NetAddress(longer + ".example", 80, false)},
    };
    for (const Case& c : cases) {
        Client client(Socks(proxy, c.user, c.pass));
        // The refusal comes straight from Connect and not through a later close event, and it
        // leaves no error code.
        EXPECT_EQ(-1, client.socket->Connect(c.to));
        EXPECT_EQ(0, client.socket->GetError());
    }
    // The condition does not come true, so this serves the sockets for 200 ms and its false result
    // is ignored. Bytes sent by mistake get time to reach the proxy before its log is checked.
    RunUntil(server, [] { return false; }, 200);
    EXPECT_TRUE(proxy.Log().empty());
}

}  // namespace
