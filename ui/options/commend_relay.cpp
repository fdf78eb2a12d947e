/*
 * Turns the list manager's signals into queued events that the page's window collects on its own
 * thread. Each slot builds an event holding copies and hands it to Deliver, which stores it under
 * the mutex and posts a message; the window answers by calling Take. The free functions turn an
 * index into rows, an event into its status text and a box's state change into a request.
 */
#include "ui/options/commend_relay.h"

#include "platform/window/list_view.h"
#include "platform/window/message_queue.h"

namespace orvo::ui {

std::vector<CommendRow> CommendRowsOf(const web::AllLists& index) {
    std::vector<CommendRow> rows;
    rows.reserve(index.lists.size());
    for (const web::ListItem& item : index.lists) {
        // The size is read before the row is added, so the first row is numbered 1.
        rows.push_back({std::to_wstring(rows.size() + 1), item.title, item.count, item.subscribed});
    }
    return rows;
}

const wchar_t* CommendStatusText(const CommendEvent& event) {
    switch (event.kind) {
    case CommendEvent::Kind::kIndex: return kStatusFetched;
    case CommendEvent::Kind::kIndexFailed: return kIndexFailedText;
    case CommendEvent::Kind::kRequested: return kStatusFetching;
    case CommendEvent::Kind::kDone: return event.ok ? kStatusFetched : kStatusFailed;
    case CommendEvent::Kind::kUnsubscribed: return kStatusNotFetched;
    }
    return L"";
}

CommendRelay::CommendRelay(platform::HWND window, platform::UINT message) : window_(window), message_(message) {}

CommendRelay::~CommendRelay() { disconnect_all(); }

void CommendRelay::Connect(online::list_mnger* manager) {
    if (!manager) return;
    manager->SignalAllLists.connect(this, &CommendRelay::OnAllLists);
    manager->SignalListRequested.connect(this, &CommendRelay::OnRequested);
    manager->SignalListDone.connect(this, &CommendRelay::OnDone);
    manager->SignalUnsubscribeIndex.connect(this, &CommendRelay::OnUnsubscribed);
}

// One call empties the queue. If two events arrive before the window handles its first message,
// that call returns both and the second message finds an empty vector, which callers must accept.
std::vector<CommendEvent> CommendRelay::Take() {
    std::lock_guard lock(mutex_);
    std::vector<CommendEvent> taken(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    return taken;
}

void CommendRelay::OnAllLists(const web::AllLists* index, const std::string&) {
    // A failed index leaves the rows shown; the page says why there are none.
    CommendEvent event;
    event.kind = index ? CommendEvent::Kind::kIndex : CommendEvent::Kind::kIndexFailed;
    // The rows are copied while the slot runs, so the event keeps no pointer into the index.
    if (index) event.rows = CommendRowsOf(*index);
    Deliver(std::move(event));
}

void CommendRelay::OnRequested(int index) {
    CommendEvent event;
    event.kind = CommendEvent::Kind::kRequested;
    event.index = index;
    Deliver(std::move(event));
}

void CommendRelay::OnDone(int index, bool ok) {
    CommendEvent event;
    event.kind = CommendEvent::Kind::kDone;
    event.index = index;
    event.ok = ok;
    Deliver(std::move(event));
}

void CommendRelay::OnUnsubscribed(int index) {
    CommendEvent event;
    event.kind = CommendEvent::Kind::kUnsubscribed;
    event.index = index;
    Deliver(std::move(event));
}

// The event is stored before the post, so the window can't be woken ahead of it, and the lock is
// released before posting.
void CommendRelay::Deliver(CommendEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    platform::PostMessage(window_, message_, 0, 0);
}

CommendChange BoxChange(platform::UINT old_state, platform::UINT new_state, bool suppressed) {
    // The state image number sits in bits 12 to 15: 0x1000 gives 1, unchecked, and 0x2000 gives 2,
    // checked. A new row going from 0 to 0x1000 therefore counts as no change.
    const auto checked = [](platform::UINT state) { return ((state & platform::LVIS_STATEIMAGEMASK) >> 12) >= 2; };
    const bool was = checked(old_state);
    const bool is = checked(new_state);
    if (!was && is) return suppressed ? CommendChange::kNone : CommendChange::kRequest;
    // suppressed has no say here: a box unticked by the page itself still asks to unsubscribe.
    if (was && !is) return CommendChange::kUnsubscribe;
    return CommendChange::kNone;
}

}  // namespace orvo::ui
