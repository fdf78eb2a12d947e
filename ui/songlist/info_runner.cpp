/*
 * Keeps row numbers in a deque and, on each call of Run, takes one off the front and has the media
 * library refresh that item of the bound list. The constructor gives the object to the host, which
 * fills in the slot the destructor needs to take it out again. In between, Add, Remove and Trim
 * keep the queued numbers in step with the list.
 */
#include "ui/songlist/info_runner.h"

#include <algorithm>

#include "core/media_library.h"

namespace orvo::ui {

InfoRunner::InfoRunner() {
    IAsyncHost* host = nullptr;
    if (GetAsyncHost(&host) == S_OK && host) host->Add(this, &slot_);
}

InfoRunner::~InfoRunner() {
    IAsyncHost* host = nullptr;
    if (slot_ != -1 && GetAsyncHost(&host) == S_OK && host) host->Remove(slot_);
}

void InfoRunner::Add(int row, bool at_front) {
    if (std::find(queue_.begin(), queue_.end(), row) != queue_.end()) return;
    if (at_front)
        queue_.push_front(row);
    else
        queue_.push_back(row);
}

// With 2, 5 and 7 queued, Remove(5) leaves 2 and 6; Remove(4), which is not queued, leaves 2, 4
// and 6.
void InfoRunner::Remove(int row) {
    const auto found = std::find(queue_.begin(), queue_.end(), row);
    if (found != queue_.end()) queue_.erase(found);
    // The rows after the removed one now name the items one place up; left
    // alone they would read the wrong items and the last one none at all.
    for (int& queued : queue_)
        if (queued > row) --queued;
}

void InfoRunner::Trim(int count) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [count](int row) { return row >= count; }),
                 queue_.end());
}

HRESULT InfoRunner::Run(int) {
    if (queue_.empty() || !list_) return S_OK;
    const int row = queue_.front();
    queue_.pop_front();
    ComPtr<IMediaLibrary> library;
    if (GetMediaLibrary(library.put()) != S_OK || !library) return S_OK;
    // Only E_PENDING queues the row again; after any other result, failures included, it stays
    // out.
    if (library->RefreshItem(list_.get(), row, nullptr) == E_PENDING) queue_.push_back(row);
    return S_OK;
}

HRESULT InfoRunner::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IAsyncRunner || iid == IID_IUnknown) {
        *out = static_cast<IAsyncRunner*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

}  // namespace orvo::ui
