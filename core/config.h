// The settings store: a flat map of dotted keys to wide-string values with
// change notifications, and its settings file (orvo.ini).
#pragma once

#include "core/service.h"

namespace orvo {

class IConfigSink : public IUnknown {
public:
    // Told of every set, also when the value did not change, on the thread
    // that set it.
    virtual void OnChanged(const wchar_t* key, const wchar_t* value) = 0;
    virtual ~IConfigSink() = default;
};

class IConfig : public IUnknown {
public:
    // Stores the decimal text of `value`. Nothing happens for a null key.
    virtual HRESULT SetInt(const wchar_t* key, int value) = 0;
    // Nothing happens when key or value is null.
    virtual HRESULT SetString(const wchar_t* key, const wchar_t* value) = 0;
    // The stored text, or null when the key is absent; valid until the key
    // is changed or removed.
    virtual const wchar_t* GetString(const wchar_t* key) = 0;
    // True for "1" and for "true" in any case.
    virtual bool GetBool(const wchar_t* key) = 0;
    // Erases every key beginning with `prefix`, telling nobody.
    virtual HRESULT RemovePrefix(const wchar_t* prefix) = 0;
    // Adds the file's settings to those already set (which win); E_FAIL when
    // the file cannot be read. Lines may end with CR LF, LF or CR. A file with
    // something it cannot read (a line that is no setting, bytes that are not
    // UTF-8) is copied to PATH".broken" first, so the next save loses nothing;
    // an older copy there is kept.
    virtual HRESULT Load(const wchar_t* path) = 0;
    // Writes every key but those containing "run."; E_FAIL when the file
    // cannot be written, in which case the old file stays as it was.
    virtual HRESULT Save(const wchar_t* path) = 0;
    virtual ~IConfig() = default;
};

// The process-wide store, created on first use and kept while anyone holds a
// reference. Safe from any thread, at any time.
HRESULT GetConfig(IConfig** out);

}  // namespace orvo
