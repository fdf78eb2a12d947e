// Addresses and Locations as they are given, and the request targets a
// server must see for them: one table that every HTTP client of the program
// (the base client, the asynchronous one, the engine's stream) is run
// through against http_script.py.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/base/script_server.h"

namespace orvo_test {

struct RequestTargetCase {
    const char* what;
    std::string asked;  // what follows host and port in the address
    std::vector<std::pair<std::string, std::vector<std::string>>> script;
    std::vector<std::string> sent;  // the request targets, in order
};

inline std::vector<RequestTargetCase> RequestTargetCases() {
    const std::string ok = Answer("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true);
    const auto moved = [](const std::string& location) {
        return Answer("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n", true);
    };
    return {
        {"a fragment of the address", "/x.mp3#frag", {{"/x.mp3", {ok}}}, {"/x.mp3"}},
        {"a bare percent", "/50%off.mp3", {{"/50%25off.mp3", {ok}}}, {"/50%25off.mp3"}},
        {"escapes kept", "/a%41%e6.mp3", {{"/a%41%e6.mp3", {ok}}}, {"/a%41%e6.mp3"}},
        {"a Location naming the server without scheme, with a fragment",
         "/hop",
         {{"/hop", {moved("//127.0.0.1:{port}/abs#f")}}, {"/abs", {ok}}},
         {"/hop", "/abs"}},
        {"an absolute Location with a fragment",
         "/hop",
         {{"/hop", {moved("http://127.0.0.1:{port}/abs#f")}}, {"/abs", {ok}}},
         {"/hop", "/abs"}},
        {"a Location of only a query",
         "/d1/d2/front.mp3?x=1",
         {{"/d1/d2/front.mp3?x=1", {moved("?q=1")}}, {"/d1/d2/front.mp3?q=1", {ok}}},
         {"/d1/d2/front.mp3?x=1", "/d1/d2/front.mp3?q=1"}},
        {"a relative Location with a bare percent and a fragment",
         "/d1/d2/rel.mp3",
         {{"/d1/d2/rel.mp3", {moved("../50%off.mp3#t=10")}}, {"/d1/50%25off.mp3", {ok}}},
         {"/d1/d2/rel.mp3", "/d1/50%25off.mp3"}},
    };
}

}  // namespace orvo_test
