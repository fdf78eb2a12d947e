#include "lyrics/lrc_uploader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "base/byte_stream.h"
#include "base/string_conversions.h"
#include "core/media.h"
#include "core/media_library.h"
#include "core/media_list.h"
#include "lyrics/lyric_line.h"
#include "online/http_session.h"
#include "online/service_addresses.h"
#include "platform/file_contents.h"
#include "platform/window/message_queue.h"

namespace lyrics {

namespace {

constexpr char kAgent[] = "orvo";
constexpr char kServicePath[] = "/LrcService.do";

std::string ServiceUrl() {
    std::string server = orvo::online::ServiceAddress(orvo::online::kLyricsUpload);
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + kServicePath;
}

bool SizeInRange(long size) { return size > 0 && size <= kMaxUploadSize; }

// Whether the current item of the current list already has lyrics: a second
// file for a song that has one would only wait in the review queue for nothing.
bool CurrentItemHasLyrics() {
    orvo::ComPtr<orvo::IMediaLibrary> library;
    if (orvo::GetMediaLibrary(library.put()) != orvo::S_OK || !library) return false;
    orvo::ComPtr<orvo::IMediaList> list;
    if (library->GetCurrentList(list.put()) != orvo::S_OK || !list) return false;
    orvo::ComPtr<orvo::IMedia> item;
    if (list->GetItem(list->GetCurrentIndex(), item.put()) != orvo::S_OK || !item) return false;
    const wchar_t* lrc = item->GetLrcFile();
    return lrc && *lrc;
}

// The whole file, when it opens and its size is known; `size` is -1 otherwise.
// A file over the upload limit is not read.
bool ReadUploadFile(const std::string& path, long* size, std::vector<char>* bytes) {
    *size = -1;
    // A named pipe or device would block the reader: only regular files open.
    const int fd = platform::OpenRegularFile(path);
    if (fd < 0) return false;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return false;
    }
    struct stat info;
    bool ok = fstat(fileno(file), &info) == 0;
    if (ok) {
        *size = static_cast<long>(info.st_size);
        if (SizeInRange(*size)) {
            bytes->resize(static_cast<size_t>(*size));
            ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
        }
    }
    std::fclose(file);
    return ok;
}

}  // namespace

lrc_uploader::lrc_uploader(orvo::HttpSession* session)
    : session_(session ? session : orvo::GetHttpSession()) {}

// A response slot may still be running on the session's thread: disconnecting
// waits for it, and only then is the task in flight taken out and released.
lrc_uploader::~lrc_uploader() {
    disconnect_all();
    ReleaseTask();
}

std::string lrc_uploader::sid() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sid_;
}

bool lrc_uploader::check_file(const std::wstring& path) {
    status(checking);
    const std::string bytes = netbase::WideToUtf8(path);
    struct stat info;
    // A missing file or a folder holds no lyrics; the size test comes before
    // any parsing for everything else.
    if (bytes.empty() || stat(bytes.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        status(file_invalid);
        return false;
    }
    if (!SizeInRange(static_cast<long>(info.st_size))) {
        status(size_out_of_range);
        return false;
    }
    std::deque<LyricLine> lines;
    const bool valid = load_lrc_lines(bytes, &lines) && !lines.empty();
    status(valid ? file_valid : file_invalid);
    return valid;
}

void lrc_uploader::login(platform::HWND window, const std::wstring&, const std::wstring&) {
    if (CurrentItemHasLyrics()) {
        status(already_exists);
        return;
    }
    status(logging_in);
    auto task = std::make_unique<orvo::HttpTask>(kAgent);
    task->client().PrepareGet(ServiceUrl());
    netbase::HttpRequestData& request = task->client().request();
    request.ChangeHeader("user", kUploadAccount, netbase::HC_AUTO);
    request.ChangeHeader("pwd", kUploadAccount, netbase::HC_AUTO);
    request.ChangeHeader("act", "login", netbase::HC_AUTO);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
    }
    Start(task.release(), Request::login);
}

void lrc_uploader::upload(const std::wstring& path) {
    status(uploading);
    long size = -1;
    std::vector<char> bytes;
    if (!ReadUploadFile(netbase::WideToUtf8(path), &size, &bytes)) {
        status(upload_failed);
        return;
    }
    // The file may have changed since it was checked.
    if (!SizeInRange(size)) {
        status(size_out_of_range);
        return;
    }
    auto task = std::make_unique<orvo::HttpTask>(kAgent);
    // The body is given once: the request owns it from here on.
    task->client().PreparePost(ServiceUrl(), "text", new netbase::MemoryStream(bytes.data(), bytes.size()));
    netbase::HttpRequestData& request = task->client().request();
    request.ChangeHeader("act", "upld", netbase::HC_AUTO);
    request.ChangeHeader("sid", sid(), netbase::HC_AUTO);
    Start(task.release(), Request::upload);
}

void lrc_uploader::Start(orvo::HttpTask* task, Request kind) {
    ReleaseTask();
    task->SignalDone.connect(this, &lrc_uploader::on_response);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = task;
        kind_ = kind;
    }
    session_->Start(task);
}

// The request in flight is replaced or the uploader goes: whoever takes the
// task out of task_ hands it back, here or in on_response, never both.
void lrc_uploader::ReleaseTask() {
    orvo::HttpTask* task = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(task, task_);
        kind_ = Request::none;
    }
    if (!task) return;
    session_->Abort(task);
    session_->Remove(task);
}

void lrc_uploader::on_response(orvo::HttpTask* task) {
    Request kind;
    platform::HWND window;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (task != task_) return;  // replaced meanwhile: the replacer releases it
        kind = kind_;
        window = window_;
        task_ = nullptr;
        kind_ = Request::none;
    }
    const netbase::HttpResponseData& response = task->client().response();
    // An exchange that broke off is no answer, whatever headers came before.
    const bool complete = task->error() == 0;
    std::string value;
    // Each answer is read as what it answers: a "sid" echoed in an upload
    // answer must not pass for a login, or the dialog would upload again.
    if (complete && kind == Request::login && response.HasHeader("sid", &value)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sid_ = value;
        }
        session_->Remove(task);
        if (value == "error") {
            status(login_failed);
        } else {
            status(logged_in);
            if (window) platform::PostMessage(window, WM_LRC_LOGGED_IN, 0, 0);
        }
        return;
    }
    if (complete && kind == Request::upload && response.HasHeader("rst", &value)) {
        session_->Remove(task);
        status(value == "success" ? uploaded : upload_failed);
        return;
    }
    session_->Remove(task);
    status(bad_answer);
}

lrc_uploader* GetLrcUploader() {
    static lrc_uploader* const uploader = new lrc_uploader();
    return uploader;
}

}  // namespace lyrics
