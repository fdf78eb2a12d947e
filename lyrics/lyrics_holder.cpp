#include "lyrics/lyrics_holder.h"

#include <sys/stat.h>

#include <memory>

#include "base/string_conversions.h"
#include "core/config.h"
#include "online/capped_stream.h"
#include "online/http_session.h"
#include "online/service_addresses.h"
#include "platform/window/message_queue.h"

namespace lyrics {

namespace {

constexpr char kAgent[] = "orvo";

// A search of the lyrics service; the answer's bytes stay with the task.
class SearchTask : public orvo::HttpTask {
public:
    explicit SearchTask(const std::string& url) : HttpTask(kAgent) {
        client().PrepareGet(url);
        auto document = std::make_unique<orvo::CappedStringStream>(&body, kMaxLyricsTransfer);
        stream = document.get();
        client().response().document.reset(document.release());
    }
    std::string body;
    orvo::CappedStringStream* stream;
};

// A lyrics file on its way; the wide path the window is told stays with the
// task until the task is released, after the window had it.
class DownloadTask : public orvo::HttpDownloadFile {
public:
    explicit DownloadTask(const std::wstring& local_path)
        : HttpDownloadFile(kAgent, kMaxLyricsTransfer), wide_path(local_path) {}
    std::wstring wide_path;
};

// Paths and URLs: a file name's bytes survive whether or not they are UTF-8.
std::string Utf8(const std::wstring& wide) { return netbase::WideToUtf8(wide); }

std::wstring Wide(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::wstring SaveFolderSetting() {
    orvo::ComPtr<orvo::IConfig> config;
    if (orvo::GetConfig(config.put()) != orvo::S_OK || !config) return {};
    const wchar_t* value = config->GetString(L"main.save-dir");
    return value ? value : L"";
}

std::string SearchUrl(const std::string& query) {
    std::string server = orvo::online::ServiceAddress(orvo::online::kLyricsSearch);
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server + "/musicservice.aspx" + query;
}

}  // namespace

lyrics_holder::lyrics_holder(orvo::HttpSession* session)
    : session_(session ? session : orvo::GetHttpSession()) {}

lyrics_holder::~lyrics_holder() {
    // Until the tasks are aborted the session's thread may be filling the
    // candidates or handing a result over.
    cancel();
}

bool lyrics_holder::load_lrc(const std::string& path) { return load_lrc_lines(path, &lines_); }

bool lyrics_holder::load_lrc(const char* path) { return path && load_lrc(std::string(path)); }

bool lyrics_holder::load_file(const std::wstring& path) {
    const std::string bytes = Utf8(path);
    if (bytes.empty() || !Exists(bytes)) return false;
    return load_lrc(bytes);
}

std::wstring lyrics_holder::lyrics_path(const std::wstring& file_name) {
    const std::wstring name = SafeFileName(file_name);
    const std::wstring save_dir = SaveFolderSetting();
    if (name.empty() || save_dir.empty()) return {};
    std::string folder = Utf8(save_dir);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/lyrics";
    if (!IsFolder(folder)) {
        mkdir(folder.c_str(), 0777);
        if (!IsFolder(folder)) return {};
    }
    return Wide(folder + "/" + Utf8(name));
}

std::wstring lyrics_holder::lyrics_file_path(const std::wstring& title, const std::wstring& artist) {
    return lyrics_path(LyricsFileName(title, artist));
}

bool lyrics_holder::load_local(const std::wstring& title, const std::wstring& artist) {
    lines_.clear();
    const std::wstring path = lyrics_file_path(title, artist);
    return !path.empty() && load_file(path);
}

bool lyrics_holder::search(const std::wstring& title, const std::wstring& artist, platform::HWND window) {
    if (title.empty() && artist.empty()) return false;
    cancel();
    lines_.clear();
    window_ = window;
    auto* task = new SearchTask(SearchUrl(LyricsSearchQuery(title, artist)));
    task->SignalDone.connect(this, &lyrics_holder::on_search_done);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        search_task_ = task;
    }
    session_->Start(task);
    return true;
}

bool lyrics_holder::download(const std::wstring& url, const std::wstring& local_path, platform::HWND window,
                             Existing existing) {
    cancel_download();
    window_ = window;
    download_path_ = local_path;
    auto task = std::make_unique<DownloadTask>(local_path);
    if (local_path.empty() || !task->Open(Utf8(url), Utf8(local_path))) return true;
    if (existing == Existing::kKeep) task->keep_existing();
    task->SignalDone.connect(this, &lyrics_holder::on_download_done);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        download_task_ = task.get();
    }
    session_->Start(task.release());
    return true;
}

