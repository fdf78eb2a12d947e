/*
 * Drives playback as a loop of messages. Choosing an item in a list raises an event that leads to
 * PlayCurrent and Open; the service's opened state is posted back and OnPlayNotify then completes
 * the item and starts it. A stopped state clears the item and, unless Stop asked for it, goes on
 * to ChooseNext, which picks another item and so closes the loop. The current item, the cached
 * position and the flags are worked on by the UI-thread half, while the play-thread callbacks
 * merely post to the main window.
 */
#include "ui/player/ui_player.h"

#include <charconv>

#include "core/config.h"
#include "core/media_list.h"
#include "core/parse_number.h"
#include "platform/window/message_queue.h"
#include "ui/commands/controller_messages.h"

namespace orvo {
namespace {

// Set by the constructor, so the newest instance is the one GetSyncPlayer hands out.
UIPlayer* g_ui_player = nullptr;

constexpr int kTickMs = 50;
constexpr int kDefaultPolicy = 2;  // loop
constexpr unsigned kDefaultVolume = 50;

ComPtr<IConfig> Config() {
    ComPtr<IConfig> config;
    GetConfig(config.put());
    return config;
}

ComPtr<IMediaLibrary> Library() {
    ComPtr<IMediaLibrary> library;
    GetMediaLibrary(library.put());
    return library;
}

// Tells the media library what plays, so that it reads the playing item
// from the player service rather than from the file.
void PlayingNow(ComPtr<IMedia>* item, ComPtr<IPlayer>* player) {
    ISyncPlayer* sync = nullptr;
    if (FAILED(GetSyncPlayer(&sync)) || !sync) return;
    sync->GetCurrentMedia(item->put());
    sync->GetPlayer(player->put());
}

// "%f" in the C locale whatever the user's locale is, so that lists written
// under any locale read back the same.
std::wstring FormatSeconds(double seconds) {
    char buffer[64];
    // 3.5 becomes "3.500000". A value too long for the buffer, such as 1e60, reports an error and
    // yields zero instead.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, seconds, std::chars_format::fixed, 6);
    if (ec != std::errc()) return L"0.000000";
    return std::wstring(buffer, end);
}

}  // namespace

HRESULT GetSyncPlayer(ISyncPlayer** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!g_ui_player) return E_FAIL;
    return g_ui_player->QueryInterface(IID_ISyncPlayer, reinterpret_cast<void**>(out));
}

UIPlayer::UIPlayer(const platform::HWND& main_window) : main_window_(main_window) {
    g_ui_player = this;
    detail::SetPlayingQuery(&PlayingNow);
}

UIPlayer::~UIPlayer() {
    // An instance that has been replaced must not unhook its successor.
    if (g_ui_player == this) {
        detail::SetPlayingQuery(nullptr);
        g_ui_player = nullptr;
    }
    media_.Reset();
    player_.Reset();
    // Before the members go: a tick being sent now reaches OnPositionTick,
    // which finds no player and does nothing.
    RealTimer::Stop();
}

// Each interface is a separate base at its own address, so each branch casts to that base before
// the pointer is stored as void. IUnknown gets the same pointer as ISyncPlayer, which keeps one
// identity. No reference is added, as AddRef counts nothing here.
HRESULT UIPlayer::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_ISyncPlayer || iid == IID_IUnknown)
        *out = static_cast<ISyncPlayer*>(this);
    else if (iid == IID_IPlayNotify)
        *out = static_cast<IPlayNotify*>(this);
    else if (iid == IID_IMediaNotify)
        *out = static_cast<IMediaNotify*>(this);
    else if (iid == IID_IEventDispatcher)
        *out = static_cast<IEventDispatcher*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

void UIPlayer::Init() {
    ComPtr<IMediaLibrary> library = Library();
    if (library) MediaReceiver::Advise(library.get());
}

void UIPlayer::Term() {
    if (PlayReceiver::IsAdvised()) PlayReceiver::Unadvise();
    if (MediaReceiver::IsAdvised()) MediaReceiver::Unadvise();
}

// --- play thread ---

void UIPlayer::OnStateChanged(int new_state, int old_state) {
    // Posting keeps the play thread from waiting for the UI thread, at the price that a state may
    // be handled after the player has already been closed or released.
    platform::PostMessage(main_window_, WM_PLAYER_NOTIFY, static_cast<platform::WPARAM>(new_state), old_state);
}

