// What every core service shares: the COM-style names from the platform layer
// and the identifiers of the service interfaces.
#pragma once

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

namespace orvo {

using platform::ComPtr;
using platform::FAILED;
using platform::HRESULT;
using platform::IID;
using platform::IUnknown;
using platform::REFIID;
using platform::SUCCEEDED;
using platform::ULONG;

using platform::E_FAIL;
using platform::E_INVALIDARG;
using platform::E_NOINTERFACE;
using platform::E_NOTIMPL;
using platform::E_OUTOFMEMORY;
using platform::E_PENDING;
using platform::E_POINTER;
using platform::E_UNEXPECTED;
using platform::S_FALSE;
using platform::S_OK;

using platform::IID_IUnknown;
// Each identifier here is parsed from its text at compile time, and as an inline constant is one
// object for the whole program, so the header can be included anywhere. QueryInterface matches on
// the full value: a changed digit makes a query miss its interface.
inline constexpr IID IID_IPlayer = platform::MakeGuid("{CC8C979B-48D6-46E1-9B8B-252CA2150FC4}");
inline constexpr IID IID_IPlayNotify = platform::MakeGuid("{331A0B94-DDAD-4E80-82A5-517AA3576D90}");
inline constexpr IID IID_IMediaLibrary = platform::MakeGuid("{94FC5FB0-D40A-49CA-8C3F-60E157C74C3C}");
inline constexpr IID IID_IMediaNotify = platform::MakeGuid("{4D48C5B2-1744-44B7-B970-CADBF319410A}");
inline constexpr IID IID_IMediaList = platform::MakeGuid("{10DDF77D-D7C6-474C-93C0-D3FC9E3ABF11}");
// Easily confused with IID_Media below: the two differ in just two digits, 3E4FB68C against
// 4E4FB68C and 9AEF against 8AEF. This one names the interface, the other the concrete object, so
// a mix-up would treat one pointer type as the other.
inline constexpr IID IID_IMedia = platform::MakeGuid("{3E4FB68C-EC00-432F-9AEF-4A2258286E78}");
// Answered by a list item with the `Media` object itself (lists only).
inline constexpr IID IID_Media = platform::MakeGuid("{4E4FB68C-EC00-432F-8AEF-4A2258286E78}");
inline constexpr IID IID_IConfig = platform::MakeGuid("{BA6CB7D0-3037-460A-A3AD-06D08C608DF3}");
inline constexpr IID IID_IConfigSink = platform::MakeGuid("{25F7A5D8-45E3-4DEC-9EB4-4476A461A8C0}");
// The player service answers this one too, which is how a receiver gets from an IPlayer to its
// event subscription.
inline constexpr IID IID_IEventDispatcher = platform::MakeGuid("{3A12935D-3E84-41B4-941D-8BB481BE483D}");
inline constexpr IID IID_IAsyncHost = platform::MakeGuid("{4A2017EC-223D-40D8-B784-56E71713BCF9}");
inline constexpr IID IID_IAsyncRunner = platform::MakeGuid("{8628C5AE-DA46-4A88-981A-8B1AEC73CD5A}");

}  // namespace orvo
