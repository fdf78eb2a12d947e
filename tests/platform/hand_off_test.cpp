// The single-instance lock and the hand-off socket: what reaches which
// window, what is refused, and that a busy or silent side never hangs the other.
#include "platform/instance/hand_off.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/instance/instance_lock.h"
#include "platform/text_encoding.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_impl.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

// Keeps the window's thread busy for wParam milliseconds.
constexpr UINT kBusy = WM_USER + 5;

// Set on the window's thread and polled on the test's thread, hence atomic.
std::atomic<bool> g_busy{false};

// Keeps the window's thread busy for busy_ms from when it takes the
// message: past any time-out of the test, or 0 to wait until the window has
// handled all that came before.
void MakeBusy(WPARAM busy_ms = 700) {
    // Cleared before the post: done after it, a quick window thread could have set the flag
    // already, and the loop below would wait for ever.
    g_busy = false;
    // The message goes to the controller window, so an instance that has one must be running;
    // without it nobody sets the flag.
    PostMessage(FindWindowEx(HWND_MESSAGE, nullptr, L"test.player", nullptr), kBusy, busy_ms, 0);
    while (!g_busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Until the window is free again and has handled what was sent before.
void WaitIdle() { MakeBusy(0); }

// One message as a window saw it. For WM_COMMAND the last three fields stay zero or empty.
struct Delivery {
    std::wstring window_class;
    UINT msg;
    WPARAM wparam;
    ULONG_PTR data_word;
    std::wstring text;
    DWORD bytes;
};

// Writes down the commands and texts it gets. The log and its mutex belong to the InstanceThread
// and are shared by its two windows, so the log shows the order of arrival across both.
class RecordingWindow : public WindowImpl {
public:
    RecordingWindow(std::wstring window_class, std::vector<Delivery>* log, std::mutex* mutex)
        : class_(std::move(window_class)), log_(log), mutex_(mutex) {}
    // Destroying the window here, while this class's members still exist, lets messages sent
    // during the destruction reach a complete object.
    ~RecordingWindow() override { DestroyWindow(); }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
        if (msg == kBusy) {
            g_busy = true;
            // Sleeping inside the handler blocks the whole message loop, so the other window on
            // this thread is held up as well.
            std::this_thread::sleep_for(std::chrono::milliseconds(wparam));
            return 0;
        }
        if (msg == WM_COMMAND || msg == WM_COPYDATA) {
            Delivery d{class_, msg, wparam, 0, L"", 0};
            if (msg == WM_COPYDATA) {
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
                d.data_word = data->dwData;
                // The text is copied up to its terminating zero, because the log is read long
                // after the message has returned.
                d.text = static_cast<const wchar_t*>(data->lpData);
                d.bytes = data->cbData;
            }
            std::lock_guard lock(*mutex_);
            log_->push_back(d);
            // The two answers differ from a plain 0, so a test can tell that the reply carries
            // this window's own result: 51064 comes back as 51065, a text as -7.
            return msg == WM_COMMAND ? static_cast<LRESULT>(wparam) + 1 : -7;
        }
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }

private:
    std::wstring class_;
    std::vector<Delivery>* log_;
    std::mutex* mutex_;
};

// The instance's UI thread: the windows asked for, and a GetMessage loop.
class InstanceThread {
public:
    // Returns once the windows exist and the thread id is stored. The wait also keeps the local
    // promise alive until the thread has used it.
    InstanceThread(bool with_top_level, bool with_controller) {
        std::promise<void> ready;
        thread_ = std::thread([&] {
            // Both objects are made and destroyed on this thread, since a window gets its messages
            // on the thread that created it. A window not asked for stays an object without a
            // handle.
            RecordingWindow top(L"test.Control", &log_, &mutex_);
            RecordingWindow controller(L"test.player", &log_, &mutex_);
            if (with_top_level) top.Create(L"test.Control", nullptr);
            if (with_controller) controller.Create(L"test.player", HWND_MESSAGE);
            thread_id_ = GetCurrentThreadId();
            ready.set_value();
            MSG msg;
            while (GetMessage(&msg)) DispatchMessage(&msg);
        });
        ready.get_future().wait();
    }
    // Quits by thread id, which works without any window too, and joins before the log and the
    // mutex go away.
    ~InstanceThread() {
        PostThreadMessage(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    std::vector<Delivery> Log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

private:
    // Declared first but started in the constructor's body, when the members below it are already
    // set up.
    std::thread thread_;
    DWORD thread_id_ = 0;
    std::mutex mutex_;
    std::vector<Delivery> log_;
};

// Commands go to test.player. Texts go to test.Control, or to test.player when the first is not
// there.
const HandOffTargets kTargets{L"test.Control", L"test.player", L"test.player"};

// A raw request, for what the client would never send.
HandOffReply::Status RawExchange(const std::string& folder, uint32_t kind, uint32_t size, const std::string& body) {
    // Sends the kind, the size and the body as given, so the size may disagree with the body.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder + "/instance.sock").c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return HandOffReply::Status::kNoInstance;
    }
    std::string request(reinterpret_cast<const char*>(&kind), 4);
    request.append(reinterpret_cast<const char*>(&size), 4);
    request += body;
    (void)!send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char reply[12];
    // Waits for twelve bytes or the end of the connection. A full reply counts as kDone whatever
    // status it holds, and a connection closed without one counts as kRefused.
    const ssize_t n = recv(fd, reply, sizeof reply, MSG_WAITALL);
    close(fd);
    return n == 12 ? HandOffReply::Status::kDone : HandOffReply::Status::kRefused;
}

// Four bytes in the machine's own order, the same form as the two header fields of a raw request.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST(HandOff, RequestsReachTheirWindows) {
    const orvo_test::SocketDir socket_dir;
    const std::string& folder = socket_dir.path();
    struct Case {
        const char* what;
        bool top_level, controller;
        bool command;  // else the text
        HandOffReply::Status status;
        LRESULT result;
        const wchar_t* receiver;  // nullptr: nobody
    };
    const Case cases[] = {
        {"command to the controller", true, true, true, HandOffReply::Status::kDone, 51065, L"test.player"},
        {"text to the top-level window", true, true, false, HandOffReply::Status::kDone, -7, L"test.Control"},
        {"text falls back to the controller", false, true, false, HandOffReply::Status::kDone, -7, L"test.player"},
        {"text without any window", false, false, false, HandOffReply::Status::kNoWindow, 0, nullptr},
        {"command without the controller", true, false, true, HandOffReply::Status::kNoWindow, 0, nullptr},
    };
    const std::wstring text = L"\"/音乐/歌 😀.mp3\"";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InstanceThread instance(c.top_level, c.controller);
        // Declared after the instance and so destroyed before it: the windows outlive the server
        // that sends to them.
        HandOffServer server;
        ASSERT_TRUE(server.Start(folder, kTargets));
        HandOffClient client;
        ASSERT_TRUE(client.Connect(folder));
        const HandOffReply reply = c.command ? client.SendCommand(51064) : client.SendCopyData(1, text);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.result, c.result);
        const auto log = instance.Log();
        if (!c.receiver) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        // Exactly one entry: with both windows present, the text must not reach the controller as
        // well.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].window_class, c.receiver);
        if (c.command) {
            EXPECT_EQ(log[0].msg, WM_COMMAND);
            EXPECT_EQ(log[0].wparam, 51064u);
        } else {
            EXPECT_EQ(log[0].msg, WM_COPYDATA);
            EXPECT_EQ(log[0].data_word, 1u);
            EXPECT_EQ(log[0].text, text);
            // The receiver's count is in wide characters. The text has 13, so with a wchar_t of 4
            // bytes this is 14 * 4 = 56, while the wire carries (13 + 2) * 2 = 30.
            EXPECT_EQ(log[0].bytes, (text.size() + 1) * sizeof(wchar_t));
            // On the wire: UTF-16 with one surrogate pair and the terminating zero.
            EXPECT_EQ(client.last_text_bytes(), (text.size() + 2) * 2);
        }
    }
}

