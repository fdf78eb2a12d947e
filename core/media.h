// One entry of a play list: a local file or a URL with its tags, duration,
// flags and download fields, behind IMedia; and MediaFormat, the record of an
// entry's audio format.
#pragma once

#include <cstdint>
#include <string>

#include "core/service.h"

namespace orvo {

struct MediaFormat {
    uint8_t format = 0;     // format code of the engine's media_info
    uint8_t channels = 0;
    uint16_t genre = 0;     // index into kGenreNames
    int32_t sample_rate = 0;
    uint8_t bits = 0;       // bits per sample
    uint8_t byte_rate = 0;  // see ByteRateField
    int16_t year = 0;
};

// The byte-rate field from a stream's average bytes per second: kilobytes
// (1000 bytes) per second, rounded, at most 255.
uint8_t ByteRateField(int64_t bytes_per_second);

class IMedia : public IUnknown {
public:
    virtual int GetId() = 0;
    // Texts are never null; they stay valid until the field changes.
    virtual const wchar_t* GetPath() = 0;
    virtual const wchar_t* GetUrl() = 0;
    virtual const wchar_t* GetTitle() = 0;
    virtual const wchar_t* GetArtist() = 0;
    virtual const wchar_t* GetAlbum() = 0;
    // Whole seconds.
    virtual double GetDuration() = 0;
    virtual const wchar_t* GetLrcFile() = 0;
    // Tags and format through the media library (IMediaLibrary::ReadMediaInfo).
    virtual HRESULT LoadInfo(MediaFormat* format) = 0;
    virtual bool IsReady() = 0;
    virtual HRESULT SetError(bool error) = 0;
    virtual bool IsError() = 0;
    virtual bool IsSameAs(IUnknown* other) = 0;
    virtual int GetState() = 0;
    virtual float GetPercent() = 0;
    virtual int GetSize() = 0;
    // Sets a field by its name (case-insensitive); E_INVALIDARG for a null
    // argument or an unknown name.
    virtual HRESULT SetProperty(const wchar_t* name, const wchar_t* value) = 0;
    virtual ~IMedia() = default;
};

// The object behind IMedia. Lists reach it through IID_Media to read and
// write list files; nobody else touches the fields directly.
class Media : public IMedia {
public:
    std::wstring title;
    std::wstring path;  // empty for a pure URL entry
    std::wstring artist;
    std::wstring album;
    std::wstring lrcfile;
    std::wstring url;
    double duration = 0;  // seconds
    uint8_t ready = 0;    // tags read, or came from a list file with artist and title
    uint8_t error = 0;    // cannot be opened; the play orders skip it
    int32_t id = 0;       // online song identifier, 0 when unset
    int32_t state = -1;   // download state, -1 when no download
    float percent = 0;
    int32_t size = 0;

    int GetId() override { return id; }
    const wchar_t* GetPath() override { return path.c_str(); }
    const wchar_t* GetUrl() override { return url.c_str(); }
    const wchar_t* GetTitle() override { return title.c_str(); }
    const wchar_t* GetArtist() override { return artist.c_str(); }
    const wchar_t* GetAlbum() override { return album.c_str(); }
    double GetDuration() override;
    const wchar_t* GetLrcFile() override { return lrcfile.c_str(); }
    HRESULT LoadInfo(MediaFormat* format) override;
    bool IsReady() override { return ready != 0; }
    HRESULT SetError(bool flag) override {
        error = flag;
        return S_OK;
    }
    bool IsError() override { return error != 0; }
    bool IsSameAs(IUnknown* other) override;
    int GetState() override { return state; }
    float GetPercent() override { return percent; }
    int GetSize() override { return size; }
    HRESULT SetProperty(const wchar_t* name, const wchar_t* value) override;

    void* FindInterface(REFIID iid);
};

// The Media object behind an item, with a new reference; null when `item`
// is null or no list item of ours.
ComPtr<Media> MediaOf(IUnknown* item);

// A new, empty item.
HRESULT CreateMedia(IMedia** out);

// A new item for another list carrying `source`'s path, URL, artist, album
// and title, marked ready (its tags need no reading); null when `source` is
// null or no item can be made.
ComPtr<IMedia> CopyAsReadyEntry(IMedia* source);

}  // namespace orvo