void UIPlayer::OnError(int code, const wchar_t* text) {
    platform::PostMessage(main_window_, WM_PLAYER_ERROR, static_cast<platform::WPARAM>(code),
                          reinterpret_cast<platform::LPARAM>(text));
}

// --- UI thread ---

void UIPlayer::OnCurrentListEvent(int code, IMediaList*, int, int) {
    // This is the link from selection to sound: ChooseNext merely sets an index and relies on this
    // event to open the item.
    if (code == kListCurrentChanged) PlayCurrent();
}

void UIPlayer::FireError(HRESULT result, const wchar_t* where) {
    NotifyAll([&](ISyncPlayEvent* sink) { sink->OnError(result, where); });
}

// The two arguments have no meaning for the player service; they are kept
// for the windows that pass them.
HRESULT UIPlayer::CreatePlayer(int, int) {
    ComPtr<IPlayer> player;
    HRESULT hr = ::orvo::CreatePlayer(player.put(), output_device_);
    // A success code without an object is turned into E_FAIL, so callers can rely on player_ after
    // success.
    if (!player) return FAILED(hr) ? hr : E_FAIL;
    player_ = player;
    // Advised before Init, so that notifications raised from Init onwards have a receiver.
    PlayReceiver::Advise(player_.get());
    return player_->Init();
}

HRESULT UIPlayer::Open(IMedia* item) {
    // Held before the player opens it, because the opened notification is ignored when media_ is
    // empty; a failure below drops it again.
    media_ = ComPtr<IMedia>(item);
    HRESULT hr = E_INVALIDARG;
    if (!item) {
        hr = E_POINTER;
    } else if (!player_) {
        hr = E_UNEXPECTED;
    } else {
        const wchar_t* path = item->GetPath();
        // The URL is used only when the item has no path; with neither, the result stays
        // E_INVALIDARG.
        if (!path || !*path) path = item->GetUrl();
        if (path && *path) hr = player_->Open(path);
    }
    if (FAILED(hr)) media_.Reset();
    return hr;
}

HRESULT UIPlayer::Close() {
    RealTimer::Pause();
    HRESULT hr = player_ ? player_->Close() : S_OK;
    media_.Reset();
    return hr;
}

HRESULT UIPlayer::Play() {
    if (!player_) return S_FALSE;
    HRESULT hr = player_->Play();
    if (FAILED(hr)) return hr;
    // Armed only after the player accepted the call, so a failed start produces no ticks.
    RealTimer::Arm(kTickMs, main_window_);
    return hr;
}

HRESULT UIPlayer::Stop() {
    RealTimer::Pause();
    if (!player_) return S_OK;
    // Only a stop that reaches a player can be followed by its stopped state;
    // without one the flag would swallow the first natural end later on.
    do_not_advance_ = true;
    // The stopped state arrives later in OnPlayNotify, which uses up the flag once and so does not
    // move on to the next item.
    return player_->Stop();
}

HRESULT UIPlayer::Pause() {
    RealTimer::Pause();
    return player_ ? player_->Pause() : S_OK;
}

// Opens the current item but does not start it: Play follows from OnPlayNotify once the player
// reports the opened state. The player is created even when there is no list to play from. Having
// nothing to play is S_OK, whereas a failure to create the player or open the item is also sent to
// the sinks through FireError.
HRESULT UIPlayer::PlayCurrent() {
    ComPtr<IMediaLibrary> library = Library();
    ComPtr<IMediaList> list;
    if (library) {
        library->GetCurrentList(list.put());
        if (list && !list->IsLoaded()) library->LoadList(list.get());
    }
    if (!player_) {
        HRESULT hr = CreatePlayer(0, 0);
        if (FAILED(hr)) {
            FireError(hr, L"ISyncPlayer::CreatePlayer");
            return hr;
        }
    }
    if (!list) return S_OK;
    int index = list->GetCurrentIndex();
    // Covers no selection (-1) and a stale index, for example index 3 in a list of 3 items.
    if (index == -1 || static_cast<unsigned>(index) >= list->GetCount()) return S_OK;
    ComPtr<IMedia> item;
    HRESULT hr = list->GetItem(index, item.put());
    if (FAILED(hr) || !item) return FAILED(hr) ? hr : E_FAIL;
    if (media_) Close();
    hr = Open(item.get());
    if (FAILED(hr)) FireError(hr, L"ISyncPlayer::Open");
    return hr;
}

