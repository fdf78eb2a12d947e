// The HTTP stream ("http"): plays audio from web and internet-radio (ICY)
// servers over a small HTTP/1.0 client of its own, read through the cache.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/stream.h"
#include "engine/streams/http_cookies.h"

namespace engine {

// A url taken apart.
struct http_url {
    std::string full;  // escaped
    std::string scheme;
    std::string host;
    int port = 0;  // 0 when none
    std::string path = "/";
    std::string user;
    std::string password;
    bool has_user = false;
};

// Escapes the url and parses it: false when it has no scheme.
bool parse_http_url(const std::string& text, http_url* out);
// The url with every byte outside printable ASCII, and every "%" that
// begins no escape, percent-encoded, and without its fragment; the escapes
// it holds, and the rest, as given.
std::string escape_http_url(const std::string& text);
std::string base64_encode(const std::string& text);

class stream_http : public stream {
public:
    stream_http();
    ~stream_http() override;

    int open(const char* url, int* type_out, int flags, const cancel_token& token) override;
    int close() override;
    int fill_buffer(uint8_t* buf, int size) override;
    int seek_long(int64_t pos) override;
    int cache_fill_percent() override;
    std::unique_ptr<stream> clone() override;
    int reset(void* arg) override;
    void interrupt() override;

    // Seconds a receive waits for a stalled server before the stream ends.
    static constexpr int receive_timeout_ms = 15000;
    static constexpr int max_redirects = 10;
    static constexpr size_t max_header = 64 * 1024;
    // How far a seek may read ahead and drop bytes, for a server that will
    // not serve ranges, when the body's length is not known.
    static constexpr int64_t max_discard = 64 * 1024 * 1024;

private:
    struct answer {
        std::string protocol;
        int status = 0;
        std::string reason;
        std::vector<std::string> headers;
        std::string header(const char* name) const;
    };
    // Connects to the url's server (or the proxy) and sends a GET from `from`;
    // false when the connection or the send failed.
    bool request(int64_t from, const cancel_token& token);
    bool read_answer(answer* out, const cancel_token& token);
    // Takes the body's transfer coding from the answer.
    void take_coding(const answer& a);
    // Body bytes: the prefetched ones first, then the socket's, with the
    // chunked coding taken off.
    int receive(uint8_t* buf, int n);
    int receive_raw(uint8_t* buf, int n);
    // Reads the line that ends one chunk and the size line of the next;
    // false at the last chunk or on a broken line.
    bool next_chunk();
    // One line of the chunked coding, without its line end; false when the
    // connection ended or the line is longer than any chunk line needs.
    bool read_chunk_line(std::string* line);
    int receive_exact(uint8_t* buf, int n);
    int read_plain(uint8_t* buf, int n);
    int read_icy(uint8_t* buf, int n);
    void drop_connection();
    // Closes the connection there is and takes `fd` (-1 for none) as the new
    // one, under the lock that interrupt() takes.
    void set_connection(int fd);
    // Sets the proxy up for the url's scheme from http_proxy.
    void apply_proxy();
    // Fills the empty cookie jar from the service's script server, for a url
    // on one of the service's hosts; gives up after a few seconds or when
    // the open is cancelled.
    void fetch_cookies(const cancel_token& token);
    // Reads and drops the body's bytes up to `pos` on the open connection:
    // true when it got there.
    bool discard_to(int64_t pos);

    std::shared_ptr<http_cookie_jar> jar_ = http_cookie_jar::shared();
    http_url url_;
    std::string proxy_host_;
    int proxy_port_ = 0;
    bool via_proxy_ = false;
    std::string prefetched_;
    size_t prefetched_at_ = 0;
    int icy_interval_ = 0;  // 0: plain reads
    int icy_since_ = 0;     // audio bytes since the last metadata block
    bool ranges_refused_ = false;  // the server answered a range with the whole body
    // Chunked coding: the bytes left of the current chunk, whether a chunk
    // was read (its line end comes before the next size), and its end.
    bool chunked_ = false;
    int64_t chunk_left_ = 0;
    bool in_chunks_ = false;
    bool chunks_ended_ = false;
    std::atomic<bool> interrupted_{false};
    // Held while socket_ changes and while interrupt() shuts it down from
    // another thread: only the reader's thread changes it.
    std::mutex socket_lock_;
};

}  // namespace engine
