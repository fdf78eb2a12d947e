/*
 * Decides whether an HTTP response may be stored, whether a stored copy is still fresh and how to
 * ask the server about a stale one, and moves headers and bodies between the disk cache and the
 * caller. A request is reduced to an id, under which headers and body lie as two separate
 * resources. The decisions work on header values alone and keep no state between calls.
 */
#include "base/http_cache_policy.h"

#include <string.h>
#include <strings.h>

#include <memory>
#include <vector>

namespace netbase {

namespace {

// These numbers select the resource under an id. Writer and readers must agree on them, or a
// stored body would be parsed as headers.
constexpr size_t kHeaderResource = 0;
constexpr size_t kBodyResource = 1;
constexpr size_t kCopyPiece = 65536;
// A Last-Modified this long before Date is a strong validator.
constexpr time_t kStrongAge = 60;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// False for a missing header as well as for an unreadable date, so callers treat both alike and
// move on to their next source.
bool HeaderDate(const HttpData& data, HttpHeader header, time_t* when) {
    std::string text;
    return data.HasHeader(header, &text) && ParseHttpDate(text, when);
}

HttpAttributeList CacheControl(const HttpData& data) {
    HttpAttributeList attributes;
    std::string text;
    if (data.HasHeader(HH_CACHE_CONTROL, &text)) ParseHeaderAttributes(text.data(), text.size(), &attributes);
    // A bare directive keeps the comma after it ("no-store, no-cache"), and
    // must still be seen: a "no-store" missed would store what the server
    // forbade.
    for (auto& [name, value] : attributes) {
        while (!name.empty() && name.back() == ',') name.pop_back();
    }
    return attributes;
}

}  // namespace

// The verb is part of the id, so GET and HEAD have separate entries. A relative path completed
// from the Host header gives the same id as the same request made with an absolute http URL.
std::string HttpCacheId(const HttpRequestData& request) {
    std::string url = request.path;
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        std::string host;
        request.HasHeader(HH_HOST, &host);
        url = "http://" + host + url;
    }
    return std::string(ToString(request.verb)) + "_" + url;
}

bool HttpResponseMayBeCached(const HttpRequestData& request, const HttpResponseData& response) {
    if (request.verb != HV_GET && request.verb != HV_HEAD) return false;
    if (response.HasHeader(HH_CONTENT_RANGE)) return false;
    const HttpAttributeList control = CacheControl(response);
    // The order counts: no-store wins over public, and public in turn skips the query and status
    // checks below.
    if (FindHeaderAttribute(control, "no-store", nullptr)) return false;
    if (FindHeaderAttribute(control, "public", nullptr)) return true;
    const bool expires = response.HasHeader(HH_EXPIRES);
    // Without Expires or public, a path such as "/a?x=1" is not cached, since a query suggests a
    // computed answer. An Expires header lifts both this limit and the one on the status.
    const bool request_allows = expires || request.path.find('?') == std::string::npos;
    const bool response_allows = expires || HttpStatusIsCacheable(response.scode);
    return request_allows && response_allows;
}

HttpCopyState HttpCopyFreshness(const HttpResponseData& stored, time_t now) {
    time_t date = 0;
    // Age and the Expires lifetime are both measured from Date, so a copy without a readable one
    // cannot be judged at all.
    if (!HeaderDate(stored, HH_DATE, &date)) return HCS_UNUSABLE;
    time_t age = now - date;
    std::string text;
    uint32_t extra = 0;
    // Adds the time the response had already spent in other caches. With Date 100 seconds ago and
    // Age 20, the copy is 120 seconds old: stale under max-age=100, fresh under max-age=200.
    if (stored.HasHeader(HH_AGE, &text) && ParseHttpUnsigned(text, &extra)) age += extra;

    time_t lifetime = 0;
    std::string max_age;
    uint32_t seconds = 0;
    time_t when = 0;
    if (FindHeaderAttribute(CacheControl(stored), "max-age", &max_age) && ParseHttpUnsigned(max_age, &seconds)) {
        lifetime = seconds;
    } else if (HeaderDate(stored, HH_EXPIRES, &when)) {
        // Both dates come from the stored response, so the local clock does not affect this
        // lifetime.
        lifetime = when - date;
    } else if (HeaderDate(stored, HH_LAST_MODIFIED, &when)) {
        // With no stated lifetime, a tenth of the time since the last change is assumed: a
        // resource modified 1000 seconds ago gets 100 seconds.
        lifetime = (now - when) / 10;
    } else {
        return HCS_STALE;
    }
    return age < lifetime ? HCS_FRESH : HCS_STALE;
}

