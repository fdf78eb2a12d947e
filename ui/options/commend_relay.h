// The recommended-lists page apart from its list control: the list
// manager's signals copied on whatever thread emits them and posted to the
// page's window, and what a change of a row's box asks of the manager.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/sigslot.h"
#include "online/list_mnger.h"
#include "platform/window/messages.h"

namespace orvo::ui {

// The status column's texts.
inline constexpr wchar_t kStatusFetching[] = L"正在获取...";
inline constexpr wchar_t kStatusFetched[] = L"已获取";
inline constexpr wchar_t kStatusFailed[] = L"获取失败";
inline constexpr wchar_t kStatusNotFetched[] = L"未获取";
// What the page says under its list when there is no index to show.
inline constexpr wchar_t kIndexNotSetUpText[] = L"定制列表服务尚未设置。";
inline constexpr wchar_t kIndexFailedText[] = L"获取定制列表失败，请检查网络连接后重试。";

struct CommendRow {
    std::wstring number;  // "%d" of the position + 1
    std::wstring name;
    std::wstring count;
    bool subscribed = false;
};

struct CommendEvent {
    enum class Kind { kIndex, kIndexFailed, kRequested, kDone, kUnsubscribed };
    Kind kind = Kind::kIndex;
    int index = -1;  // the list's row (not kIndex)
    bool ok = false;  // kDone
    std::vector<CommendRow> rows;  // kIndex
};

// The rows an index answer fills the list with.
std::vector<CommendRow> CommendRowsOf(const web::AllLists& index);
// The status text an event gives its row (kIndex: the text of every row;
// kIndexFailed: the page's line under the list).
const wchar_t* CommendStatusText(const CommendEvent& event);

// Takes the list manager's signals on any thread, copies what they carry
// into a box and posts `message` to the window for each; the window's
// thread takes the copies out with Take. Nothing waits for the window, so a
// page that closes while a signal is on its way never holds the emitting
// thread up; a post to a window that is gone is dropped with nothing lost.
class CommendRelay : public sigslot::has_slots {
public:
    CommendRelay(platform::HWND window, platform::UINT message);
    // Disconnects before anything else, so no slot runs on a dying relay.
    ~CommendRelay() override;

    void Connect(online::list_mnger* manager);
    // The events since the last call, oldest first.
    std::vector<CommendEvent> Take();

private:
    void OnAllLists(const web::AllLists* index, const std::string& error);
    void OnRequested(int index);
    void OnDone(int index, bool ok);
    void OnUnsubscribed(int index);
    void Deliver(CommendEvent event);

    platform::HWND window_;
    platform::UINT message_;
    std::mutex mutex_;
    std::deque<CommendEvent> events_;
};

// What a change of a row's box asks of the list manager, from the item
// states the list control reports (a state image of 2 or more is checked):
// a box ticked asks for its list unless the page set it itself
// (suppressed); one unticked gives its list up; a change that leaves the box
// as it was (the selection moved) asks nothing.
enum class CommendChange { kNone, kRequest, kUnsubscribe };
CommendChange BoxChange(platform::UINT old_state, platform::UINT new_state, bool suppressed);

}  // namespace orvo::ui