HRESULT UIPlayer::ReleasePlayer() {
    if (PlayReceiver::IsAdvised()) PlayReceiver::Unadvise();
    player_.Reset();
    // The next player starts at its own level, so the stored volume has to be applied again; until
    // then GetVolume reads the configuration.
    volume_applied_ = false;
    return S_OK;
}

HRESULT UIPlayer::Seek(double seconds) {
    if (!player_) return S_OK;
    HRESULT hr = player_->Seek(seconds);
    // Cached at once, so that GetPosition gives the target before the next tick refreshes it.
    position_ = seconds;
    return hr;
}

HRESULT UIPlayer::GetPosition(double* seconds) {
    if (!seconds) return E_POINTER;
    *seconds = position_;
    return S_OK;
}

HRESULT UIPlayer::GetState(int* state) {
    if (!state) return E_POINTER;
    *state = kPlayClosed;
    return player_ ? player_->GetState(state) : S_OK;
}

HRESULT UIPlayer::GetVolume(unsigned* volume) {
    if (!volume) return E_POINTER;
    // Before ApplyVolume has run, the player's level says nothing about the user's setting, so the
    // configuration answers instead. If no volume is stored there, 50 is returned and written
    // back.
    if (player_ && volume_applied_) {
        int v = 0;
        HRESULT hr = player_->GetVolume(&v);
        *volume = static_cast<unsigned>(v);
        return SUCCEEDED(hr) ? S_OK : hr;
    }
    ComPtr<IConfig> config = Config();
    unsigned stored = 0;
    if (ReadConfigNumber(config.get(), L"p.volume", &stored)) {
        *volume = stored;
    } else {
        *volume = kDefaultVolume;
        if (config) config->SetInt(L"p.volume", static_cast<int>(kDefaultVolume));
    }
    return S_OK;
}

HRESULT UIPlayer::SetVolume(int volume) {
    if (player_) {
        HRESULT hr = player_->SetVolume(volume);
        // A volume the player refuses is not stored.
        if (FAILED(hr)) return hr;
    }
    if (ComPtr<IConfig> config = Config()) config->SetInt(L"p.volume", volume);
    return S_OK;
}

HRESULT UIPlayer::Reserved1(int value) { return player_ ? player_->Reserved14(value) : S_OK; }

HRESULT UIPlayer::Reserved2(int value) {
    if (player_) player_->Reserved15(value);
    return S_OK;
}

// S_FALSE marks the absence of a player but still passes SUCCEEDED, so callers that care must
// compare the code itself.
HRESULT UIPlayer::EnableSpectrum(bool on) { return player_ ? player_->EnableSpectrum(on) : S_FALSE; }

HRESULT UIPlayer::GetVisualData(double position, TimedLevel* levels) {
    return player_ ? player_->GetVisualData(position, levels) : S_FALSE;
}

HRESULT UIPlayer::EnableEQ(bool on) { return player_ ? player_->EnableEQ(on) : S_FALSE; }

HRESULT UIPlayer::GetEQBand(int band, short* gain) { return player_ ? player_->GetEQBand(band, gain) : S_FALSE; }

HRESULT UIPlayer::SetEQBand(int band, int gain) { return player_ ? player_->SetEQBand(band, gain) : S_FALSE; }

HRESULT UIPlayer::IsEQEnabled(bool* on) {
    if (!on) return E_POINTER;
    *on = false;
    return player_ ? player_->IsEQEnabled(on) : S_FALSE;
}

HRESULT UIPlayer::GetBufferPercent(int* percent) {
    return player_ ? player_->GetBufferPercent(percent) : S_FALSE;
}

HRESULT UIPlayer::GetCurrentMedia(IMedia** out) {
    if (!out) return E_POINTER;
    *out = media_.get();
    if (*out) (*out)->AddRef();
    return S_OK;
}

HRESULT UIPlayer::GetPlayer(IPlayer** out) {
    if (!out) return E_POINTER;
    *out = player_.get();
    if (*out) (*out)->AddRef();
    return S_OK;
}

void UIPlayer::ApplyVolume() {
    if (!player_) return;
    ComPtr<IConfig> config = Config();
    if (!config) return;
    unsigned volume = 0;
    // Muting silences the player without touching p.volume, so the stored level is still there
    // when the mute is lifted.
    if (config->GetBool(L"p.mute"))
        player_->SetVolume(0);
    else if (ReadConfigNumber(config.get(), L"p.volume", &volume))
        player_->SetVolume(static_cast<int>(volume));
}

