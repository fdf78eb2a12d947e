/*
 * Fetches an update description over HTTP, checks what it offers, then fetches the package and
 * verifies its size and digest. Check and Download copy their texts to UTF-8 and post them to a
 * worker thread, where OnMessage starts an asynchronous request; its WorkDone signal leads to
 * OnChecked or OnDownloadDone, which answer the callback. A successful check has to come before a
 * download, because the expected size and digest pass between the two in package_size_ and
 * package_sha256_. FinalRelease cancels what is still running and ends the thread.
 */
#include "online/update_bot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

#include "base/async_http_request.h"
#include "base/sigslot.h"
#include "base/string_conversions.h"
#include "base/worker_thread.h"
#include "online/capped_stream.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/digest/sha256.h"

namespace orvo {

namespace {

constexpr uint32_t kMsgCheck = 1;
constexpr uint32_t kMsgDownload = 2;
constexpr uint32_t kMsgStop = 3;
constexpr char kUserAgent[] = "orvo";
// A description is a few lines; anything larger is not one.
constexpr size_t kMaxDescription = 64 * 1024;

// What a kMsgDownload message carries: copies of the texts, so the caller's pointers need not
// outlive the call to Download.
struct UrlFile {
    std::string url;
    std::string folder;
};

struct ServerOf {
    bool secure = false;
    std::string host;
    uint16_t port = 80;
};

// The server of an http:// or https:// address; false for any other.
bool ParseServer(const std::string& url, ServerOf* out) {
    size_t rest;
    if (url.rfind("http://", 0) == 0) {
        rest = 7;
        out->secure = false;
        out->port = 80;
    } else if (url.rfind("https://", 0) == 0) {
        rest = 8;
        out->secure = true;
        out->port = 443;
    } else {
        return false;
    }
    const size_t end = std::min(url.find_first_of("/?#", rest), url.size());
    std::string authority = url.substr(rest, end - rest);
    // An address with user information is refused; otherwise the part before the "@" would be
    // taken as part of the host.
    if (authority.find('@') != std::string::npos) return false;
    const size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return false;
        const long port = std::stol(digits);
        if (port < 1 || port > 65535) return false;
        out->port = static_cast<uint16_t>(port);
        authority.resize(colon);
    }
    out->host = authority;
    return !out->host.empty();
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A byte count in plain decimal digits, above 0 and at most the largest
// package; 0 for anything else.
uint64_t PackageSize(const std::string& text) {
    // Eighteen digits always fit in 64 bits, so std::stoull cannot throw. With the limit of 1 <<
    // 30, "1073741824" is accepted and "1073741825" gives 0.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit)) return 0;
    const uint64_t size = std::stoull(text);
    return size <= kMaxPackageSize ? size : 0;
}

class UpdateBotImpl : public IUpdateBot, public sigslot::has_slots, public netbase::MessageHandler {
public:
    void set_timeouts(const UpdateTimeouts& timeouts) { timeouts_ = timeouts; }

    // The cast selects the IUpdateBot base before the type is lost in void*; with several bases,
    // the object's own address need not be that of the interface.
    void* FindInterface(REFIID iid) {
        if (iid == platform::IID_IUnknown || iid == IID_IUpdateBot) return static_cast<IUpdateBot*>(this);
        return nullptr;
    }

    HRESULT Check(const wchar_t* url, const wchar_t* section, IUpdateResp* callback) override {
        // A held callback_ is the mark of a pending request, so a second Check is dropped without
        // touching section_, which the first still needs when its description arrives.
        if (!url || !section || callback_) return platform::S_OK;
        section_ = netbase::WideToUtf8(section);
        callback_ = platform::ComPtr<IUpdateResp>(callback);
        // A worker that cannot run leaves nothing pending behind.
        if (!EnsureThread()) {
            callback_ = nullptr;
            return platform::S_OK;
        }
        // The message owns this data until OnMessage takes it into a unique_ptr.
        thread_->Post(this, kMsgCheck, new netbase::TypedMessageData<std::string>(netbase::WideToUtf8(url)));
        return platform::S_OK;
    }

    HRESULT Download(const wchar_t* url, const wchar_t* folder, IUpdateResp* callback) override {
        if (!url || !folder) return platform::S_OK;
        callback_ = platform::ComPtr<IUpdateResp>(callback);
        if (!EnsureThread()) {
            callback_ = nullptr;
            return platform::S_OK;
        }
        thread_->Post(this, kMsgDownload,
                      new netbase::TypedMessageData<UrlFile>({netbase::WideToUtf8(url), netbase::WideToUtf8(folder)}));
        return platform::S_OK;
    }

