// Typed synchronous callbacks: a signal calls member functions of receivers
// (classes deriving from has_slots) on the emitting thread, in connection order.
// Either side going away disconnects itself; every signal and every receiver
// carries its own recursive lock, so the four operations may run on any thread.
//
// Rules for receivers used across threads: a receiver whose slots may run on
// another thread calls disconnect_all() first thing in its own destructor, so
// no slot runs on a half-destroyed object; connections are made and removed on
// the thread that destroys the receiver.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <type_traits>

namespace sigslot {

// One recursive lock; the lock policy of every signal and receiver. Nothing
// here is virtual: another thread may lock a receiver or a signal while its
// owner's destructor runs, and a virtual call would read the vtable pointer
// that the destructor is rewriting.
class multi_threaded_local {
public:
    multi_threaded_local() = default;
    // A copy gets a lock of its own.
    multi_threaded_local(const multi_threaded_local&) {}
    multi_threaded_local& operator=(const multi_threaded_local&) { return *this; }
    ~multi_threaded_local() = default;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a lock policy locked for its scope.
template <class mt_policy>
class scoped_signal_lock {
public:
    explicit scoped_signal_lock(mt_policy* lock) : lock_(lock) { lock_->lock(); }
    ~scoped_signal_lock() { lock_->unlock(); }
    scoped_signal_lock(const scoped_signal_lock&) = delete;
    scoped_signal_lock& operator=(const scoped_signal_lock&) = delete;

private:
    mt_policy* lock_;
};

class has_slots;

namespace detail {

// The part of a signal a receiver calls into: the signal's state, which lives
// on its own (see signal_core), so its vtable pointer is stable while the
// signal itself is being destroyed on another thread.
class core_base {
public:
    virtual ~core_base() = default;
    multi_threaded_local lock;
    // Removes every connection to the receiver without calling it back.
    virtual void disconnect_receiver(has_slots* receiver) = 0;
    // Appends a copy of every connection to `old_receiver`, bound to `new_receiver`.
    virtual void duplicate_receiver(const has_slots* old_receiver, has_slots* new_receiver) = 0;
};

}  // namespace detail

// What a receiver knows of a signal it is connected to. No virtual calls: the
// receiver reaches the signal's core through a pointer set once.
class _signal_base {
public:
    void lock() { core_base_->lock.lock(); }
    void unlock() { core_base_->lock.unlock(); }
    bool try_lock() { return core_base_->lock.try_lock(); }
    void disconnect_receiver(has_slots* receiver) { core_base_->disconnect_receiver(receiver); }
    void duplicate_receiver(const has_slots* old_receiver, has_slots* new_receiver) {
        core_base_->duplicate_receiver(old_receiver, new_receiver);
    }

protected:
    explicit _signal_base(detail::core_base* core) : core_base_(core) {}
    ~_signal_base() = default;
    _signal_base(const _signal_base&) = delete;
    _signal_base& operator=(const _signal_base&) = delete;

private:
    detail::core_base* const core_base_;
};

// The receiver base. Its destructor disconnects it from every signal.
class has_slots : public multi_threaded_local {
public:
    has_slots() = default;
    // A copy is connected to the same signals as the original.
    has_slots(const has_slots& other);
    has_slots& operator=(const has_slots&) = delete;
    virtual ~has_slots();

    void signal_connect(_signal_base* sender);
    void signal_disconnect(_signal_base* sender);
    // Removes this receiver from every signal. Waits for an emission that is
    // running on another thread to finish first.
    void disconnect_all();

private:
    std::set<_signal_base*> senders_;
};

namespace detail {

template <class... Args>
class connection_base {
public:
    virtual ~connection_base() = default;
    virtual has_slots* get_destination() const = 0;
    virtual void emit(Args... args) = 0;
    virtual std::unique_ptr<connection_base> clone() const = 0;
    virtual std::unique_ptr<connection_base> rebind(has_slots* new_destination) const = 0;
    // Set when the connection is removed while an emission walks the list;
    // the entry itself goes when the outermost emission ends.
    bool dead = false;
};

template <class Dest, class... Args>
class connection final : public connection_base<Args...> {
public:
    using member = void (Dest::*)(Args...);
    // The destination is kept as its receiver base and turned back into a Dest
    // only when called: a copied receiver is rebound while it is still being
    // constructed.
    connection(has_slots* destination, member function) : destination_(destination), function_(function) {}

    has_slots* get_destination() const override { return destination_; }
    void emit(Args... args) override { (static_cast<Dest*>(destination_)->*function_)(args...); }
    std::unique_ptr<connection_base<Args...>> clone() const override {
        return std::make_unique<connection>(destination_, function_);
    }
    std::unique_ptr<connection_base<Args...>> rebind(has_slots* new_destination) const override {
        return std::make_unique<connection>(new_destination, function_);
    }

private:
    has_slots* destination_;
    member function_;
};

// The state of a signal. An emission keeps it alive, so a slot may destroy the
// signal's owner (and so the signal) while the signal emits.
template <class mt_policy, class... Args>
struct signal_core final : core_base {
    static_assert(std::is_same_v<mt_policy, multi_threaded_local>, "signals lock with multi_threaded_local");
    std::list<std::unique_ptr<connection_base<Args...>>> connections;
    int emitting = 0;
    bool has_dead = false;

