#include "online/usage_reporter.h"

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "online/service_addresses.h"
#include "platform/net/local_interface.h"
#include "platform/net/net_socket.h"
#include "platform/private_profile.h"
#include "platform/shell/special_folders.h"

namespace orvo::online {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kSection[] = "LOG";
constexpr char kDefaultVendor[] = "kelda";
constexpr int kStatisticsPort = 80;
constexpr auto kSenderDeadline = std::chrono::milliseconds(5000);

// Rooms of the texts, in bytes, without their terminator.
constexpr size_t kServerRoom = 63;
constexpr size_t kVendorRoom = 127;
constexpr size_t kVersionRoom = 15;
constexpr size_t kIPRoom = 19;
constexpr size_t kBodyRoom = 255;
constexpr size_t kAnswerRoom = 1024;

// Cuts at a character boundary, so a cut text is still valid UTF-8.
std::string CutUtf8(std::string text, size_t room) {
    if (text.size() <= room) return text;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// A missing, non-numeric or negative count reads as 0; a huge one stays at
// the largest count instead of running over.
int32_t ParseTimes(const std::string& text) {
    if (text.empty() || text[0] == '-') return 0;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(n);
}

bool IsReadableFolder(const std::string& folder) {
    struct stat info;
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// What a waiting report waits on; the sender marks it when it ends.
struct SenderDone {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
};

std::string UsageBody(const UsageRecord& record) {
    const std::string body = "TYPE=" + std::to_string(record.type) + "&MAC=" + record.MAC + "&IP=" + record.IP +
                             "&VERSION=" + record.version + "&VENDOR=" + record.vendor +
                             "&STATE=" + std::to_string(record.state);
    return CutUtf8(body, kBodyRoom);
}

std::string UsageRequest(const UsageRecord& record, const std::string& host_line, const std::string& referer) {
    const std::string body = UsageBody(record);
    return "POST /Insert.aspx HTTP/1.1\r\n"
           "Accept: text/html\r\n"
           "Referer: " + referer + "\r\n"
           "Accept-Language: zh-cn\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Host: " + host_line + "\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Connection: close\r\n"
           "Cache-Control: no-cache\r\n"
           "\r\n" + body;
}

UsageReporter::UsageReporter(std::string version) : version_(CutUtf8(std::move(version), kVersionRoom)) {}

UsageReporter::~UsageReporter() = default;

bool UsageReporter::Init() { return Init(platform::ModuleFolder()); }

bool UsageReporter::Init(const std::string& install_folder) {
    if (!IsReadableFolder(install_folder)) return false;
    ini_path_ = install_folder + "/orvo.ini";
    host_line_ = ServiceAddress(kStatisticsHost, ini_path_);
    referer_ = ServiceAddress(kHomeSite, ini_path_);
    server_ = CutUtf8(platform::GetPrivateProfileString(kSection, "Server", host_line_, ini_path_), kServerRoom);
    vendor_ = CutUtf8(platform::GetPrivateProfileString(kSection, "Vendor", kDefaultVendor, ini_path_), kVendorRoom);
    // The run counts before anything else can fail. When the file cannot be
    // written (a read-only install folder) every run counts as the first.
    int32_t stored = 0;
    platform::UpdatePrivateProfileString(
        kSection, "Times",
        [&](const std::string& current) {
            stored = ParseTimes(current);
            return std::to_string(stored == INT32_MAX ? stored : stored + 1);
        },
        ini_path_);
    times_ = stored == INT32_MAX ? stored : stored + 1;
    ready_ = true;
    return true;
}

void UsageReporter::Shutdown() { ready_ = false; }

std::string UsageReporter::GetMacAddress(const std::string& address) {
    if (!mac_looked_up_) {
        mac_looked_up_ = true;
        const platform::LocalInterface local = platform::FirstLocalInterface();
        if (!address.empty() && local.ipv4 == address && local.has_mac) {
            char text[13];
            std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", local.mac[0], local.mac[1], local.mac[2],
                          local.mac[3], local.mac[4], local.mac[5]);
            mac_ = text;
        }
    }
    // The statistics server knows "FFFFFF" as "no address found".
    return mac_.empty() ? "FFFFFF" : mac_;
}

std::unique_ptr<UsageRecord> UsageReporter::BuildRecord() {
    auto record = std::make_unique<UsageRecord>();
    record->IP = CutUtf8(platform::FirstLocalInterface().ipv4, kIPRoom);
    record->MAC = GetMacAddress(record->IP);
    record->vendor = vendor_;
    record->version = version_;
    return record;
}

bool UsageReporter::Report(uint8_t type, bool wait) {
    if (!ready_) return false;
    std::unique_ptr<UsageRecord> record = BuildRecord();
    if (!record) return false;
    record->state = times_;
    // The first run ever counted in this folder always goes out as an install.
    record->type = times_ == 1 ? kReportInstall : type;
    auto done = std::make_shared<SenderDone>();
    std::thread(SenderThread, std::move(record), server_, host_line_, referer_, done).detach();
    if (wait) {
        std::unique_lock<std::mutex> hold(done->lock);
        sender_ended_ = done->changed.wait_for(hold, kSenderDeadline, [&] { return done->ended; });
    }
    return true;
}

// The sender owns everything it touches, so the reporter may be gone before
// it ends; one deadline bounds the connect, the send and the receive.
void UsageReporter::SenderThread(std::unique_ptr<UsageRecord> record, std::string server, std::string host_line,
                                 std::string referer, std::shared_ptr<SenderDone> done) {
    pthread_setname_np(pthread_self(), "usage-report");
    const Clock::time_point deadline = Clock::now() + kSenderDeadline;
    const platform::GiveUp past_deadline = [deadline] { return Clock::now() >= deadline; };
    const int fd = platform::TcpConnect(server, kStatisticsPort, 10, past_deadline);
    if (fd >= 0) {
        const std::string request = UsageRequest(*record, host_line, referer);
        if (platform::SendAll(fd, request.data(), request.size())) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            char answer[kAnswerRoom];
            if (left.count() > 0)
                platform::ReceiveSome(fd, answer, sizeof answer, static_cast<int>(left.count()), past_deadline);
        }
        platform::CloseSocket(fd);
    }
    std::lock_guard<std::mutex> hold(done->lock);
    done->ended = true;
    done->changed.notify_all();
}

}  // namespace orvo::online