    // The last reference goes on the owner's thread: a request still running
    // is cancelled and the worker joined from there, never from itself.
    void FinalRelease() {
        if (!thread_) return;
        // The stop message goes before Stop because CancelRequest belongs on the worker and still
        // uses thread_ to pump messages; resetting thread_ comes last for the same reason.
        thread_->Send(this, kMsgStop);
        thread_->Stop();
        thread_.reset();
    }

    void OnMessage(netbase::Message* msg) override {
        switch (msg->message_id) {
        case kMsgCheck: {
            std::unique_ptr<netbase::TypedMessageData<std::string>> data(
                static_cast<netbase::TypedMessageData<std::string>*>(msg->pdata));
            StartCheck(data->data());
            break;
        }
        case kMsgDownload: {
            std::unique_ptr<netbase::TypedMessageData<UrlFile>> data(
                static_cast<netbase::TypedMessageData<UrlFile>*>(msg->pdata));
            StartDownload(data->data());
            break;
        }
        case kMsgStop:
            CancelRequest();
            delete msg->pdata;
            break;
        default:
            delete msg->pdata;
        }
    }

private:
    // Starts the worker on first use. thread_ is set once Start has succeeded, so after a failure
    // it stays null and the next call tries again.
    bool EnsureThread() {
        if (thread_) return true;
        auto thread = std::make_unique<netbase::Thread>();
        thread->SetName("update");
        if (!thread->Start()) return false;
        thread_ = std::move(thread);
        return true;
    }

    // Builds a GET request without starting it, or returns null when ParseServer refuses the
    // address. The caller has to end the object: Destroy if it is not started, Release once its
    // work is done.
    netbase::AsyncHttpRequest* NewRequest(const std::string& url, int timeout_ms) {
        ServerOf server;
        if (!ParseServer(url, &server)) return nullptr;
        auto* request = new netbase::AsyncHttpRequest(kUserAgent);
        request->set_host(server.host);
        request->set_port(server.port);
        request->set_secure(server.secure);
        request->set_timeout(timeout_ms);
        request->client().set_idle_timeout(timeouts_.idle_ms);
        request->client().PrepareGet(url);
        return request;
    }

    void StartCheck(const std::string& url) {
        // The stream below writes into this member, so text from an earlier check must go first.
        description_.clear();
        netbase::AsyncHttpRequest* request = NewRequest(url, timeouts_.description_ms);
        if (!request) {
            // No request was made, so there is no HTTP status to pass on and 0 stands in for it.
            Answer(0, nullptr, nullptr);
            return;
        }
        request->client().response().document.reset(new CappedStringStream(&description_, kMaxDescription));
        request->WorkDone.connect(this, &UpdateBotImpl::OnChecked);
        request_ = request;
        request->Start();
    }

    void OnChecked(netbase::SignalThread* thread) {
        auto* request = static_cast<netbase::AsyncHttpRequest*>(thread);
        // Status and error are copied out before Release, after which the request must not be
        // used.
        const int status = static_cast<int>(request->client().response().scode);
        const bool ok = request->error() == 0 && status == 200;
        request_ = nullptr;
        request->Release();
        if (!ok) {
            Answer(status, nullptr, nullptr);
            return;
        }
        std::string version, file;
        try {
            boost::property_tree::ptree tree;
            std::istringstream in(description_);
            boost::property_tree::read_ini(in, tree);
            // read_ini throws on malformed text and get on a missing key; both exceptions derive
            // from std::exception, so either ends in the catch below as an answer without a
            // version.
            version = tree.get<std::string>(section_ + ".version");
            file = tree.get<std::string>(section_ + ".file");
            package_size_ = PackageSize(tree.get<std::string>(section_ + ".size"));
            // Folded to lower case because the digest is later compared as plain text with the one
            // computed from the file.
            package_sha256_ = Lower(tree.get<std::string>(section_ + ".sha256"));
        } catch (const std::exception&) {
            Answer(status, nullptr, nullptr);
            return;
        }
        ServerOf server;
        // The file's address is parsed just to test it; the result is not used. Setting the size
        // to 0 on refusal makes a later StartDownload give up before it sends a request.
        if (package_size_ == 0 || !platform::IsSha256Hex(package_sha256_) || !ParseServer(file, &server)) {
            package_size_ = 0;
            Answer(status, nullptr, nullptr);
            return;
        }
        // These locals keep the text alive during Answer; the pointers handed to OnCheck are not
        // valid after it returns.
        const std::wstring wide_version = netbase::Utf8ToWide(version);
        const std::wstring wide_file = netbase::Utf8ToWide(file);
        Answer(status, wide_version.c_str(), wide_file.c_str());
    }