    void remove(typename decltype(connections)::iterator it) {
        if (emitting > 0) {
            (*it)->dead = true;
            has_dead = true;
        } else {
            connections.erase(it);
        }
    }
    void sweep() {
        connections.remove_if([](const auto& c) { return c->dead; });
        has_dead = false;
    }
    bool connected_to(const has_slots* receiver) const {
        for (const auto& c : connections)
            if (!c->dead && c->get_destination() == receiver) return true;
        return false;
    }

    void disconnect_receiver(has_slots* receiver) override {
        scoped_signal_lock<mt_policy> guard(&lock);
        for (auto it = connections.begin(); it != connections.end();) {
            auto next = std::next(it);
            if (!(*it)->dead && (*it)->get_destination() == receiver) remove(it);
            it = next;
        }
    }

    void duplicate_receiver(const has_slots* old_receiver, has_slots* new_receiver) override {
        scoped_signal_lock<mt_policy> guard(&lock);
        if (connections.empty()) return;
        // Only the connections present now; the copies go to the end.
        const auto end = std::prev(connections.end());
        for (auto it = connections.begin();; ++it) {
            if (!(*it)->dead && (*it)->get_destination() == old_receiver)
                connections.push_back((*it)->rebind(new_receiver));
            if (it == end) break;
        }
    }
};

}  // namespace detail

// The body shared by signal0 .. signal3.
template <class mt_policy, class... Args>
class _signal_impl : public _signal_base {
public:
    _signal_impl() : _signal_impl(std::make_shared<Core>()) {}
    _signal_impl(const _signal_impl& other) : _signal_impl(std::make_shared<Core>()) {
        scoped_signal_lock<mt_policy> guard(&other.core_->lock);
        for (const auto& c : other.core_->connections) {
            if (c->dead) continue;
            core_->connections.push_back(c->clone());
            c->get_destination()->signal_connect(this);
        }
    }
    _signal_impl& operator=(const _signal_impl&) = delete;
    ~_signal_impl() { disconnect_all(); }

    // Appends a connection; connecting one pair twice gives two calls per emission.
    template <class Dest, class Target>
    void connect(Dest* object, void (Target::*function)(Args...)) {
        static_assert(std::is_base_of_v<Target, Dest>, "the slot must be a member of the receiver");
        static_assert(std::is_base_of_v<has_slots, Target>, "receivers derive from sigslot::has_slots");
        scoped_signal_lock<mt_policy> guard(&core_->lock);
        core_->connections.push_back(
            std::make_unique<detail::connection<Target, Args...>>(
            static_cast<has_slots*>(static_cast<Target*>(object)), function));
        object->signal_connect(this);
    }

    // Removes the first connection to the receiver.
    void disconnect(has_slots* receiver) {
        scoped_signal_lock<mt_policy> guard(&core_->lock);
        auto& list = core_->connections;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)->dead || (*it)->get_destination() != receiver) continue;
            core_->remove(it);
            // The receiver keeps this signal in its set while another connection
            // to it remains, so its destructor still removes that one.
            if (!core_->connected_to(receiver)) receiver->signal_disconnect(this);
            return;
        }
    }

    void disconnect_all() {
        scoped_signal_lock<mt_policy> guard(&core_->lock);
        std::set<has_slots*> told;
        for (auto& c : core_->connections) {
            if (c->dead) continue;
            has_slots* d = c->get_destination();
            if (told.insert(d).second) d->signal_disconnect(this);
            c->dead = true;
        }
        core_->has_dead = true;
        if (core_->emitting == 0) core_->sweep();
    }

    // Calls every connection in order on this thread, under the signal's lock.
    // Connections removed by a slot are skipped from then on; connections added
    // by a slot are called in the same emission.
    void emit(Args... args) {
        std::shared_ptr<Core> core = core_;
        scoped_signal_lock<mt_policy> guard(&core->lock);
        struct Depth {
            Core* c;
            explicit Depth(Core* core) : c(core) { ++c->emitting; }
            ~Depth() {
                if (--c->emitting == 0 && c->has_dead) c->sweep();
            }
        } depth(core.get());
        for (auto it = core->connections.begin(); it != core->connections.end(); ++it) {
            if (!(*it)->dead) (*it)->emit(args...);
        }
    }
    void operator()(Args... args) { emit(args...); }

    bool is_empty() const {
        scoped_signal_lock<mt_policy> guard(&core_->lock);
        for (const auto& c : core_->connections)
            if (!c->dead) return false;
        return true;
    }

private:
    using Core = detail::signal_core<mt_policy, Args...>;
    explicit _signal_impl(std::shared_ptr<Core> core) : _signal_base(core.get()), core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
};

template <class mt_policy = multi_threaded_local>
class signal0 : public _signal_impl<mt_policy> {};

template <class A1, class mt_policy = multi_threaded_local>
class signal1 : public _signal_impl<mt_policy, A1> {};

template <class A1, class A2, class mt_policy = multi_threaded_local>
class signal2 : public _signal_impl<mt_policy, A1, A2> {};

template <class A1, class A2, class A3, class mt_policy = multi_threaded_local>
class signal3 : public _signal_impl<mt_policy, A1, A2, A3> {};

}  // namespace sigslot
