#include "lyrics/lyrics_lookup.h"

#include "core/config.h"
#include "core/media_library.h"
#include "online/service_addresses.h"

namespace lyrics {

namespace {

bool Setting(const wchar_t* key) {
    orvo::ComPtr<orvo::IConfig> config;
    return orvo::GetConfig(config.put()) == orvo::S_OK && config && config->GetBool(key);
}

}  // namespace

std::unique_ptr<ILyricsMatchDialog> KeepFirstCandidate(LyricsLookup*, const std::deque<LyricsCandidate>&) {
    return nullptr;
}

LyricsLookup::LyricsLookup(MatchDialogOpener opener, orvo::HttpSession* session)
    : opener_(opener ? std::move(opener) : MatchDialogOpener(KeepFirstCandidate)), holder_(session) {}

LyricsLookup::~LyricsLookup() {
    CloseMatchDialog();
    holder_.cancel();
}

LyricsLookup::Found LyricsLookup::FindLyrics(orvo::IMedia* item) {
    CloseMatchDialog();
    if (!item) {
        SetStatus(L"");
        return Found::kNothing;
    }
    // The same track again is looked up anew only when its tags have been
    // read since: a window made while the track was still opening saw no
    // title or artist, and the open that follows must not be skipped.
    if (item_ && item_->IsSameAs(item) && (item_was_ready_ || !item->IsReady())) return Found::kSameItem;
    item_ = orvo::ComPtr<orvo::IMedia>(item);
    item_was_ready_ = item->IsReady();
    // The previous track's requests and lines are not this track's.
    holder_.cancel();
    holder_.clear();
    shown_path_.clear();
    const std::wstring lrc_file = item->GetLrcFile();
    if (!lrc_file.empty() && holder_.load_file(lrc_file)) {
        Show(lrc_file);
        return Found::kShown;
    }
    const std::wstring title = item->GetTitle();
    const std::wstring artist = item->GetArtist();
    if (!title.empty() || !artist.empty()) {
        if (holder_.load_local(title, artist)) {
            Show(holder_.lyrics_file_path(title, artist));
            return Found::kShown;
        }
    }
    // A track with neither title nor artist cannot be searched for: once its
    // tags are read, there are no lyrics to be found for it.
    const std::wstring nothing_to_search = item->IsReady() ? kLyricsNotFound : L"";
    if (!orvo::online::ServiceSetUp(orvo::online::kLyricsSearch)) {
        SetStatus(title.empty() && artist.empty() ? nothing_to_search : kLyricsServiceNotSetUp);
        return title.empty() && artist.empty() ? Found::kNothing : Found::kNotSetUp;
    }
    if (!holder_.search(title, artist, window_)) {
        SetStatus(nothing_to_search);
        return Found::kNothing;
    }
    SetStatus(kLyricsSearching);
    return Found::kSearching;
}

std::wstring LyricsLookup::OnCandidates(platform::WPARAM wparam, platform::LPARAM) {
    auto* queue = reinterpret_cast<std::deque<LyricsCandidate>*>(wparam);
    CloseMatchDialog();
    if (!queue) return {};
    // An answer to a lookup that was replaced meanwhile is dropped.
    if (!holder_.answer_is_current()) {
        queue->clear();
        return {};
    }
    if (item_) {
        const std::wstring title = item_->GetTitle();
        const std::wstring artist = item_->GetArtist();
        for (const LyricsCandidate& candidate : *queue) {
            if (candidate.title == title && candidate.artist == artist) {
                const LyricsCandidate exact = candidate;
                queue->assign(1, exact);
                break;
            }
        }
    }
    if (queue->empty()) SetStatus(holder_.search_failed() ? kLyricsSearchFailed : kLyricsNotFound);
    if (queue->size() > 1 && !Setting(L"lyrics.auto-match")) dialog_ = opener_(this, *queue);
    std::wstring path;
    if (!queue->empty()) {
        const LyricsCandidate& first = queue->front();
        path = holder_.lyrics_file_path(first.title, first.artist);
        // A file of that name is the user's (perhaps edited by hand, perhaps
        // another track's): it is shown as it stands, never replaced.
        if (!path.empty() && holder_.load_file(path))
            TakeFile(path);
        else
            holder_.download(first.url, path, window_, lyrics_holder::Existing::kKeep);
    }
    queue->clear();
    return path;
}

bool LyricsLookup::OnDownloaded(platform::LPARAM lparam) {
    const auto* text = reinterpret_cast<const wchar_t*>(lparam);
    if (!text || !holder_.answer_is_current()) return false;
    const std::wstring path = text;
    if (!holder_.load_file(path)) return false;
    TakeFile(path);
    return true;
}

void LyricsLookup::TakeFile(const std::wstring& path) {
    Show(path);
    if (item_ && Setting(L"lyrics.auto-assign")) {
        item_->SetProperty(L"lrcfile", path.c_str());
        orvo::ComPtr<orvo::IMediaLibrary> library;
        if (orvo::GetMediaLibrary(library.put()) == orvo::S_OK && library)
            library->TouchCurrentItem(item_.get(), 0);
    }
}

std::wstring LyricsLookup::DownloadChoice(const LyricsCandidate& candidate, const std::wstring& file_name) {
    if (SafeFileName(file_name).empty()) return {};
    const std::wstring path = holder_.lyrics_path(file_name + L".lrc");
    if (path.empty()) return {};
    holder_.download(candidate.url, path, window_);
    return path;
}

void LyricsLookup::CloseMatchDialog() { dialog_.reset(); }

void LyricsLookup::Show(const std::wstring& path) {
    shown_path_ = path;
    SetStatus(L"");
    if (show_) show_();
}

void LyricsLookup::SetStatus(const std::wstring& status) {
    if (status == status_) return;
    status_ = status;
    if (status_changed_) status_changed_(status_);
}

}  // namespace lyrics
