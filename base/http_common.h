// What every HTTP piece shares: the version, verb and header tables, the
// request and response records with their header collection and document,
// first-line formatting and parsing, header attributes and HTTP dates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_stream.h"
#include "base/request_target.h"

namespace netbase {

enum HttpVersion { HVER_1_0 = 0, HVER_1_1 = 1 };
enum HttpVerb { HV_GET = 0, HV_POST, HV_PUT, HV_DELETE, HV_CONNECT, HV_HEAD };
enum HttpHeader {
    HH_AGE = 0,
    HH_CACHE_CONTROL,
    HH_CONNECTION,
    HH_CONTENT_LENGTH,
    HH_CONTENT_RANGE,
    HH_CONTENT_TYPE,
    HH_COOKIE,
    HH_DATE,
    HH_ETAG,
    HH_EXPIRES,
    HH_HOST,
    HH_IF_MODIFIED_SINCE,
    HH_IF_NONE_MATCH,
    HH_KEEP_ALIVE,
    HH_LAST_MODIFIED,
    HH_LOCATION,
    HH_PROXY_AUTHENTICATE,
    HH_PROXY_AUTHORIZATION,
    HH_PROXY_CONNECTION,
    HH_RANGE,
    HH_SET_COOKIE,
    HH_TE,
    HH_TRAILERS,
    HH_TRANSFER_ENCODING,
    HH_UPGRADE,
    HH_USER_AGENT,
    HH_WWW_AUTHENTICATE,
};

// Error codes passed from the HTTP connection through the client to its users.
enum HttpError {
    HE_NONE = 0,
    HE_PROTOCOL = 1,
    HE_DISCONNECTED = 2,
    HE_OVERFLOW = 3,
    HE_SOCKET_ERROR = 4,
    HE_SHUTDOWN = 5,
    HE_OPERATION_CANCELLED = 6,
    HE_AUTH = 7,
    HE_CERTIFICATE_EXPIRED = 8,
    HE_STREAM = 9,
    HE_CACHE = 10,
    HE_DEFAULT = 11,
    HE_TIMEOUT = 12,  // the exchange made no progress for the client's idle time-out
};

// How ChangeHeader treats an existing entry of the same name.
enum HeaderCombine {
    HC_YES = 0,      // join: append "," and the value to the first entry
    HC_NO = 1,       // add a further entry
    HC_AUTO = 2,     // add for headers that never join, else join
    HC_REPLACE = 3,  // remove every entry, then add
    HC_NEW = 4,      // add only when there is none
};

const char* ToString(HttpVersion version);
const char* ToString(HttpVerb verb);
const char* ToString(HttpHeader header);
// Case-insensitive exact matches; false when absent.
bool FromString(HttpVersion& version, const std::string& text);
bool FromString(HttpVerb& verb, const std::string& text);
bool FromString(HttpHeader& header, const std::string& text);

bool HttpStatusIsInformational(uint32_t code);
bool HttpStatusHasBody(uint32_t code);
bool HttpStatusIsCacheable(uint32_t code);
bool HttpHeaderPassesProxies(HttpHeader header);
bool HttpHeaderJoins(HttpHeader header);

struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class HttpData {
public:
    using HeaderMap = std::multimap<std::string, std::string, HeaderNameLess>;
    using const_iterator = HeaderMap::const_iterator;

    HttpData() = default;
    virtual ~HttpData() = default;
    HttpData(const HttpData&) = delete;
    HttpData& operator=(const HttpData&) = delete;

    // The first line; the count of characters written.
    virtual size_t FormatLeader(char* buffer, size_t size) const = 0;
    // HE_NONE, or HE_PROTOCOL for a malformed line (the record keeps what it had).
    virtual HttpError ParseLeader(const char* line, size_t length) = 0;

    void ChangeHeader(const std::string& name, const std::string& value, HeaderCombine mode);
    void SetHeader(const std::string& name, const std::string& value, bool overwrite = true);
    void SetHeader(HttpHeader header, const std::string& value, bool overwrite = true);
    void AddHeader(const std::string& name, const std::string& value, bool append = true);
    void AddHeader(HttpHeader header, const std::string& value, bool append = true);
    void ClearHeader(const std::string& name);
    void ClearHeader(HttpHeader header);
    // Copies the first entry's value when asked.
    bool HasHeader(const std::string& name, std::string* value = nullptr) const;
    bool HasHeader(HttpHeader header, std::string* value = nullptr) const;
    // The entries of one name, in the order they were added.
    std::pair<const_iterator, const_iterator> HeaderRange(HttpHeader header) const;
    std::pair<const_iterator, const_iterator> HeaderRange(const std::string& name) const;
    const_iterator begin() const { return headers_.begin(); }
    const_iterator end() const { return headers_.end(); }

    // Takes ownership of the document; sets Content-Type, and Content-Length
    // when the document knows its size, else chunked transfer.
    void SetContent(const std::string& content_type, StreamInterface* document);
    virtual void Clear(bool release_document);

    HttpVersion version = HVER_1_1;
    // The body to send, or where the received body goes.
    std::unique_ptr<StreamInterface> document;

private:
    HeaderMap headers_;
};

class HttpRequestData : public HttpData {
public:
    size_t FormatLeader(char* buffer, size_t size) const override;
    HttpError ParseLeader(const char* line, size_t length) override;
    void Clear(bool release_document) override;

    HttpVerb verb = HV_GET;
    std::string path;  // may be an absolute URL
};

class HttpResponseData : public HttpData {
public:
    size_t FormatLeader(char* buffer, size_t size) const override;
    HttpError ParseLeader(const char* line, size_t length) override;
    void Clear(bool release_document) override;

    // Server side.
    void SetSuccess(uint32_t code = 200);
    void SetSuccess(const std::string& content_type, StreamInterface* document, uint32_t code = 200);
    void SetRedirect(const std::string& location, uint32_t code = 302);
    void SetError(uint32_t code);

    uint32_t scode = 500;
    std::string message;
};

// Whether the connection stays open after this message.
bool HttpKeepsConnection(const HttpData& data);

using HttpAttributeList = std::vector<std::pair<std::string, std::string>>;
// Parses "name", "name=value" and name="quoted value" items separated by white
// space or commas (names may end in "=", as Base64 tokens do).
void ParseHeaderAttributes(const char* text, size_t length, HttpAttributeList* attributes);
// The first pair whose name matches exactly (case-sensitive).
bool FindHeaderAttribute(const HttpAttributeList& attributes, const std::string& name, std::string* value);
bool HeaderAttributeAt(const HttpAttributeList& attributes, size_t index, std::string* name, std::string* value);
std::string QuoteHeaderValue(const std::string& text);

// An RFC 1123 date ("Sun, 06 Nov 1994 08:49:37 GMT", or a zone such as +0100,
// EST or a military letter) as seconds since 1970 UTC.
bool ParseHttpDate(const std::string& text, time_t* seconds);
// Decimal through the whole text (leading white space and "+" allowed), at most
// 2^32-1; false for empty text or a minus sign.
bool ParseHttpUnsigned(const std::string& text, uint32_t* value);

// Copies at most size-1 characters (length, or up to the terminator when
// length is SIZE_MAX) and always terminates; the count copied.
size_t CopyTextBounded(char* buffer, size_t size, const char* source, size_t length = SIZE_MAX);
// vsnprintf that, when the output does not fit, returns size-1.
size_t FormatTextBounded(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace netbase
