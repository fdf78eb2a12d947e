#include "online/download_task.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>

#include "online/capped_stream.h"
#include "online/download_file_stream.h"

namespace orvo {

namespace {

constexpr char kRefererHeader[] = "Referer";

// The leading decimal number of a header value; 0 when it has none.
int64_t LeadingNumber(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return 0;
    int64_t value = 0;
    const auto result = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return result.ec == std::errc() && value > 0 ? value : 0;
}

// Like rename, but never replaces a file that has the new name meanwhile.
bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

bool ParseContentRange(const std::string& text, int64_t* first, int64_t* total) {
    constexpr std::string_view kUnit = "bytes ";
    const std::string_view t(text);
    if (t.substr(0, kUnit.size()) != kUnit) return false;
    const char* p = t.data() + kUnit.size();
    const char* end = t.data() + t.size();
    int64_t from = 0, to = 0;
    auto r = std::from_chars(p, end, from);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '-') return false;
    r = std::from_chars(r.ptr + 1, end, to);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != '/' || to < from) return false;
    p = r.ptr + 1;
    if (std::string_view(p, static_cast<size_t>(end - p)) == "*") {
        *total = -1;
    } else {
        int64_t whole = 0;
        r = std::from_chars(p, end, whole);
        if (r.ec != std::errc() || r.ptr != end || whole <= to) return false;
        *total = whole;
    }
    *first = from;
    return true;
}

DownloadTask::DownloadTask(const std::string& agent, bool cookie_task)
    : HttpClient(agent, nullptr), cookie_task_(cookie_task) {
    HeaderAvailable.connect(this, &DownloadTask::OnHeaders);
    Complete.connect(this, &DownloadTask::OnExchangeComplete);
    Closed.connect(this, &DownloadTask::OnConnectionClosed);
}

DownloadTask::~DownloadTask() = default;

bool DownloadTask::Prepare(const std::string& url, const std::string& file, const std::string& referer) {
    auto stream = std::make_unique<netbase::DownLoadFileStream>();
    if (!stream->Open(file + kTemporarySuffix, "wb")) return false;
    url_ = url;
    file_ = file;
    PrepareGet(url);
    request().SetHeader(kRefererHeader, referer);
    Attach(stream.release());
    state_ = kDownloadWaiting;
    SignalStateChange(this, kDownloadWaiting);
    return true;
}

void DownloadTask::PrepareCookieRequest(const std::string& url, const std::string& referer) {
    url_ = url;
    PrepareGet(url);
    request().SetHeader(kRefererHeader, referer);
    cookie_answer_.clear();
    response().document.reset(new CappedStringStream(&cookie_answer_, kMaxCookieAnswer));
}

void DownloadTask::Attach(netbase::DownLoadFileStream* stream) {
    response().document.reset(stream);
    stream_ = stream;
    stream->SignalWritten.connect(this, &DownloadTask::OnWritten);
}

netbase::DownLoadFileStream* DownloadTask::document() {
    if (!stream_ || response().document.get() != static_cast<netbase::StreamInterface*>(stream_)) stream_ = nullptr;
    return stream_;
}

void DownloadTask::Run(const std::string& cookies) {
    state_ = kDownloading;
    if (!cookies.empty()) request().SetHeader(netbase::HH_COOKIE, cookies);
    refused_ = false;
    // Told before the start: a connection that fails at once reports its end
    // from inside Start, and that end must come last.
    SignalStateChange(this, kDownloading);
    Start();
}

void DownloadTask::Stop() {
    state_ = kDownloadStopped;
    Reset();
    SignalStateChange(this, kDownloadStopped);
}

void DownloadTask::Resume(const std::string& referer, const std::string& cookies) {
    state_ = kDownloading;
    PrepareGet(url_);
    const std::string temporary = file_ + kTemporarySuffix;
    // Appending ignores any position, so the file is first cut to the bytes
    // counted: a write that failed half way is never doubled. A file that
    // lost bytes meanwhile is taken as it is.
    struct stat info {};
    if (stat(temporary.c_str(), &info) != 0)
        received_ = 0;
    else if (info.st_size < received_)
        received_ = info.st_size;
    else if (info.st_size > received_ && truncate(temporary.c_str(), static_cast<off_t>(received_)) != 0)
        received_ = 0;
    request().SetHeader(netbase::HH_RANGE, "bytes=" + std::to_string(received_) + "-");
    request().SetHeader(kRefererHeader, referer);
    auto stream = std::make_unique<netbase::DownLoadFileStream>();
    if (!stream->Open(temporary, "a+b") || (received_ == 0 && !stream->Truncate(0))) {
        Finish(kDownloadFailed);
        return;
    }
    stream->SetPosition(static_cast<uint64_t>(received_));
    Attach(stream.release());
    resuming_ = true;
    moved_ = false;
    Run(cookies);
}

void DownloadTask::Cancel() {
    state_ = kDownloadCancelled;
    Reset();
    if (!file_.empty()) unlink((file_ + kTemporarySuffix).c_str());
    SignalStateChange(this, kDownloadCancelled);
}

