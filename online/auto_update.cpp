#include "online/auto_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/string_conversions.h"
#include "platform/digest/sha256.h"
#include "platform/private_profile.h"

namespace orvo {

namespace {

std::string IniPath(const std::string& folder) { return folder + "/orvo.ini"; }

std::string Read(const std::string& folder, const char* key) {
    return platform::GetPrivateProfileString(kUpdateSection, key, "", IniPath(folder));
}

void Write(const std::string& folder, const char* key, const std::string& value) {
    platform::WritePrivateProfileString(kUpdateSection, key, value, IniPath(folder));
}

// Plain decimal digits as an unsigned 64-bit number; 0 for anything else.
uint64_t ReadNumber(const std::string& text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

// The offered version read as a decimal number from its start ("abc" is 0).
// "nan" and "inf" read as numbers but are no version: 0, never newer.
double VersionNumber(const std::wstring& version) {
    const std::string text = netbase::WideToUtf8(version);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::isfinite(value) ? value : 0;
}

std::string PackagePath(const std::string& folder) { return folder + "/update/" + kPackageName; }

// The updater may only replace files the user owns: it, the folder and the
// program must be the user's, the folder writable, the updater a regular
// executable file.
bool UserOwnsTheInstall(const std::string& folder, const std::string& updater, const std::string& program) {
    const uid_t user = ::geteuid();
    struct stat st{};
    if (::stat(updater.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user ||
        ::access(updater.c_str(), X_OK) != 0)
        return false;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user ||
        ::access(folder.c_str(), W_OK) != 0)
        return false;
    return ::stat(program.c_str(), &st) == 0 && st.st_uid == user;
}

}  // namespace

std::string UpdateDescriptionUrl(const std::string& server) {
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/update/" + kUpdateVersion + "/update.ini";
}

bool ShouldCheckUpdate(const std::string& install_folder, uint64_t now) {
    const uint64_t last = ReadNumber(Read(install_folder, "Last"));
    // A time in the future waits until it has passed by a day.
    return last == 0 || (now > last && now - last > kUpdateInterval);
}

void StoreUpdateCheckTime(const std::string& install_folder, uint64_t now) {
    Write(install_folder, "Last", std::to_string(now));
}

void RunPendingUpdate(const std::string& install_folder, const PendingUpdateHost& host) {
    if (ReadNumber(Read(install_folder, "Download")) == 0) return;
    const std::string package = PackagePath(install_folder);
    const uint64_t size = ReadNumber(Read(install_folder, "Size"));
    std::string digest = Read(install_folder, "Sha256");
    for (char& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct stat st{};
    const bool unchanged = size > 0 && ::stat(package.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                           static_cast<uint64_t>(st.st_size) == size && platform::IsSha256Hex(digest) &&
                           platform::Sha256OfFile(package) == digest;
    if (!unchanged) {
        ::unlink(package.c_str());
        Write(install_folder, "Download", "");
        return;
    }
    if (!host.ask || !host.ask(kUpdateQuestion, kUpdateCaption)) return;
    Write(install_folder, "Download", "");
    const std::string updater = install_folder + "/updater";
    if (UserOwnsTheInstall(install_folder, updater, host.program) && host.start &&
        host.start({updater, install_folder + "/update", std::to_string(::getpid()), install_folder, "orvo"})) {
        if (host.exit) host.exit();
        return;
    }
    // A system install, or an updater that is missing or would not start:
    // the user gets the package to install by other means.
    if (host.show) host.show(package);
}

AutoUpdate::AutoUpdate(std::string install_folder, std::string description_url, Post post,
                       std::function<uint64_t()> now, std::function<void()> finished)
    : folder_(std::move(install_folder)),
      description_url_(std::move(description_url)),
      post_(std::move(post)),
      now_(std::move(now)),
      finished_(std::move(finished)) {}

AutoUpdate::~AutoUpdate() {
    *alive_ = false;
    // Releasing the worker cancels its request and joins its thread; no
    // call into this object comes after.
    bot_ = nullptr;
}

void AutoUpdate::Check() {
    if (!bot_) {
        IUpdateBot* bot = nullptr;
        if (platform::FAILED(CreateUpdateBot(&bot, timeouts_)) || !bot) return;
        bot_.Attach(bot);
    }
    const std::wstring url = netbase::Utf8ToWide(description_url_);
    bot_->Check(url.c_str(), L"update", this);
}

platform::ULONG AutoUpdate::AddRef() {
    ++holds_;
    return 1;
}

platform::ULONG AutoUpdate::Release() {
    if (--holds_ == 0) RequestEnded();
    return 1;
}

void AutoUpdate::RequestEnded() {
    // On the worker's thread: the worker is let go where it was made.
    std::weak_ptr<bool> alive = alive_;
    post_([this, alive] {
        const auto still = alive.lock();
        if (!still || !*still || holds_.load() != 0) return;
        bot_ = nullptr;
        if (finished_) finished_();
    });
}

void AutoUpdate::OnCheck(int status, const wchar_t* version, const wchar_t* file) {
    outcome_.checked = true;
    outcome_.status = status;
    outcome_.version = version ? version : L"";
    outcome_.file = file ? file : L"";
    if (status != 200 || !version || !file || VersionNumber(version) <= kUpdateVersionNumber) {
        StoreUpdateCheckTime(folder_, now_());
        return;
    }
    outcome_.download_ran = true;
    const std::wstring folder = netbase::Utf8ToWide(folder_ + "/update");
    bot_->Download(file, folder.c_str(), this);
}

void AutoUpdate::OnDownloaded(const wchar_t* path, int size) {
    outcome_.downloaded = true;
    outcome_.package = path ? path : L"";
    outcome_.size = size;
    const std::string package = netbase::WideToUtf8(outcome_.package);
    struct stat st{};
    Write(folder_, "Size", ::stat(package.c_str(), &st) == 0 ? std::to_string(st.st_size) : std::string());
    Write(folder_, "Sha256", platform::Sha256OfFile(package));
    Write(folder_, "Download", "1");
    StoreUpdateCheckTime(folder_, now_());
}

}  // namespace orvo
