// The update worker: fetches the update description and the package on a
// thread of its own, one request at a time, and answers through IUpdateResp.
//
// The description is an INI document; in its section the worker reads
// "version" and "file", and, so that nothing unchecked is ever installed,
// "size" (decimal bytes, at most kMaxPackageSize) and "sha256" (64
// hexadecimal digits). A description without a valid size and digest, or
// whose file is not an http:// or
// https:// address, is answered like one without a version. A package is
// kept only when it arrived whole (status 200, exactly `size` bytes, the same
// digest); it is written as "update.mar.part" and renamed "update.mar".
#pragma once

#include <cstdint>
#include <string>

#include "base/async_http_request.h"
#include "platform/com/unknown.h"

namespace orvo {

using platform::HRESULT;
using platform::IID;
using platform::IUnknown;
using platform::REFIID;

inline constexpr IID IID_IUpdateBot = platform::MakeGuid("{3A514E24-B5FA-49A8-B609-94B0629D2B9F}");
inline constexpr IID IID_IUpdateResp = platform::MakeGuid("{3A514E25-B5FA-49A8-B609-94B0629D2B9F}");

class IUpdateResp : public IUnknown {
public:
    // version and file are null when the check failed or offers nothing valid.
    virtual void OnCheck(int status, const wchar_t* version, const wchar_t* file) = 0;
    virtual void OnDownloaded(const wchar_t* path, int size) = 0;

protected:
    ~IUpdateResp() = default;
};

class IUpdateBot : public IUnknown {
public:
    // Ignored (S_OK) without both texts or while a request is pending.
    virtual HRESULT Check(const wchar_t* url, const wchar_t* section, IUpdateResp* callback) = 0;
    // Fetches the package the last check offered into the folder.
    virtual HRESULT Download(const wchar_t* url, const wchar_t* folder, IUpdateResp* callback) = 0;

protected:
    ~IUpdateBot() = default;
};

// How long the worker's requests may take. The description is a few lines:
// its whole exchange gets the base library's default. The package may take
// longer while it makes progress; either fails after `idle_ms` without.
struct UpdateTimeouts {
    int description_ms = netbase::AsyncHttpRequest::kDefaultTimeoutMs;
    int package_ms = 30 * 60 * 1000;
    int idle_ms = netbase::HttpClient::kDefaultIdleTimeoutMs;
};

HRESULT CreateUpdateBot(IUpdateBot** out, const UpdateTimeouts& timeouts = {});

// A package announced larger than this is refused before anything is
// downloaded.
inline constexpr uint64_t kMaxPackageSize = 1ull << 30;

// The package's file name in the update folder, and the name it has while
// it arrives.
inline constexpr char kPackageName[] = "update.mar";
inline constexpr char kPartialPackageName[] = "update.mar.part";

}  // namespace orvo
