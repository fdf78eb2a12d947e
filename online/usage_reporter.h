// The usage reporter of both programs: one small statistics report per event
// (a player start, an install, an uninstall), sent as a hand-written form
// post to port 80 of the statistics server from a short-lived thread of its
// own. Its settings and the run counter live in the section "LOG" of the
// install folder's "orvo.ini", which the player and the install reporter
// share, so both count their runs on one counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvo::online {

inline constexpr char kPlayerVersion[] = "1.45";
inline constexpr char kInstallerVersion[] = "1.40";

// Report types, the TYPE field.
inline constexpr uint8_t kReportInstall = 0;  // also any first counted run
inline constexpr uint8_t kReportUninstall = 1;
inline constexpr uint8_t kReportStart = 3;

// One report; the sender thread owns it.
struct UsageRecord {
    int32_t state = 0;   // the run count
    std::string IP;      // dotted IPv4, or empty
    uint8_t type = 0;
    std::string vendor;
    std::string MAC;     // 12 upper-case hexadecimal digits, or "FFFFFF"
    std::string version;
};

// The form body and the whole request, exactly as they go on the wire.
std::string UsageBody(const UsageRecord& record);
std::string UsageRequest(const UsageRecord& record, const std::string& host_line, const std::string& referer);

struct SenderDone;

class UsageReporter {
public:
    explicit UsageReporter(std::string version);
    ~UsageReporter();
    UsageReporter(const UsageReporter&) = delete;
    UsageReporter& operator=(const UsageReporter&) = delete;

    // Reads "LOG" from the settings file beside the running program and
    // counts this run; false (not ready) when that folder cannot be read.
    bool Init();
    // The same with another folder in place of the program's.
    bool Init(const std::string& install_folder);
    // Starts one sender; with `wait`, returns when it ended or after 5 s.
    // False when not ready (before Init, after Shutdown) or without a record.
    bool Report(uint8_t type, bool wait);
    // Refuses every later report; senders already running go on.
    void Shutdown();

    std::unique_ptr<UsageRecord> BuildRecord();

    int32_t times() const { return times_; }
    const std::string& server() const { return server_; }
    // Whether the last waiting report saw its sender end in time.
    bool sender_ended() const { return sender_ended_; }

private:
    std::string GetMacAddress(const std::string& address);
    static void SenderThread(std::unique_ptr<UsageRecord> record, std::string server, std::string host_line,
                             std::string referer, std::shared_ptr<SenderDone> done);

    std::string server_;
    std::string ini_path_;
    std::string vendor_;
    std::string version_;
    int32_t times_ = 0;
    bool ready_ = false;
    bool sender_ended_ = false;
    std::string host_line_;
    std::string referer_;
    std::string mac_;
    bool mac_looked_up_ = false;
};

}  // namespace orvo::online
