#include "skin/skin_mgr.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "platform/text_encoding.h"
#include "skin/theme_loader.h"

namespace Skin {

using namespace platform;

namespace {

class SkinMgr;
// The manager while it lives; it holds no reference (UI thread only).
SkinMgr* g_manager = nullptr;

class SkinMgr : public ISkinMgr {
public:
    virtual ~SkinMgr() = default;

    void* FindInterface(REFIID iid) {
        if (iid == IID_IUnknown || iid == IID_ISkinMgr) return static_cast<ISkinMgr*>(this);
        return nullptr;
    }
    // Runs before destruction, so GetSkinMgr never hands out a dying manager.
    void FinalRelease() {
        if (g_manager == this) g_manager = nullptr;
    }

    HRESULT LoadTheme(const char* path) override {
        // Fresh tables every load: schemes of earlier loads keep theirs, so
        // nothing they hand out (areas, ControlInfo texts) is ever freed under them.
        theme_.styles.clear();
        theme_.layouts.clear();
        layouts_ = std::make_shared<LayoutMap>();
        if (!path || !LoadThemeFile(theme_, path)) {
            // What a failed load stored is not a theme: leave nothing of it.
            theme_.styles.clear();
            theme_.layouts.clear();
            return E_FAIL;
        }
        *layouts_ = std::move(theme_.layouts);
        theme_.layouts.clear();
        current_ = nullptr;
        CreateScheme("default", current_.put());
        Broadcast();
        return S_OK;
    }

    HRESULT Advise(HWND hwnd) override {
        advised_.push_back(hwnd);
        return S_OK;
    }

    HRESULT Unadvise(HWND hwnd) override {
        advised_.erase(std::remove(advised_.begin(), advised_.end(), hwnd), advised_.end());
        return S_OK;
    }

    HRESULT CreateScheme(const char* style, ISkinScheme** out) override {
        if (!style || !out) return E_FAIL;
        *out = nullptr;
        auto it = theme_.styles.find(style);
        if (it == theme_.styles.end()) return E_FAIL;
        return CreateSkinScheme(theme_.cache, it->second, layouts_, out);
    }

    HRESULT GetScheme(ISkinScheme** out) override {
        if (!out) return E_POINTER;
        *out = current_.get();
        if (*out) (*out)->AddRef();
        return S_OK;
    }

    HRESULT SetScheme(const char* style) override {
        ComPtr<ISkinScheme> scheme;
        if (style && SUCCEEDED(CreateScheme(style, scheme.put()))) current_ = std::move(scheme);
        return S_OK;
    }

private:
    // Walks a copy of the advised windows: a receiver may advise or unadvise
    // while it handles the message. Windows unadvised or destroyed meanwhile
    // are skipped.
    void Broadcast() {
        ComPtr<ISkinMgr> keep(this);  // a receiver may drop the last other reference
        ComPtr<ISkinScheme> scheme = current_;
        const std::vector<HWND> windows(advised_.begin(), advised_.end());
        for (HWND hwnd : windows) {
            if (std::find(advised_.begin(), advised_.end(), hwnd) == advised_.end() || !IsWindow(hwnd)) continue;
            SendMessage(hwnd, WM_THEME_CHANGED, reinterpret_cast<WPARAM>(&theme_.change_note),
                        reinterpret_cast<LPARAM>(scheme.get()));
        }
    }

    ThemeData theme_;
    std::shared_ptr<LayoutMap> layouts_ = std::make_shared<LayoutMap>();
    ComPtr<ISkinScheme> current_;
    std::deque<HWND> advised_;
};

}  // namespace

HRESULT GetSkinMgr(ISkinMgr** out) {
    if (!out) return E_POINTER;
    if (g_manager) {
        *out = g_manager;
        g_manager->AddRef();
        return S_OK;
    }
    const HRESULT hr = CreateInstance<SkinMgr>(IID_ISkinMgr, out);
    if (SUCCEEDED(hr)) g_manager = static_cast<SkinMgr*>(*out);
    return hr;
}

HRESULT GetCurrentScheme(ISkinScheme** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<ISkinMgr> mgr;
    if (FAILED(GetSkinMgr(mgr.put()))) return E_FAIL;
    return mgr->GetScheme(out);
}

namespace {
template <class Change>
HRESULT ChangeCurrentScheme(Change change) {
    ComPtr<ISkinScheme> scheme;
    if (FAILED(GetCurrentScheme(scheme.put())) || !scheme) return E_FAIL;
    change(*scheme);
    return S_OK;
}
}  // namespace

HRESULT SetSchemeTint(COLORREF tint) {
    return ChangeCurrentScheme([tint](ISkinScheme& s) { s.SetTint(tint); });
}

HRESULT ClearSchemeTint() {
    return ChangeCurrentScheme([](ISkinScheme& s) { s.ClearTint(); });
}

int LoadThemeFromWidePath(const wchar_t* path) {
    if (!path) return 1;
    ComPtr<ISkinMgr> mgr;
    if (FAILED(GetSkinMgr(mgr.put()))) return 1;
    return SUCCEEDED(mgr->LoadTheme(WideToUtf8Lossless(path).c_str())) ? 0 : 1;
}

}  // namespace Skin