    // The callback is held through its call and let go after it; one it set
    // up meanwhile (the download) stays.
    void Answer(int status, const wchar_t* version, const wchar_t* file) {
        platform::ComPtr<IUpdateResp> callback = std::move(callback_);
        if (callback) callback->OnCheck(status, version, file);
    }

    void StartDownload(const UrlFile& target) {
        ::mkdir(target.folder.c_str(), 0755);
        // Both names lie in the same folder, so the final step is a rename and not a copy.
        partial_path_ = target.folder + "/" + kPartialPackageName;
        package_path_ = target.folder + "/" + kPackageName;
        auto file = std::make_unique<CappedFileStream>(package_size_);
        netbase::AsyncHttpRequest* request = package_size_ > 0 ? NewRequest(target.url, timeouts_.package_ms) : nullptr;
        // The request is tested first, so a refused address or a missing offer does not create or
        // empty the partial file. On this path the callback is dropped without a call.
        if (!request || !file->Open(partial_path_, "wb")) {
            if (request) request->Destroy();
            callback_ = nullptr;
            return;
        }
        request->client().response().document = std::move(file);
        request->WorkDone.connect(this, &UpdateBotImpl::OnDownloadDone);
        request_ = request;
        request->Start();
    }

    void OnDownloadDone(netbase::SignalThread* thread) {
        auto* request = static_cast<netbase::AsyncHttpRequest*>(thread);
        const bool ok = request->error() == 0 && request->client().response().scode == 200;
        // Closes the file before it is measured.
        request->client().response().document.reset();
        request_ = nullptr;
        request->Release();
        // Taken into a local so that the reference is let go on the failure path too, where
        // OnDownloaded is not called.
        platform::ComPtr<IUpdateResp> callback = std::move(callback_);
        struct stat st{};
        // The tests run from cheap to costly: if 1000 bytes were announced and 999 arrived, the
        // size differs and the file is not hashed.
        const bool whole = ok && ::stat(partial_path_.c_str(), &st) == 0 &&
                           static_cast<uint64_t>(st.st_size) == package_size_ &&
                           platform::Sha256OfFile(partial_path_) == package_sha256_;
        // The final name is given after the checks have passed, so a package that failed them does
        // not appear under it. A failed rename is treated like a failed check.
        if (!whole || ::rename(partial_path_.c_str(), package_path_.c_str()) != 0) {
            ::unlink(partial_path_.c_str());
            return;
        }
        const std::wstring path = netbase::Utf8ToWide(package_path_);
        // The interface takes an int. The present limit of 1 << 30 is below INT32_MAX, so the
        // clamp matters only if that limit is raised.
        if (callback) callback->OnDownloaded(path.c_str(), static_cast<int>(std::min<uint64_t>(package_size_, INT32_MAX)));
    }

    void CancelRequest() {
        if (!request_) return;
        // request_ is emptied first, so nothing that runs while messages are pumped below finds
        // the cancelled request there.
        netbase::AsyncHttpRequest* request = std::exchange(request_, nullptr);
        // The first call stops the work, the second waits for its thread; its
        // end, posted here, then lets the object go.
        request->Destroy();
        request->Destroy();
        thread_->PumpMessages(0);
        ::unlink(partial_path_.c_str());
        // A cancelled request ends without an answer.
        callback_ = nullptr;
    }

    platform::ComPtr<IUpdateResp> callback_;
    std::string section_;
    std::string description_;
    // 0 means that there is no valid offer to download.
    uint64_t package_size_ = 0;
    std::string package_sha256_;
    std::string partial_path_;
    std::string package_path_;
    // Set from just before Start until the request is done or cancelled; CancelRequest finds the
    // running request through it.
    netbase::AsyncHttpRequest* request_ = nullptr;
    std::unique_ptr<netbase::Thread> thread_;
    UpdateTimeouts timeouts_;
};

}  // namespace

HRESULT CreateUpdateBot(IUpdateBot** out, const UpdateTimeouts& timeouts) {
    const HRESULT result = platform::CreateInstance<UpdateBotImpl>(IID_IUpdateBot, out);
    // The timeouts are set before the caller gets to use the bot, hence before a worker thread
    // exists that could read them.
    if (platform::SUCCEEDED(result) && out && *out) static_cast<UpdateBotImpl*>(*out)->set_timeouts(timeouts);
    return result;
}

}  // namespace orvo