bool HttpAddValidators(const HttpResponseData& stored, HttpRequestData* request) {
    // A range has to fit bytes the client already holds, so a validator that only promises
    // equivalent content will not do.
    const bool need_strong = request->verb != HV_GET || request->HasHeader(HH_RANGE);
    std::string etag, last_modified;
    const bool has_etag = stored.HasHeader(HH_ETAG, &etag);
    const bool has_last_modified = stored.HasHeader(HH_LAST_MODIFIED, &last_modified);
    bool strong = has_etag && etag.compare(0, 2, "W/") != 0;
    time_t date = 0, modified = 0;
    // Dates have a resolution of one second, so a change soon after Last-Modified could go unseen.
    // A gap of 60 seconds before Date is enough, 59 is not.
    if (has_last_modified && HeaderDate(stored, HH_DATE, &date) && ParseHttpDate(last_modified, &modified) &&
        date - modified >= kStrongAge) {
        strong = true;
    }
    if (!has_etag && !has_last_modified) return false;
    // Both refusals come before the first SetHeader, so a false result leaves the request
    // unchanged.
    if (need_strong && !strong) return false;
    if (has_etag) request->SetHeader(HH_IF_NONE_MATCH, etag);
    if (has_last_modified) request->SetHeader(HH_IF_MODIFIED_SINCE, last_modified);
    return true;
}

// Stores header lines only, without the status code, in the "name: value" form that
// HttpReadCachedHeaders splits again. A name that FromString does not know is kept.
bool HttpWriteCachedHeaders(DiskCache* cache, const std::string& id, const HttpResponseData& response) {
    std::unique_ptr<StreamInterface> stream(cache->OpenForWrite(id, kHeaderResource));
    if (!stream) return false;
    std::string text;
    for (const auto& [name, value] : response) {
        HttpHeader header;
        // Hop-by-hop headers belong to one connection, not to the resource.
        if (FromString(header, name) && !HttpHeaderPassesProxies(header)) continue;
        text += name + ": " + value + "\r\n";
    }
    const bool ok = stream->WriteFully(text.data(), text.size(), nullptr, nullptr) == SR_SUCCESS;
    stream->Close();
    return ok;
}

bool HttpReadCachedHeaders(DiskCache* cache, const std::string& id, HttpResponseData* response) {
    std::unique_ptr<StreamInterface> stream(cache->OpenForRead(id, kHeaderResource));
    if (!stream) return false;
    std::string line;
    StreamResult result;
    while ((result = stream->ReadTextLine(&line)) == SR_SUCCESS) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Splits at the first separator, so a value may contain ": " itself. A line without one
        // makes the whole read fail, with the earlier headers already added to the response.
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) return false;
        response->AddHeader(line.substr(0, colon), line.substr(colon + 2), false);
    }
    // Only a regular end of the stream counts as success; a read error midway does not pass for a
    // complete set of headers.
    return result == SR_EOS;
}

HttpError HttpCopyCachedBody(DiskCache* cache, const std::string& id, StreamInterface* document) {
    std::unique_ptr<StreamInterface> body(cache->OpenForRead(id, kBodyResource));
    if (!body) return HE_STREAM;
    // Without a document there is nothing to copy, but the body must still exist for this to
    // succeed.
    if (!document) return HE_NONE;
    std::vector<char> piece(kCopyPiece);
    for (;;) {
        size_t read = 0;
        const StreamResult result = body->Read(piece.data(), piece.size(), &read, nullptr);
        if (result == SR_EOS) return HE_NONE;
        if (result != SR_SUCCESS) return HE_STREAM;
        // Writes just the bytes this read returned, which may be fewer than a full piece. On
        // failure the document keeps the pieces written before.
        if (document->WriteFully(piece.data(), read, nullptr, nullptr) != SR_SUCCESS) return HE_STREAM;
    }
}

}  // namespace netbase