// A path whose name is not UTF-8 reaches the instance with its escaped bytes,
// so it still names its file there.
TEST(HandOff, NamesThatAreNotUtf8KeepTheirBytes) {
    const orvo_test::SocketDir socket_dir;
    const std::string& folder = socket_dir.path();
    // The second name mixes a stray byte with a valid four-byte character, so escaped and ordinary
    // decoding must work side by side in one string.
    for (const std::string bytes : {"/m/\xB3\xBF\xB9\xE2.mp3", "/m/caf\xE9 \xF0\x9F\x98\x80.mp3"}) {
        const std::wstring text = Utf8ToWideLossless(bytes);
        InstanceThread instance(true, true);
        HandOffServer server;
        ASSERT_TRUE(server.Start(folder, kTargets));
        HandOffClient client;
        ASSERT_TRUE(client.Connect(folder));
        EXPECT_EQ(client.SendCopyData(1, text).status, HandOffReply::Status::kDone);
        const auto log = instance.Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(WideToUtf8Lossless(log[0].text), bytes);
    }
}

TEST(HandOff, MalformedRequestsAreRefused) {
    const orvo_test::SocketDir socket_dir;
    const std::string& folder = socket_dir.path();
    InstanceThread instance(true, true);
    HandOffServer server;
    ASSERT_TRUE(server.Start(folder, kTargets));
    // The length is passed because the zeros would otherwise end the string after the first byte.
    // It holds two UTF-16 units: the letter and the terminating zero.
    const std::string terminated = std::string("a\0\0\0", 4);
    struct Case {
        const char* what;
        uint32_t kind, size;
        std::string body;
        HandOffReply::Status status;
    };
    // The size counts the four bytes of the data word too: a good text is 4 + 4 = 8, a good piece
    // 4 + 2 = 6. The row over the limit announces the long text but sends the data word alone, so
    // its refusal cannot depend on the text arriving.
    const std::vector<Case> cases = {
        {"good text", kHandOffCopyData, 8, U32(1) + terminated, HandOffReply::Status::kDone},
        {"odd size", kHandOffCopyData, 9, U32(1) + terminated + "x", HandOffReply::Status::kRefused},
        {"unterminated", kHandOffCopyData, 8, U32(1) + "abcd", HandOffReply::Status::kRefused},
        {"data word 2", kHandOffCopyData, 8, U32(2) + terminated, HandOffReply::Status::kRefused},
        {"no text", kHandOffCopyData, 4, U32(1), HandOffReply::Status::kRefused},
        {"over 64 KiB", kHandOffCopyData, 4 + kHandOffMaxText + 2, U32(1), HandOffReply::Status::kRefused},
        {"command of 8 bytes", kHandOffCommand, 8, U32(1) + U32(2), HandOffReply::Status::kRefused},
        {"unknown kind", 9, 4, U32(1), HandOffReply::Status::kRefused},
        {"piece of text", kHandOffCopyDataPart, 6, U32(1) + "ab", HandOffReply::Status::kDone},
        {"piece of odd size", kHandOffCopyDataPart, 7, U32(1) + "abc", HandOffReply::Status::kRefused},
        {"piece of data word 2", kHandOffCopyDataPart, 6, U32(2) + "ab", HandOffReply::Status::kRefused},
        {"good command", kHandOffCommand, 4, U32(32806), HandOffReply::Status::kDone},
    };
    for (const Case& c : cases) EXPECT_EQ(RawExchange(folder, c.kind, c.size, c.body), c.status) << c.what;
    const auto log = instance.Log();
    // Three rows end as kDone but two messages arrive: the lone piece is accepted, and its
    // connection closes before a final part completes the text.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].text, L"a");
    EXPECT_EQ(log[1].wparam, 32806u);
}

