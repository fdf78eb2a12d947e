// A private X server for the tests that need a real one: Xvfb on the first
// free display from :90 on, stopped by its pid.
#pragma once

#include <string>
#include <sys/types.h>

namespace orvo_test {

class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb() { Stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // screen like "640x480x24"; false when no server could be started.
    // Sets DISPLAY for this process.
    bool Start(const std::string& screen = "640x480x24");
    void Stop();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace orvo_test
