// The rules by which an HTTP client keeps answers in a DiskCache: the
// identifier of a request, which answers may be stored, when a stored copy is
// fresh, how a stale one is revalidated, and the stored form (resource 0 the
// end-to-end headers as "Name: value" lines, resource 1 the body).
#pragma once

#include <ctime>
#include <string>

#include "base/disk_cache.h"
#include "base/http_common.h"

namespace netbase {

// The verb, "_" and the absolute URL ("http://", the Host header and the
// path, unless the path is absolute already).
std::string HttpCacheId(const HttpRequestData& request);

// GET or HEAD without Content-Range; "no-store" forbids and "public" allows
// outright; otherwise both the request (Expires, or no "?" in the path) and
// the response (Expires, or a cacheable status) must allow it.
bool HttpResponseMayBeCached(const HttpRequestData& request, const HttpResponseData& response);

enum HttpCopyState {
    HCS_UNUSABLE = 0,  // no Date to reckon from
    HCS_STALE = 1,
    HCS_FRESH = 2,
};
// The age of a stored answer (now - Date + Age) against its lifetime
// (max-age, else Expires - Date, else a tenth of the time since
// Last-Modified).
HttpCopyState HttpCopyFreshness(const HttpResponseData& stored, time_t now);

// Adds If-None-Match and If-Modified-Since from the stored validators when
// they are strong enough for the request (anything but a plain GET needs a
// strong one: an ETag without "W/", or a Last-Modified at least 60 seconds
// before Date). False, and the request unchanged, when they are not.
bool HttpAddValidators(const HttpResponseData& stored, HttpRequestData* request);

// Writes the end-to-end headers into resource 0 of an entry locked for
// writing.
bool HttpWriteCachedHeaders(DiskCache* cache, const std::string& id, const HttpResponseData& response);
// Reads them back into `response`'s headers.
bool HttpReadCachedHeaders(DiskCache* cache, const std::string& id, HttpResponseData* response);
// Copies the stored body into `document` in pieces of 64 KiB; HE_STREAM when
// either side fails.
HttpError HttpCopyCachedBody(DiskCache* cache, const std::string& id, StreamInterface* document);

}  // namespace netbase