TEST(HandOff, BusyWindowTimesOutSilentPeerIsDropped) {
    const orvo_test::SocketDir socket_dir;
    const std::string& folder = socket_dir.path();
    InstanceThread instance(true, true);
    HandOffServer server;
    // 200 ms lies well below the 700 ms for which MakeBusy blocks the window, and above the 50 ms
    // of the impatient client, so each time-out can be seen by itself.
    ASSERT_TRUE(server.Start(folder, kTargets, /*timeout_ms=*/200));
    HandOffClient client;
    ASSERT_TRUE(client.Connect(folder));
    // A window whose thread stays busy past the time-out never gets the
    // command: it is withdrawn.
    MakeBusy();
    // The client would wait 5000 ms, so it is the server's limit that ends this request.
    EXPECT_EQ(client.SendCommand(2, 5000).status, HandOffReply::Status::kTimedOut);
    // The client's own time-out holds too.
    WaitIdle();
    MakeBusy();
    HandOffClient impatient;
    ASSERT_TRUE(impatient.Connect(folder));
    EXPECT_EQ(impatient.SendCommand(3, 50).status, HandOffReply::Status::kTimedOut);
    // Once this later message is handled, any command still queued before it would be in the log.
    // The empty log therefore shows that both were withdrawn, not just late.
    WaitIdle();
    EXPECT_TRUE(instance.Log().empty());
    server.Stop();

    // A server that would wait a minute for a silent peer stops at once.
    HandOffServer patient;
    ASSERT_TRUE(patient.Start(folder, kTargets, /*timeout_ms=*/60000));
    HandOffClient silent;
    ASSERT_TRUE(silent.Connect(folder));
    const auto start = std::chrono::steady_clock::now();
    patient.Stop();
    // The bound sits far below the minute the server would wait and far above what stopping needs,
    // so a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Stopping also removes the socket file, so a later client finds nothing to connect to.
    EXPECT_FALSE(std::filesystem::exists(folder + "/instance.sock"));
    HandOffClient late;
    EXPECT_FALSE(late.Connect(folder, 100));
}

