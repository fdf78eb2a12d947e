// The hand-off between a second start and the running instance, over the
// socket "instance.sock" in the instance folder. A request is a window message
// for a window class of the running instance, delivered there on the window's
// own thread with a time-out, as SendMessageTimeout would across processes:
//   WM_COPYDATA: data word and UTF-16LE text with its terminating zero
//                (delivered in the process as wide text, see HandOffServer)
//   WM_COMMAND:  wParam
// Wire format, host byte order: request {u32 kind, u32 size, size bytes};
// COPYDATA payload {u32 data word, text}; COMMAND payload {u32 wParam};
// reply {u32 found, i64 result}. Only peers of the same user are served.
// A text longer than one request carries goes first as COPYDATA_PART
// requests {u32 data word, an even number of bytes}, each answered with
// found 1; the COPYDATA that follows ends the text and delivers it whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/messages.h"

namespace platform {

inline constexpr uint32_t kHandOffCopyData = 1;
inline constexpr uint32_t kHandOffCommand = 2;
inline constexpr uint32_t kHandOffCopyDataPart = 3;
// The largest piece of text one request carries, in bytes.
inline constexpr uint32_t kHandOffMaxText = 64 * 1024;
// The largest whole text, in bytes: more than a command line can hold.
inline constexpr uint32_t kHandOffMaxTotalText = 16 * 1024 * 1024;

struct HandOffTargets {
    const wchar_t* copy_data_class;           // a top-level window class
    const wchar_t* copy_data_fallback_class;  // a message-only class, or null
    const wchar_t* command_class;             // a message-only class
};

// The running instance's side: a thread that accepts hand-offs and delivers
// them, one connection at a time. A peer gets timeout_ms in all to send its
// requests (time spent delivering them not counted), so one that keeps the
// connection open holds the others back no longer than that. The COPYDATASTRUCT handed to the window holds the text as wide
// characters with a terminating zero (cbData counts bytes of wchar_t).
class HandOffServer {
public:
    HandOffServer();
    ~HandOffServer();  // Stop()
    HandOffServer(const HandOffServer&) = delete;
    HandOffServer& operator=(const HandOffServer&) = delete;

    // Listens on folder/instance.sock (a stale socket is replaced). A
    // COPYDATA goes to the first window of copy_data_class, else to the
    // fallback class's message-only window; a COMMAND to command_class's.
    bool Start(const std::string& folder, const HandOffTargets& targets, UINT timeout_ms = 2000);
    // Stops listening, removes the socket and joins the thread.
    void Stop();
    // The listening descriptor (-1 when none), for the crash handler to close.
    int fd() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct HandOffReply {
    // kTooLarge: the text is over kHandOffMaxTotalText; nothing was sent.
    enum class Status { kDone, kNoInstance, kNoWindow, kTimedOut, kRefused, kTooLarge };
    Status status = Status::kNoInstance;
    LRESULT result = 0;
};

// A second start's side: one connection, any number of requests, each
// waiting at most its time-out for the reply.
class HandOffClient {
public:
    HandOffClient() = default;
    ~HandOffClient();
    HandOffClient(const HandOffClient&) = delete;
    HandOffClient& operator=(const HandOffClient&) = delete;

    // Connects, trying again while the instance is still starting, until the
    // time-out. False when nobody listens.
    bool Connect(const std::string& folder, UINT timeout_ms = 2000);
    // text is sent as UTF-16LE with its terminating zero, in pieces when
    // long; timeout_ms bounds each piece's exchange.
    HandOffReply SendCopyData(ULONG_PTR data_word, const std::wstring& text, UINT timeout_ms = 2000);
    HandOffReply SendCommand(WPARAM wparam, UINT timeout_ms = 2000);
    // The bytes of the last text sent (with its terminating zero).
    uint32_t last_text_bytes() const { return last_text_bytes_; }

private:
    HandOffReply Exchange(uint32_t kind, const std::string& payload, UINT timeout_ms);

    int fd_ = -1;
    uint32_t last_text_bytes_ = 0;
};

}  // namespace platform
