/*
 * Hands texts and commands from another process to the running instance over a Unix socket in a
 * shared folder, where they become window messages. The server's single thread serves one
 * connection at a time; a request is a kind, a size and a payload, and each one gets a 12-byte
 * reply before the client sends the next. A long text travels in pieces, which the server gathers
 * and delivers with the last one. Start is only for the holder of the instance lock, since it
 * removes any socket it finds; Stop wakes the thread through an eventfd and joins it before
 * closing anything.
 */
#include "platform/instance/hand_off.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/text_encoding.h"
#include "platform/thread.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Values of the reply's first word, on which client and server have to agree.
constexpr uint32_t kNotFound = 0;
constexpr uint32_t kDelivered = 1;
constexpr uint32_t kDeliveryTimedOut = 2;
// Four bytes for the outcome and eight for the message's result.
constexpr size_t kReplySize = 12;

bool SocketAddress(const std::string& folder, sockaddr_un* address) {
    const std::string path = folder + "/instance.sock";
    // The path must fit with its terminating zero. Linux has 108 bytes for it and "/instance.sock"
    // takes 14, so a folder of 93 bytes still fits and one of 94 does not.
    if (folder.empty() || path.size() >= sizeof address->sun_path) return false;
    *address = {};
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

int RemainingMs(Clock::time_point deadline) {
    // Rounded up, so a wait that ends has really reached the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll would take that as waiting for ever. With 0.3 ms left the
    // answer is 1, after the deadline 0.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `size` bytes before the deadline; false on end, error, time-out
// or a wake on `wake_fd` (-1 for none).
bool ReadExact(int fd, void* buffer, size_t size, Clock::time_point deadline, int wake_fd) {
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int rc = poll(fds, wake_fd >= 0 ? 2 : 1, RemainingMs(deadline));
        // The next round works out the remaining time anew, so signals do not stretch the
        // deadline.
        if (rc < 0 && errno == EINTR) continue;
        // A wake wins even when bytes are ready, so a busy peer cannot hold up Stop.
        if (rc <= 0 || (wake_fd >= 0 && fds[1].revents)) return false;
        const ssize_t n = recv(fd, out + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error here; otherwise SIGPIPE could end the
        // process.
        const ssize_t n = send(fd, in, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Host byte order will do, as both ends of a Unix socket are on one machine. memcpy copes with
// unaligned positions.
uint32_t ReadU32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void AppendU32(std::string* out, uint32_t v) { out->append(reinterpret_cast<const char*>(&v), sizeof v); }

// Whether a live instance holds the lock in the folder (it may still be
// starting, before it listens).
bool InstanceAlive(const std::string& folder) {
    const int fd = open((folder + "/instance.lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Only a conflict with an exclusive lock counts as alive. If the shared lock is granted nobody
    // held one, and close gives it up again.
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// The kernel supplies the peer's user id. A failed query counts as another user.
bool SamePeerUser(int fd) {
    ucred cred = {};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

}  // namespace

// Start fills the fields before the thread runs and Stop resets the descriptors after joining it,
// so the thread reads them without a lock. listen_fd >= 0 marks a running server.
struct HandOffServer::Impl {
    std::string socket_path;
    int listen_fd = -1;
    int wake_fd = -1;
    HandOffTargets targets{};
    UINT timeout_ms = 2000;
    Thread thread;

    void Run() {
        for (;;) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The eventfd is never read, so once written it stays readable and also ends a
            // ReadExact inside Serve.
            if (fds[1].revents) return;
            const int connection = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            if (SamePeerUser(connection)) Serve(connection);
            close(connection);
        }
    }

    // Requests until the peer closes, runs out of its time or sends
    // something malformed (then it is dropped without a reply). The peer's
    // time runs only while the server waits for its bytes.
    void Serve(int connection) {
        // One allowance for the whole connection, not for each request.
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        std::string text;  // the pieces of a long text so far
        for (;;) {
            char header[8];
            if (!ReadExact(connection, header, sizeof header, deadline, wake_fd)) return;
            const uint32_t kind = ReadU32(header);
            const uint32_t size = ReadU32(header + 4);
            // The size covers the payload's leading 4-byte word, hence the minimum. It is checked
            // before the buffer is allocated, so the peer cannot ask for any amount of memory.
            if (size < 4 || size > 4 + kHandOffMaxText) return;
            std::vector<char> payload(size);
            if (!ReadExact(connection, payload.data(), size, deadline, wake_fd)) return;
            uint32_t found = kNotFound;
            LRESULT result = 0;
            const auto delivery_start = Clock::now();
            if (kind == kHandOffCopyDataPart) {
                if (!TakePart(payload, &text)) return;
                // Only means that the piece was stored; the client waits for this reply before it
                // sends the next one.
                found = kDelivered;
            } else if (kind == kHandOffCopyData) {
                if (!TakePart(payload, &text) || !DeliverCopyData(text, &found, &result)) return;
                // The next text on this connection starts empty.
                text.clear();
            } else if (kind == kHandOffCommand && size == 4) {
                Deliver(FindWindowEx(HWND_MESSAGE, nullptr, targets.command_class, nullptr), WM_COMMAND,
                        ReadU32(payload.data()), 0, &found, &result);
            } else {
                return;
            }
            // Gives back the time the window took: a delivery of 800 ms moves the deadline 800 ms
            // later.
            deadline += Clock::now() - delivery_start;
            std::string reply;
            AppendU32(&reply, found);
            // Widened to 64 bits, so the reply has kReplySize bytes whatever the size of LRESULT.
            const int64_t wide_result = result;
            reply.append(reinterpret_cast<const char*>(&wide_result), sizeof wide_result);
            if (!WriteAll(connection, reply.data(), reply.size())) return;
        }
    }

    // Appends a piece of data word 1 with an even number of bytes; false for
    // anything else, or once the whole would be too long.
    static bool TakePart(const std::vector<char>& payload, std::string* text) {
        // Cannot go below zero, since Serve has refused sizes under 4.
        const size_t bytes = payload.size() - 4;
        if (ReadU32(payload.data()) != 1 || bytes % 2 || text->size() + bytes > kHandOffMaxTotalText) return false;
        text->append(payload.data() + 4, bytes);
        return true;
    }

    // Only a zero-terminated UTF-16 text passes.
    bool DeliverCopyData(const std::string& utf16, uint32_t* found, LRESULT* result) {
        const size_t bytes = utf16.size();
        const auto* text = reinterpret_cast<const uint8_t*>(utf16.data());
        // The last UTF-16 unit must be zero: the bytes 41 00 00 00, an "A" and its terminator,
        // pass, while 41 00 alone is refused and ends the connection.
        if (bytes < 2 || text[bytes - 2] || text[bytes - 1]) return false;
        const std::wstring wide = Utf16LeToWide(text, bytes);
        COPYDATASTRUCT data;
        data.dwData = 1;
        // Counts bytes of this platform's wchar_t, terminator included, not the UTF-16 bytes
        // received: three characters at 4 bytes each give 16.
        data.cbData = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
        data.lpData = wide.c_str();
        HWND window = FindWindow(targets.copy_data_class, nullptr);
        // The fallback class is looked for only among message-only windows, and only when the
        // first search finds nothing.
        if (!window && targets.copy_data_fallback_class)
            window = FindWindowEx(HWND_MESSAGE, nullptr, targets.copy_data_fallback_class, nullptr);
        Deliver(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), found, result);
        return true;
    }

    // A failure other than a time-out is reported as not found, like a missing window. The result
    // is written only on delivery.
    void Deliver(HWND window, UINT msg, WPARAM wparam, LPARAM lparam, uint32_t* found, LRESULT* result) {
        *found = kNotFound;
        if (!window) return;
        DWORD_PTR answer = 0;
        if (SendMessageTimeout(window, msg, wparam, lparam, SMTO_NORMAL, timeout_ms, &answer)) {
            *found = kDelivered;
            *result = static_cast<LRESULT>(answer);
        } else if (GetLastError() == ERROR_TIMEOUT) {
            *found = kDeliveryTimedOut;
        }
    }
};

HandOffServer::HandOffServer() : impl_(std::make_unique<Impl>()) {}
HandOffServer::~HandOffServer() { Stop(); }

bool HandOffServer::Start(const std::string& folder, const HandOffTargets& targets, UINT timeout_ms) {
    // Ends an earlier run first, so Start may be called again with another folder or other
    // targets.
    Stop();
    sockaddr_un address;
    if (!SocketAddress(folder, &address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Only the lock's holder gets here, so a socket left there is stale.
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    impl_->wake_fd = eventfd(0, EFD_CLOEXEC);
    if (impl_->wake_fd < 0) {
        close(fd);
        unlink(address.sun_path);
        return false;
    }
    impl_->listen_fd = fd;
    impl_->socket_path = address.sun_path;
    impl_->targets = targets;
    impl_->timeout_ms = timeout_ms;
    // The thread uses this plain pointer; it stays valid because the destructor calls Stop, which
    // joins the thread before Impl goes.
    Impl* impl = impl_.get();
    impl_->thread.Start("orvo-handoff", [impl] { impl->Run(); });
    return true;
}

// Does nothing when the server is not running, so it can be called repeatedly. The thread is
// joined before the descriptors are closed; otherwise it could poll a number that has been given
// to another file.
void HandOffServer::Stop() {
    if (impl_->listen_fd < 0) return;
    const uint64_t one = 1;
    (void)!write(impl_->wake_fd, &one, sizeof one);
    impl_->thread.Join();
    close(impl_->listen_fd);
    close(impl_->wake_fd);
    unlink(impl_->socket_path.c_str());
    impl_->listen_fd = impl_->wake_fd = -1;
}

int HandOffServer::fd() const { return impl_->listen_fd; }

HandOffClient::~HandOffClient() {
    if (fd_ >= 0) close(fd_);
}

// Tries at least once, even with a time-out of 0. It goes on only while the socket is missing,
// refusing or busy and the instance lock is held; any other error ends it at once.
bool HandOffClient::Connect(const std::string& folder, UINT timeout_ms) {
    sockaddr_un address;
    if (!SocketAddress(folder, &address)) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Each try gets a fresh socket, as the failed one is closed below.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            fd_ = fd;
            return true;
        }
        const int error = errno;
        close(fd);
        // The instance holds its lock before it listens: wait for it a little.
        if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) || Clock::now() >= deadline ||
            !InstanceAlive(folder))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

HandOffReply HandOffClient::SendCopyData(ULONG_PTR data_word, const std::wstring& text, UINT timeout_ms) {
    const std::string utf16 = WideToUtf16Le(text);
    last_text_bytes_ = static_cast<uint32_t>(utf16.size());
    if (utf16.size() > kHandOffMaxTotalText) {
        HandOffReply reply;
        reply.status = HandOffReply::Status::kTooLarge;
        return reply;
    }
    size_t offset = 0;
    // A text of two and a half times kHandOffMaxText goes as two parts and a final half piece. An
    // exact multiple ends with a full piece, and an empty text still sends one final request. The
    // time-out applies to each piece separately.
    for (;;) {
        const size_t piece = std::min<size_t>(utf16.size() - offset, kHandOffMaxText);
        const bool last = offset + piece == utf16.size();
        std::string payload;
        AppendU32(&payload, static_cast<uint32_t>(data_word));
        payload.append(utf16, offset, piece);
        const HandOffReply reply = Exchange(last ? kHandOffCopyData : kHandOffCopyDataPart, payload, timeout_ms);
        // A piece that fails ends the sending, and its reply stands for the whole text.
        if (last || reply.status != HandOffReply::Status::kDone) return reply;
        offset += piece;
    }
}

// Carries the low 32 bits of wparam, which make up the 4-byte payload the server requires for a
// command.
HandOffReply HandOffClient::SendCommand(WPARAM wparam, UINT timeout_ms) {
    std::string payload;
    AppendU32(&payload, static_cast<uint32_t>(wparam));
    return Exchange(kHandOffCommand, payload, timeout_ms);
}

HandOffReply HandOffClient::Exchange(uint32_t kind, const std::string& payload, UINT timeout_ms) {
    HandOffReply reply;
    // Without a connection the reply keeps its default values. This is also the case after a
    // failed read, until Connect succeeds again.
    if (fd_ < 0) return reply;
    std::string request;
    AppendU32(&request, kind);
    AppendU32(&request, static_cast<uint32_t>(payload.size()));
    request += payload;
    char answer[kReplySize];
    // Set before writing, so time spent on sending counts against the wait for the answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    if (!WriteAll(fd_, request.data(), request.size())) {
        reply.status = HandOffReply::Status::kRefused;
        return reply;
    }
    if (!ReadExact(fd_, answer, sizeof answer, deadline, -1)) {
        // ReadExact does not say why it failed; a failure before the deadline means that the
        // server closed or dropped the connection.
        reply.status = Clock::now() >= deadline ? HandOffReply::Status::kTimedOut : HandOffReply::Status::kRefused;
        // A late answer must not be read as the next request's.
        close(fd_);
        fd_ = -1;
        return reply;
    }
    const uint32_t found = ReadU32(answer);
    int64_t result = 0;
    // The result starts at byte 4, which is not aligned for 64 bits, so it is copied.
    std::memcpy(&result, answer + 4, sizeof result);
    reply.status = found == kDelivered ? HandOffReply::Status::kDone
                   : found == kDeliveryTimedOut ? HandOffReply::Status::kTimedOut
                                                : HandOffReply::Status::kNoWindow;
    reply.result = static_cast<LRESULT>(result);
    return reply;
}

}  // namespace platform
