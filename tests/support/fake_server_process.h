// Runs one of the fake servers of tests/fake (Python) for a test: started
// with its arguments, its port read from the first line it prints, stopped by
// its pid when the test ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvo_test {

class FakeServerProcess {
public:
    // `script` is a file name in tests/fake.
    FakeServerProcess(const std::string& script, const std::vector<std::string>& args);
    ~FakeServerProcess();
    FakeServerProcess(const FakeServerProcess&) = delete;
    FakeServerProcess& operator=(const FakeServerProcess&) = delete;

    // 0 when the server did not start.
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// One HTTP/1.x exchange over a fresh loopback connection: sends `request`
// as it is and gives back everything the server sent until it closed or the
// response's Content-Length was complete.
std::string HttpExchange(int port, const std::string& request);

}  // namespace orvo_test
