/*
 * Turns named text properties into the typed fields of a play list entry and compares entries by
 * path or URL. SetProperty does the writing and CopyAsReadyEntry builds new entries through it.
 * Reading tags is handed to the media library, which is given the entry itself to fill in. MediaOf
 * leads from an interface pointer back to the concrete object through IID_Media.
 */
#include "core/media.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <locale>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "core/leading_number.h"
#include "core/media_library.h"

namespace orvo {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

std::wstring Trimmed(const wchar_t* value) { return boost::algorithm::trim_copy_if(std::wstring(value), IsBlank); }

// Clamped first because converting a double beyond float's range is undefined; 1e300 becomes the
// largest float.
float ToFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(v, -kMax, kMax));
}

}  // namespace

// Adding 500 rounds to the nearest thousand: 176400 gives 176. The limit keeps the cast from
// wrapping, so 400000 gives 255 and not 144.
uint8_t ByteRateField(int64_t bytes_per_second) {
    if (bytes_per_second <= 0) return 0;
    return static_cast<uint8_t>(std::min<int64_t>((bytes_per_second + 500) / 1000, 255));
}

// Cuts toward zero, so 215.9 gives 215; the field keeps the fraction, which MediaList::Save reads
// directly.
double Media::GetDuration() { return std::trunc(duration); }

HRESULT Media::LoadInfo(MediaFormat* format) {
    if (!format) return E_POINTER;
    ComPtr<IMediaLibrary> library;
    const HRESULT hr = GetMediaLibrary(library.put());
    if (FAILED(hr)) return hr;
    return library->ReadMediaInfo(this, format);
}

// The path decides alone when this entry has one; the URL counts only when it has none.
bool Media::IsSameAs(IUnknown* other) {
    ComPtr<Media> that = MediaOf(other);
    if (!that) return false;
    if (that.get() == this) return true;
    if (path.empty()) return url == that->url;
    return path == that->path;
}

HRESULT Media::SetProperty(const wchar_t* name, const wchar_t* value) {
    if (!name || !value) return E_INVALIDARG;
    const std::wstring key(name);
    auto is = [&key](const wchar_t* candidate) {
        return boost::algorithm::iequals(key, candidate, std::locale::classic());
    };
    if (is(L"url")) {
        url = value;
    } else if (is(L"duration")) {
        duration = LeadingDouble(value);
    } else if (is(L"id")) {
        id = LeadingInt(value);
    } else if (is(L"error")) {
        // Empty text leaves the flag as it was; other text sets it only when it starts with '1'.
        if (*value) error = value[0] == L'1';
    } else if (is(L"ready")) {
        if (*value) ready = value[0] == L'1';
    } else if (is(L"state")) {
        state = LeadingInt(value);
    } else if (is(L"percent")) {
        percent = ToFloat(LeadingDouble(value));
    } else if (is(L"size")) {
        size = LeadingInt(value);
    } else if (is(L"title")) {
        title = Trimmed(value);
    } else if (is(L"path")) {
        path = Trimmed(value);
    } else if (is(L"artist")) {
        artist = Trimmed(value);
    } else if (is(L"album")) {
        album = Trimmed(value);
    } else if (is(L"lrcfile")) {
        lrcfile = Trimmed(value);
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// Each cast must match the type the caller reads the pointer as: MediaOf takes the IID_Media
// result as a Media.
void* Media::FindInterface(REFIID iid) {
    if (iid == IID_IMedia || iid == IID_IUnknown) return static_cast<IMedia*>(this);
    if (iid == IID_Media) return static_cast<Media*>(this);
    return nullptr;
}

ComPtr<Media> MediaOf(IUnknown* item) {
    ComPtr<Media> media;
    if (item) item->QueryInterface(IID_Media, media.put_void());
    return media;
}

HRESULT CreateMedia(IMedia** out) { return platform::CreateInstance<Media>(IID_IMedia, out); }

ComPtr<IMedia> CopyAsReadyEntry(IMedia* source) {
    ComPtr<IMedia> copy;
    if (!source || FAILED(CreateMedia(copy.put())) || !copy) return nullptr;
    static const wchar_t* const kCopied[] = {L"path", L"url", L"artist", L"album", L"title"};
    const wchar_t* values[] = {source->GetPath(), source->GetUrl(), source->GetArtist(), source->GetAlbum(),
                               source->GetTitle()};
    // An item not of ours may still hand out a null text.
    for (size_t i = 0; i < std::size(kCopied); ++i) copy->SetProperty(kCopied[i], values[i] ? values[i] : L"");
    // Ready makes ReadMediaInfo leave the copied tags alone.
    copy->SetProperty(L"ready", L"1");
    return copy;
}

}  // namespace orvo