void DownloadTask::OnWritten(int64_t bytes) {
    received_ += bytes;
    if (received_ > 0 && length_ >= received_) {
        const float percent = static_cast<float>(static_cast<double>(received_) * 100.0 / static_cast<double>(length_));
        if (percent - last_percent_ >= 0.5f || percent > 99.9f) {
            last_percent_ = percent;
            SignalProgress(this, percent);
        }
    }
    if (state_ != kDownloadDone && !moved_ && length_ > 0 && received_ == length_ && !file_.empty()) MoveIntoPlace();
}

netbase::HttpError DownloadTask::OnHeaderComplete(bool chunked, uint32_t* data_size) {
    const netbase::HttpError error = HttpClient::OnHeaderComplete(chunked, data_size);
    // A refused answer ends the exchange before any of its body is read.
    return error == netbase::HE_NONE && refused_ ? netbase::HE_PROTOCOL : error;
}

void DownloadTask::OnHeaders(const netbase::HttpClient*, bool chunked, uint32_t size) {
    const uint32_t status = response().scode;
    // Interim answers and redirects on the way bring no body of ours.
    if (netbase::HttpStatusIsInformational(status) || (netbase::HttpStatusIsRedirect(status) && !fail_redirect()))
        return;
    if (cookie_task_) {
        SignalHeaders(this);
        return;
    }
    refused_ = !AcceptAnswer();
    if (refused_) {
        response().document.reset();
        stream_ = nullptr;
    } else if (chunked || size == netbase::kHttpSizeUnknown) {
        // Nothing says where such a body ends: it must not fill the disk.
        if (netbase::DownLoadFileStream* stream = document()) stream->set_limit(unknown_length_cap_);
    }
}

bool DownloadTask::AcceptAnswer() {
    const uint32_t status = response().scode;
    std::string value;
    if (status == 200) {
        if (resuming_ && received_ > 0) {
            // The range was ignored: the whole file comes again.
            netbase::DownLoadFileStream* stream = document();
            if (!stream || !stream->Truncate(0)) return false;
            received_ = 0;
            last_percent_ = 0;
            length_ = 0;
        }
        if (length_ == 0 && response().HasHeader(netbase::HH_CONTENT_LENGTH, &value)) {
            length_ = LeadingNumber(value);
            if (length_ > 0) SignalLength(this, length_);
        }
        return true;
    }
    if (status != 206 || !resuming_) return false;
    int64_t first = 0, total = 0;
    if (!response().HasHeader(netbase::HH_CONTENT_RANGE, &value) || !ParseContentRange(value, &first, &total))
        return false;
    // The rest must follow the bytes we have, of the same file.
    if (first != received_ || (length_ > 0 && total > 0 && total != length_)) return false;
    if (length_ == 0) {
        if (total > 0)
            length_ = total;
        else if (response().HasHeader(netbase::HH_CONTENT_LENGTH, &value) && LeadingNumber(value) > 0)
            length_ = received_ + LeadingNumber(value);
        if (length_ > 0) SignalLength(this, length_);
    }
    return true;
}

void DownloadTask::OnExchangeComplete(netbase::HttpClient*, int error) {
    bool drop_file = false;
    if (netbase::DownLoadFileStream* stream = document()) {
        drop_file = stream->out_of_space() || stream->over_limit();
        stream->Close();
    }
    if (error != netbase::HE_NONE && drop_file) {
        // What it wrote keeps the disk full, or is more than any song: gone,
        // a resume starts afresh.
        unlink((file_ + kTemporarySuffix).c_str());
        received_ = 0;
        last_percent_ = 0;
    }
    if (error == netbase::HE_OPERATION_CANCELLED) {
        // A reset: by Stop (the task waits for a resume) or by Cancel; or the
        // deletion of a task that is done already.
        if (state_ == kDownloadDone) return;
        Finish(state_ == kDownloadStopped ? kDownloadStopped : kDownloadCancelled);
        return;
    }
    if (error != netbase::HE_NONE) {
        Finish(kDownloadFailed);
        return;
    }
    if (cookie_task_) {
        Finish(kDownloadDone);
        return;
    }
    if (moved_) return;  // the last write ended it already
    // Without a length, a 200 (or 206) answer is whole when its exchange ends well.
    const uint32_t status = response().scode;
    const bool whole = length_ > 0 ? received_ == length_ : (status == 200 || (status == 206 && resuming_));
    if (whole && !refused_ && !file_.empty())
        MoveIntoPlace();
    else
        Finish(kDownloadFailed);
}

void DownloadTask::OnConnectionClosed(netbase::HttpClient*, int) {
    const int state = state_;
    if (state == kDownloadCancelled || state == kDownloadStopped || state == kDownloadDone)
        SignalFinalState(this, state);
    else
        Finish(kDownloadFailed);
}

void DownloadTask::MoveIntoPlace() {
    moved_ = true;
    if (netbase::DownLoadFileStream* stream = document()) stream->Close();
    Finish(MoveNoReplace(file_ + kTemporarySuffix, file_) ? kDownloadDone : kDownloadFailed);
}

void DownloadTask::Finish(int state) {
    if (state != kDownloadStopped) state_ = state;
    SignalFinalState(this, state);
}

}  // namespace orvo
