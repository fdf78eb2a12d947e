// The play thread's "something newer was asked for" test, handed to every
// slow step of an open (stream opens, parser probes, chooser loops) so that a
// close or quit need not wait for it to finish.
#pragma once

#include <functional>
#include <utility>

namespace engine {

class cancel_token {
public:
    // A token that never reports a pending command.
    cancel_token() = default;
    explicit cancel_token(std::function<bool()> pending) : pending_(std::move(pending)) {}

    // True when the work should give up. Asking does not consume anything:
    // the command that made it true stays queued and runs next.
    bool pending() const { return pending_ && pending_(); }

private:
    std::function<bool()> pending_;
};

}  // namespace engine
