// Runs a fake server of tests/fake for one test (http_script.py unless told
// otherwise): writes its script, starts it, learns its port, reads its
// request log, and stops it by its pid. Every fake takes SCRIPT LOG, prints
// its port and logs requests as JSON lines.
#pragma once

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/fake_server_process.h"
#include "tests/support/test_support.h"

namespace orvo_test {

// One answer of the script: pieces of bytes, each after a delay.
struct ScriptPiece {
    std::string data;
    int repeat = 1;
    int delay_ms = 0;
};

class ScriptServer {
public:
    // `script_json` maps paths to answer lists as http_script.py reads them,
    // or is the configuration of the fake named by `fake`.
    explicit ScriptServer(const std::string& script_json, const char* fake = "http_script.py") {
        const std::string dir = TempDir("script_server");
        const std::string script = dir + "/script.json";
        log_ = dir + "/log.jsonl";
        WriteFileBytes(script, script_json);
        WriteFileBytes(log_, "");
        process_ = std::make_unique<FakeServerProcess>(fake, std::vector<std::string>{script, log_});
    }

    uint16_t port() const { return static_cast<uint16_t>(process_->port()); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

    // One JSON line per request received so far.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        const std::string text = ReadFileBytes(log_);
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t end = text.find('\n', pos);
            lines.push_back(text.substr(pos, end - pos));
            if (end == std::string::npos) break;
            pos = end + 1;
        }
        return lines;
    }
    // A string field ("method", "path", "body") or the connection number of a logged request.
    static std::string Field(const std::string& line, const std::string& name) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex("\"" + name + "\": (\"((\\\\.|[^\"\\\\])*)\"|[0-9]+)")))
            return m[2].matched ? m[2].str() : m[1].str();
        return "";
    }

private:
    std::unique_ptr<FakeServerProcess> process_;
    std::string log_;
};

// JSON text of one answer.
inline std::string Answer(const std::vector<ScriptPiece>& pieces, bool close = false) {
    std::string json = "{\"pieces\": [";
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string escaped;
        for (char c : pieces[i].data) {
            switch (c) {
            case '"': escaped += "\\\""; break;
            case '\\': escaped += "\\\\"; break;
            case '\r': escaped += "\\r"; break;
            case '\n': escaped += "\\n"; break;
            default: escaped += c;
            }
        }
        json += (i ? ", " : "") + std::string("{\"data\": \"") + escaped + "\", \"repeat\": " +
                std::to_string(pieces[i].repeat) + ", \"delay\": " + std::to_string(pieces[i].delay_ms) + "}";
    }
    return json + "], \"close\": " + (close ? "true" : "false") + "}";
}

inline std::string Answer(const std::string& bytes, bool close = false) { return Answer(std::vector<ScriptPiece>{{bytes}}, close); }

// Builds a script from (path, answers) pairs.
inline std::string Script(const std::vector<std::pair<std::string, std::vector<std::string>>>& paths) {
    std::string json = "{";
    for (size_t i = 0; i < paths.size(); ++i) {
        json += (i ? ", \"" : "\"") + paths[i].first + "\": [";
        for (size_t j = 0; j < paths[i].second.size(); ++j) json += (j ? ", " : "") + paths[i].second[j];
        json += "]";
    }
    return json + "}";
}

}  // namespace orvo_test
