// The process-wide collection of play lists with one current list: it names
// and stores list files under the data folder and delivers list and library
// events to its IMediaNotify receivers.
#pragma once

#include "core/media.h"
#include "core/media_list.h"
#include "core/player_service.h"
#include "core/service.h"

namespace orvo {

// Codes of OnLibraryEvent.
enum LibraryEvent { kLibraryListAdded = 1, kLibraryListRemoved = 2, kLibraryListReplaced = 4,
                    kLibraryCurrentChanged = 16 };

class IMediaNotify : public IUnknown {
public:
    // A list event of the current list (right after its OnListEvent).
    virtual void OnCurrentListEvent(int code, IMediaList* list, int a, int b) = 0;
    virtual void OnListEvent(int code, IMediaList* list, int a, int b, int c) = 0;
    virtual void OnLibraryEvent(int code, IMediaList* list, IMediaList* other) = 0;
    virtual ~IMediaNotify() = default;
};

class IMediaLibrary : public IUnknown {
public:
    virtual unsigned GetCount() = 0;
    virtual HRESULT GetList(int index, IMediaList** out) = 0;
    virtual HRESULT SetList(int index, IMediaList* list, IMediaList** old) = 0;
    virtual HRESULT AddList(IMediaList* list) = 0;
    virtual HRESULT RemoveList(IMediaList* list) = 0;
    virtual int GetCurrentIndex() = 0;
    virtual HRESULT SetCurrentIndex(int index) = 0;
    virtual HRESULT GetCurrentList(IMediaList** out) = 0;
    virtual HRESULT SetCurrentList(IMediaList* list) = 0;
    virtual HRESULT LoadList(IMediaList* list) = 0;
    virtual HRESULT SaveList(IMediaList* list, int flag) = 0;
    virtual HRESULT SaveAll(int flag) = 0;
    virtual HRESULT FindList(const wchar_t* name, int type, IMediaList** out) = 0;
    virtual HRESULT ReadMediaInfo(IMedia* item, MediaFormat* format) = 0;
    virtual HRESULT RefreshItem(IMediaList* list, int index, MediaFormat* format) = 0;
    // Delivers a list's event to the receivers; E_INVALIDARG when the list is
    // not in the library.
    virtual HRESULT FireListEvent(IMediaList* list, int code, int a, int b, int c) = 0;
    virtual HRESULT TouchCurrentItem(IMedia* item, int flag) = 0;
    virtual ~IMediaLibrary() = default;
};

// The process-wide library, created on first use and kept while anyone holds
// a reference.
HRESULT GetMediaLibrary(IMediaLibrary** out);

namespace detail {
// Tells the item the UI-thread player facade plays and its player service
// (either may be left empty). The facade installs it when it is made and
// clears it when it goes; without one, every item is read from its file.
using PlayingQuery = void (*)(ComPtr<IMedia>* item, ComPtr<IPlayer>* player);
void SetPlayingQuery(PlayingQuery query);
}  // namespace detail

}  // namespace orvo