void lyrics_holder::cancel() {
    cancel_download();
    Release(&search_task_);
}

void lyrics_holder::cancel_download() { Release(&download_task_); }

// Whoever takes a task out of its slot releases it: here the owner's thread,
// in the done slots the session's thread, never both.
void lyrics_holder::Release(orvo::HttpTask** slot) {
    orvo::HttpTask* task = nullptr;
    bool handing_over_another = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(task, *slot);
        handing_over_another = answering_ && answering_ != task;
    }
    if (!task) return;
    // While another task's result is being handed over, the session's thread
    // waits in that hand-over (perhaps for this very thread) and runs no done
    // slot of this task: release it without waiting.
    if (handing_over_another) {
        session_->Discard(task);
        return;
    }
    // Abort waits for the session's thread, so no done slot is running for
    // the task afterwards.
    session_->Abort(task);
    session_->Remove(task);
}

bool lyrics_holder::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return search_task_ || download_task_;
}

bool lyrics_holder::answer_is_current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return answering_ && (answering_ == search_task_ || answering_ == download_task_);
}

size_t lyrics_holder::line_at(double seconds) const { return lyric_line_at(lines_, seconds); }

void lyrics_holder::on_search_done(orvo::HttpTask* done) {
    auto* task = static_cast<SearchTask*>(done);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cancelled meanwhile: the canceller releases it.
        if (task != search_task_) return;
        answering_ = task;
    }
    candidates_.clear();
    const uint32_t status = task->client().response().scode;
    search_failed_ = task->error() != 0 || status < 200 || status > 299 || task->stream->overflowed();
    if (!task->stream->overflowed()) candidates_ = ParseLyricsCandidates(task->body);
    platform::DWORD_PTR result = 0;
    platform::SendMessageTimeout(window_, WM_LYRICS_CANDIDATES, reinterpret_cast<platform::WPARAM>(&candidates_),
                                 static_cast<platform::LPARAM>(candidates_.size()), platform::SMTO_BLOCK,
                                 kLyricsSendTimeoutMs, &result);
    orvo::HttpSession* session = session_;
    bool release = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answering_ = nullptr;
        if (search_task_ == task) {
            search_task_ = nullptr;
            release = true;
        }
    }
    if (release) session->Remove(task);
}

void lyrics_holder::on_download_done(orvo::HttpTask* done) {
    auto* task = static_cast<DownloadTask*>(done);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (task != download_task_) return;
        answering_ = task;
    }
    // Only a complete file is news: a failed download left no file behind.
    if (task->stored()) {
        platform::DWORD_PTR result = 0;
        platform::SendMessageTimeout(window_, WM_LYRICS_DOWNLOADED, 0,
                                     reinterpret_cast<platform::LPARAM>(task->wide_path.c_str()),
                                     platform::SMTO_BLOCK, kLyricsSendTimeoutMs, &result);
    }
    orvo::HttpSession* session = session_;
    bool release = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answering_ = nullptr;
        if (download_task_ == task) {
            download_task_ = nullptr;
            release = true;
        }
    }
    if (release) session->Remove(task);
}

}  // namespace lyrics
