/*
 * Passes index and single-list requests to a WebBot and turns its answers into signals about a
 * kept copy of the index. on_all_lists replaces that copy; request_list, unsubscribe and
 * on_list_status look lists up in it by position or link. mutex_ guards the copy and is released
 * before a signal goes out, so a slot may call back into the manager. The process's one manager is
 * made on demand under a mutex of its own.
 */
#include "online/list_mnger.h"

#include "base/string_conversions.h"
#include "core/media_library.h"
#include "online/web_lists.h"

namespace orvo::online {
namespace {

std::mutex g_manager_mutex;
list_mnger* g_manager = nullptr;

std::wstring Wide(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }

// "http://host:81/a?b" without its scheme and port: "host/a?b".
std::wstring WithoutSchemeAndPort(const std::wstring& link) {
    std::wstring rest = link;
    if (const size_t scheme = rest.find(L"://"); scheme != std::wstring::npos) rest.erase(0, scheme + 3);
    const size_t authority_end = rest.find_first_of(L"/?#");
    // Searching back from the end of the authority ignores colons in the path or query: in
    // "host:81/a:b" that end is 7, the colon found is at 4, and erasing 3 characters leaves
    // "host/a:b".
    const size_t colon = rest.rfind(L':', authority_end == std::wstring::npos ? rest.size() : authority_end);
    if (colon != std::wstring::npos && (authority_end == std::wstring::npos || colon < authority_end)) {
        rest.erase(colon, (authority_end == std::wstring::npos ? rest.size() : authority_end) - colon);
    }
    return rest;
}

}  // namespace

list_mnger::list_mnger() : bot_(std::make_unique<web::WebBot>()) {
    bot_->SignalAllLists.connect(this, &list_mnger::on_all_lists);
    bot_->SignalListStatus.connect(this, &list_mnger::on_list_status);
}

list_mnger::~list_mnger() {
    // The bot's thread may be in one of our slots: wait for it, then stop it.
    disconnect_all();
    bot_.reset();
}

// The bot answers false once a request is on its way; the manager's callers
// are told true.
bool list_mnger::request_all_lists(const std::string& url) {
    bot_->RequestAllLists(url);
    return true;
}

bool list_mnger::request_list(int index) {
    std::string link;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || static_cast<size_t>(index) >= index_.lists.size()) return false;
        link = netbase::WideToUtf8(index_.lists[static_cast<size_t>(index)].link);
    }
    SignalListRequested(index);
    bot_->RequestList(link);
    return true;
}

void list_mnger::unsubscribe(int index) {
    std::wstring title;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (index < 0 || static_cast<size_t>(index) >= index_.lists.size()) return;
        title = index_.lists[static_cast<size_t>(index)].title;
    }
    SignalUnsubscribeTitle(title);
    SignalUnsubscribeIndex(index);
}

web::AllLists list_mnger::index() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index_;
}

void list_mnger::on_all_lists(const web::AllLists* index, const std::string& error) {
    // A failed request leaves the kept index and its positions as they were.
    if (!index) {
        SignalAllLists(nullptr, error);
        return;
    }
    // The marks are set on a local copy before the lock is taken, so the media library is never
    // asked under mutex_. Receivers get a pointer to this copy, which ends with the call.
    web::AllLists kept = *index;
    mark_subscribed(&kept);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        index_ = kept;
    }
    SignalAllLists(&kept, error);
}

void list_mnger::on_list_status(const std::string& url, bool ok) {
    const std::wstring wide_url = Wide(url);
    int found = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The list count stands for no match: with 4 kept lists and no fitting link, 4 is
        // reported.
        found = static_cast<int>(index_.lists.size());
        for (size_t i = 0; i < index_.lists.size(); ++i) {
            if (LinkMatchesRequest(index_.lists[i].link, wide_url)) {
                found = static_cast<int>(i);
                break;
            }
        }
    }
    SignalListDone(found, ok);
}

void mark_subscribed(web::AllLists* index) {
    ComPtr<IMediaLibrary> library;
    if (FAILED(GetMediaLibrary(library.put())) || library->GetCount() == 0) return;
    for (web::ListItem& item : index->lists) {
        const unsigned count = library->GetCount();
        for (unsigned i = 0; i < count; ++i) {
            ComPtr<IMediaList> list;
            if (FAILED(library->GetList(static_cast<int>(i), list.put()))) break;
            // This overwrites the mark on each pass, so the loop must stop at the first hit or a
            // later list would clear it.
            item.subscribed = IsWebListOf(list.get(), item.title);
            if (item.subscribed) break;
        }
    }
}

bool LinkMatchesRequest(const std::wstring& link, const std::wstring& url) {
    // An empty text is found in every string and would match whatever list comes first.
    if (url.empty()) return false;
    return link.find(url) != std::wstring::npos || WithoutSchemeAndPort(link).find(url) != std::wstring::npos;
}

list_mnger* GetListManager() {
    std::lock_guard<std::mutex> lock(g_manager_mutex);
    if (!g_manager) g_manager = new list_mnger();
    return g_manager;
}

void ReleaseListManager() {
    list_mnger* manager = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_manager_mutex);
        // Only the pointer changes hands under the lock: the delete waits for the bot's thread,
        // and a slot there calling GetListManager must not block on this mutex.
        std::swap(manager, g_manager);
    }
    delete manager;
}

}  // namespace orvo::online