TEST(HandOff, LongTextsGoInPiecesAndArriveWhole) {
    const orvo_test::SocketDir socket_dir;
    const std::string& folder = socket_dir.path();
    InstanceThread instance(true, true);
    HandOffServer server;
    ASSERT_TRUE(server.Start(folder, kTargets));
    // Ten thousand paths on one line, and one path of 60 KB.
    std::wstring many;
    // Each path is one wide character short of its UTF-16 length because of the surrogate pair.
    // All together they take 178,890 units, about 358 KB, far over the 64 KiB of a single request.
    for (int i = 0; i < 10000; ++i) many += L"/音乐/歌 " + std::to_wstring(i) + L" 😀.mp3 ";
    // 61,440 characters plus five make 122,890 bytes in UTF-16, so a single path is split as well.
    const std::wstring long_path = L"/" + std::wstring(60 * 1024, L'长') + L".mp3";
    for (const std::wstring* text : std::vector<const std::wstring*>{&many, &long_path}) {
        HandOffClient client;
        ASSERT_TRUE(client.Connect(folder));
        const HandOffReply reply = client.SendCopyData(1, *text);
        EXPECT_EQ(reply.status, HandOffReply::Status::kDone);
        EXPECT_EQ(reply.result, -7);
    }
    const auto log = instance.Log();
    // One entry for each text: the pieces are joined before the window sees anything.
    ASSERT_EQ(log.size(), 2u);
    // Compared as a bool with the sizes printed, so that a failure does not write out the whole
    // text.
    EXPECT_TRUE(log[0].text == many) << log[0].text.size() << " of " << many.size();
    EXPECT_TRUE(log[1].text == long_path) << log[1].text.size() << " of " << long_path.size();
    EXPECT_EQ(log[1].bytes, (long_path.size() + 1) * sizeof(wchar_t));

    // Past the whole limit the client says so and sends nothing.
    HandOffClient client;
    ASSERT_TRUE(client.Connect(folder));
    // In UTF-16 these characters alone take kHandOffMaxTotalText bytes, and the terminating zero
    // adds two more.
    EXPECT_EQ(client.SendCopyData(1, std::wstring(kHandOffMaxTotalText / 2, L'a')).status,
              HandOffReply::Status::kTooLarge);
    EXPECT_EQ(instance.Log().size(), 2u);
}

