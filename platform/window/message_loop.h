// The message loop of a thread and its message filters. On the thread of the
// QCoreApplication the loop is Qt's event loop: window messages are delivered
// from it (also inside nested Qt loops such as modal dialogs) between Qt's own
// events. On any other thread Run() is a plain GetMessage/DispatchMessage loop.
#pragma once

#include <vector>

#include "platform/window/messages.h"

namespace platform {

// Sees every posted message the loop retrieves before it is dispatched;
// returning true consumes it. Filters run last-added first, and only in the
// loop's own level (not in a modal loop nested inside it).
class MessageFilter {
public:
    virtual ~MessageFilter() = default;
    virtual bool PreTranslateMessage(MSG* msg) = 0;
};

class MessageLoop {
public:
    MessageLoop();  // becomes the calling thread's loop until destroyed
    ~MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;

    bool AddMessageFilter(MessageFilter* filter);
    bool RemoveMessageFilter(MessageFilter* filter);

    // Runs until WM_QUIT; returns its exit code.
    int Run();

    // Runs the filters on a retrieved message; true when one consumed it.
    bool PreTranslateMessage(MSG* msg);

    // The calling thread's loop, or nullptr.
    static MessageLoop* Current();

private:
    std::vector<MessageFilter*> filters_;
    MessageLoop* previous_ = nullptr;
};

// Makes the calling thread's queue delivered by Qt's event loop; done by
// itself for the QCoreApplication's thread. Returns false without a
// QCoreApplication or on another thread.
bool AttachQueueToQt();

namespace detail {
// Ends the modal loops nested inside the message loop (open popup menus) when
// a quit reaches the loop from inside one: a quit closes an open menu, so the
// program can end while one is up. Set by the menu layer.
using NestedLoopEnder = void (*)();
void SetNestedLoopEnder(NestedLoopEnder ender);
}  // namespace detail

}  // namespace platform
