// The song list's background tag reader: a queue of rows whose tags and
// durations are read one per tick of the idle-task host, so a long list fills
// in its titles without blocking the UI thread. It registers itself with the
// process-wide host for as long as it lives; the view owns it.
#pragma once

#include <deque>

#include "core/idle_host.h"
#include "core/media_list.h"
#include "platform/com/com_ptr.h"
#include "ui/songlist/row_reader.h"

namespace orvo::ui {

class InfoRunner : public IAsyncRunner, public IRowReader {
public:
    InfoRunner();
    ~InfoRunner() override;
    InfoRunner(const InfoRunner&) = delete;
    InfoRunner& operator=(const InfoRunner&) = delete;

    // Nothing when the row is already queued.
    void Add(int row, bool at_front);
    // Takes the row out; queued rows after it move up with their items.
    void Remove(int row);

    // IAsyncRunner: reads the item of the row at the front. An item that is
    // not ready yet (the player is still opening it) goes to the back, so it
    // never holds up the rest.
    HRESULT Run(int argument) override;
    HRESULT QueryInterface(REFIID iid, void** out) override;
    // The view owns the runner: the counting is for the interface only.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // IRowReader
    void Bind(IMediaList* list) override { list_ = ComPtr<IMediaList>(list); }
    void Enqueue(int row) override { Add(row, false); }
    void Forget(int row) override { Remove(row); }
    void Trim(int count) override;

    const std::deque<int>& queue() const { return queue_; }
    int slot() const { return slot_; }

private:
    std::deque<int> queue_;
    ComPtr<IMediaList> list_;
    int slot_ = -1;  // in the idle-task host, -1 without a host
};

}  // namespace orvo::ui
