// The base of every reference-counted interface: HRESULT result codes, GUIDs
// as interface identifiers and IUnknown (query, add reference, release).
#pragma once

#include <cstdint>

namespace platform {

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b) {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};
using IID = GUID;
using REFIID = const IID&;

namespace detail {
constexpr uint32_t HexDigit(char c) {
    return c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
           : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
           : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                  : throw "not a hexadecimal digit";
}
constexpr uint32_t Hex(const char* s, int digits) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) v = v << 4 | HexDigit(s[i]);
    return v;
}
}  // namespace detail

// A GUID from its registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// checked at compile time.
consteval GUID MakeGuid(const char (&s)[39]) {
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "malformed GUID";
    GUID g{detail::Hex(s + 1, 8), static_cast<uint16_t>(detail::Hex(s + 10, 4)),
           static_cast<uint16_t>(detail::Hex(s + 15, 4)), {}};
    g.Data4[0] = static_cast<uint8_t>(detail::Hex(s + 20, 2));
    g.Data4[1] = static_cast<uint8_t>(detail::Hex(s + 22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(detail::Hex(s + 25 + 2 * i, 2));
    return g;
}

inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");

// Counts are changed atomically: objects may be released on any thread.
// AddRef and Release return the new count; Release destroys the object at 0.
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

}  // namespace platform
