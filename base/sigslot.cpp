#include "base/sigslot.h"

#include <thread>

namespace sigslot {

has_slots::has_slots(const has_slots& other) : multi_threaded_local() {
    std::set<_signal_base*> senders;
    {
        scoped_signal_lock<multi_threaded_local> guard(const_cast<has_slots*>(&other));
        senders = other.senders_;
    }
    for (_signal_base* s : senders) {
        s->duplicate_receiver(&other, this);
        signal_connect(s);
    }
}

has_slots::~has_slots() { disconnect_all(); }

void has_slots::signal_connect(_signal_base* sender) {
    scoped_signal_lock<multi_threaded_local> guard(this);
    senders_.insert(sender);
}

void has_slots::signal_disconnect(_signal_base* sender) {
    scoped_signal_lock<multi_threaded_local> guard(this);
    senders_.erase(sender);
}

void has_slots::disconnect_all() {
    // Signals take their own lock before a receiver's; here the receiver's lock
    // is held first, so a signal's lock is only tried. While this lock is held
    // every signal in the set is alive (a dying signal must first take this
    // lock to leave the set), so backing off and retrying is safe. A failed try
    // means another thread is emitting or changing that signal: wait for it.
    int misses = 0;
    for (;;) {
        multi_threaded_local::lock();
        if (senders_.empty()) {
            multi_threaded_local::unlock();
            return;
        }
        _signal_base* sender = *senders_.begin();
        if (sender->try_lock()) {
            sender->disconnect_receiver(this);
            senders_.erase(sender);
            sender->unlock();
            multi_threaded_local::unlock();
            misses = 0;
            continue;
        }
        multi_threaded_local::unlock();
        if (++misses < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace sigslot