TEST(HandOff, APeerThatKeepsTheConnectionHoldsOthersBackOnlyShortly) {
    const orvo_test::SocketDir socket_dir;
    const std::string& folder = socket_dir.path();
    InstanceThread instance(true, true);
    HandOffServer server;
    ASSERT_TRUE(server.Start(folder, kTargets, /*timeout_ms=*/300));
    // Each of its requests is answered in time, but it never lets go.
    HandOffClient holder;
    ASSERT_TRUE(holder.Connect(folder));
    // This first answer shows that the holder is the one being served before the other client
    // connects.
    ASSERT_EQ(holder.SendCommand(1).status, HandOffReply::Status::kDone);
    std::atomic<bool> stop{false};
    std::thread dripping([&] {
        // A request every 50 ms never leaves the connection silent for the server's 300 ms, so a
        // limit on silence alone would not free it. The loop also ends by itself when the server
        // drops the holder.
        while (!stop && holder.SendCommand(1).status == HandOffReply::Status::kDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    HandOffClient other;
    ASSERT_TRUE(other.Connect(folder));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(other.SendCommand(2, 5000).status, HandOffReply::Status::kDone);
    // Well under the 5000 ms the client allows, so success at the last moment does not pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    // The thread uses the flag and the holder by reference, so it must be joined before either
    // goes out of scope.
    stop = true;
    dripping.join();
}

TEST(HandOff, AnotherUserIsNotServed) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    const orvo_test::SocketDir socket_dir;
    const std::string& folder = socket_dir.path();
    // The folder and the socket file are opened to everyone so that the connection itself
    // succeeds; the refusal must then come from the server, not from file permissions.
    chmod(folder.c_str(), 0755);
    InstanceThread instance(true, true);
    HandOffServer server;
    ASSERT_TRUE(server.Start(folder, kTargets));
    chmod((folder + "/instance.sock").c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        // The group changes first, because after giving up root the process may no longer change
        // it.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(3);
        HandOffClient client;
        if (!client.Connect(folder)) _exit(4);
        // _exit skips the destructors: the child holds copies of the server and the instance, but
        // their threads exist in the parent only. The codes 3, 4 and 5 tell which step failed.
        _exit(client.SendCommand(32806).status == HandOffReply::Status::kRefused ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(instance.Log().empty());
}

TEST(InstanceLock, OnlyALiveHolderMakesASecondInstance) {
    const std::string runtime = orvo_test::TempDir("runtime");
    // Points the lock at a temporary folder, away from the one a running player would use.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string folder = InstanceFolder();
    ASSERT_EQ(folder, runtime + "/orvo");
    struct stat st = {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    InstanceLock first, second;
    EXPECT_EQ(first.Acquire(folder), InstanceLock::Result::kFirst);
    // Both locks live in one process and still exclude each other; a classic fcntl record lock,
    // owned by the process, would be granted twice.
    EXPECT_EQ(second.Acquire(folder), InstanceLock::Result::kSecond);
    first.Close();
    EXPECT_EQ(second.Acquire(folder), InstanceLock::Result::kFirst);
    // A holder that dies gives the lock back.
    second.Close();
    // Both locks are closed before the fork, so the child starts without an inherited lock and
    // takes its own.
    const pid_t child = fork();
    if (child == 0) {
        InstanceLock held;
        held.Acquire(folder);
        pause();
        _exit(0);
    }
    // Tries for about a second (100 times 10 ms) until the child holds the lock, giving back what
    // it got itself after each try.
    for (int i = 0; i < 100 && first.Acquire(folder) != InstanceLock::Result::kSecond; ++i) {
        first.Close();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A refused Acquire keeps no descriptor open.
    EXPECT_EQ(first.fd(), -1);
    // SIGKILL lets no cleanup code run, so the lock must come free through the death of the
    // process alone. Waiting for the child makes sure it is gone before the next try.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(first.Acquire(folder), InstanceLock::Result::kFirst);

    // A folder others can enter, or no folder at all, is no place for the lock.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(InstanceFolder(), "");
    // Reported as its own result, so a caller can tell that there is no lock from another instance
    // holding it.
    EXPECT_EQ(second.Acquire(""), InstanceLock::Result::kNoLock);
    chmod(folder.c_str(), 0700);
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