platform::LRESULT UIPlayer::OnPlayNotify(int new_state, int old_state) {
    bool ended = false;
    if (new_state == kPlayOpened) {
        // A notification posted before a close or a release arrives late:
        // there is nothing left to complete or play.
        if (player_ && media_) {
            // Done once per player, on its first opened item; ReleasePlayer clears the flag.
            if (!volume_applied_) {
                volume_applied_ = true;
                ApplyVolume();
            }
            ComPtr<IMediaLibrary> library = Library();
            if (!media_->IsReady()) {
                player_->GetMediaInfo(media_.get(), nullptr);
                if (library) library->TouchCurrentItem(media_.get(), true);
            }
            // Zero means the duration is still unknown although the tags are there. The player is
            // asked, and 187.25 seconds is stored as "187.250000".
            if (media_->IsReady() && media_->GetDuration() == 0) {
                double duration = 0;
                if (SUCCEEDED(player_->GetDuration(&duration))) {
                    media_->SetProperty(L"duration", FormatSeconds(duration).c_str());
                    if (library) library->TouchCurrentItem(media_.get(), true);
                }
            }
            media_->SetError(false);
            // A sink may close the player while being told, which would empty media_; this extra
            // reference keeps the item alive for the remaining sinks.
            ComPtr<IMedia> opened = media_;
            NotifyAll([&](ISyncPlayEvent* sink) { sink->OnMediaOpened(opened.get()); });
            Play();
        }
    } else if (new_state == kPlayStopped) {
        position_ = 0;
        Close();
        media_.Reset();
        ended = true;
    }
    // Sinks hear of the stop first, then of the end, and only afterwards is another item chosen,
    // so their handlers still run before the next item is opened.
    NotifyAll([&](ISyncPlayEvent* sink) { sink->OnNotify(new_state, old_state); });
    if (ended) {
        NotifyAll([](ISyncPlayEvent* sink) { sink->OnEnd(); });
        if (do_not_advance_)
            do_not_advance_ = false;
        else
            PlayNext();
    }
    return 0;
}

platform::LRESULT UIPlayer::OnPlayError(int, const wchar_t*) {
    if (media_) {
        media_->SetError(true);
        media_.Reset();
    }
    ComPtr<IConfig> config = Config();
    // Without a configuration, playback moves on after an error.
    if (!config || !config->GetBool(L"main.stop-error")) ChooseNext(true);
    return 0;
}

platform::LRESULT UIPlayer::OnPositionTick() {
    // A tick sent just before a close can still arrive when there is nothing left to measure.
    if (!player_ || !media_) return 0;
    double old = position_;
    player_->GetPosition(&position_);
    // Copied because a sink that seeks changes position_, and all sinks should get the same pair
    // of values.
    double now = position_;
    NotifyAll([&](ISyncPlayEvent* sink) { sink->OnPosition(old, now); });
    return 0;
}

void UIPlayer::PlayNext() { ChooseNext(false); }

// Asks the current list for its next item and, when it has none, may step to the following list
// and ask again. The list index rises with each pass, so the search ends at the last list at the
// latest.
void UIPlayer::ChooseNext(bool after_failure) {
    if (!player_) CreatePlayer(0, 0);
    int policy = kDefaultPolicy;
    unsigned parsed = 0;
    ComPtr<IConfig> config = Config();
    if (ReadConfigNumber(config.get(), L"ml.nextpolicy", &parsed)) policy = static_cast<int>(parsed);
    ComPtr<IMediaLibrary> library = Library();
    if (!library) return;
    for (;;) {
        int list_index = library->GetCurrentIndex();
        ComPtr<IMediaList> list;
        if (FAILED(library->GetCurrentList(list.put())) || !list) return;
        if (!list->IsLoaded()) library->LoadList(list.get());
        int next = list->NextIndex(policy);
        if (next != -1) {
            // The item that just failed is still the current one; choosing it
            // again would reopen it for ever.
            if (after_failure && next == list->GetCurrentIndex()) return;
            list->SetCurrentIndex(next);  // its current-item event plays it
            return;
        }
        // Policy 0 never goes on to another list, whatever ml.autoswitchlist says.
        if (policy == 0) return;
        if (!config || !config->GetBool(L"ml.autoswitchlist")) return;
        // With 3 lists and list 2 current, 2 + 1 reaches the count and the search ends without
        // wrapping to the first.
        if (static_cast<unsigned>(list_index + 1) >= library->GetCount()) return;
        library->SetCurrentIndex(list_index + 1);
    }
}

}  // namespace orvo
