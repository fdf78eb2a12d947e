#include "app/main_app.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <system_error>

#include "app/exit_deadline.h"
#include "app/list_registry.h"
#include "base/string_conversions.h"
#include "base/worker_queue.h"
#include "core/handed_path.h"
#include "core/media_files.h"
#include "core/media_list.h"
#include "core/parse_number.h"
#include "engine/http_service.h"
#include "online/download_list_link.h"
#include "online/file_downloader.h"
#include "online/http_session.h"
#include "online/service_addresses.h"
#include "online/usage_reporter.h"
#include "platform/com/module.h"
#include "platform/msgbox/message_box.h"
#include "platform/shell/spawn.h"
#include "platform/shell/special_folders.h"
#include "platform/text_encoding.h"
#include "platform/tick.h"
#include "platform/tray/tray_icon.h"
#include "platform/widgets/widget_windows.h"
#include "platform/window/message_queue.h"
#include "platform/window/window_pos.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/controller_messages.h"
#include "ui/dialogs/lrc_upload_dlg.h"
#include "ui/dialogs/lyrics_dialogs.h"
#include "ui/dialogs/open_files_dialog.h"
#include "ui/dialogs/open_url_dlg.h"
#include "ui/main/frame_mini_ctrl.h"
#include "ui/main/frame_play_control.h"
#include "ui/options/option_dialog.h"
#include "ui/songlist/list_commands.h"

namespace orvo {
namespace {

namespace fs = std::filesystem;

// The maker's pages, opened in the desktop's browser.
constexpr char kHomePage[] = "https://www.orvo.kelda.example/";
constexpr char kHelpPage[] = "https://www.orvo.kelda.example/help.html";
constexpr char kBugPage[] = "https://www.orvo.kelda.example/bug.html";

constexpr int kSeekStepSeconds = 5;

// How long an exit may take from the exit command on, and the least left to
// the shut-down once the saves are done.
constexpr std::chrono::milliseconds kExitGrace{1500};
constexpr std::chrono::milliseconds kExitGraceMinimum{200};
// How long a termination signal leaves the process from the signal on: room
// for a UI thread that takes it to save and end by its own deadline, so that
// only a UI thread that never gets to it is cut short.
constexpr std::chrono::milliseconds kSignalExitDeadline = 2 * kExitGrace;

// Set when a termination signal asked for the exit: nobody is there to answer.
std::atomic<bool> g_exit_on_signal{false};
// The exit status once the exit command saved everything; -1 before.
std::atomic<int> g_exit_status{-1};

std::wstring Wide(const std::string& utf8) { return netbase::Utf8ToWide(utf8); }
std::string Utf8(const wchar_t* wide) { return netbase::WideToUtf8(wide ? wide : L""); }

std::wstring Setting(IConfig* config, const wchar_t* key) {
    const wchar_t* value = config->GetString(key);
    return value ? value : L"";
}

fs::path DataPath(IConfig* config, const char* name) { return fs::path(Utf8(config->GetString(L"run.data"))) / name; }

void CreateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
}

template <class Frame>
bool HasWindow(const std::unique_ptr<Frame>& frame) {
    return frame && platform::IsWindow(frame->hwnd());
}

template <class Frame>
bool Shown(const std::unique_ptr<Frame>& frame) {
    return HasWindow(frame) && platform::IsWindowVisible(frame->hwnd()) && !platform::IsIconic(frame->hwnd());
}

}  // namespace

float ElapsedSeconds() {
    static bool first = true;
    static uint32_t last = 0;
    const uint32_t now = platform::GetTickCount();
    const uint32_t previous = last;
    last = now;
    if (first) {
        first = false;
        return 1.0f;
    }
    return static_cast<float>(now - previous) / 1000.0f;
}

CMainApp::CMainApp() : player_(window_), reporter_(std::make_unique<online::UsageReporter>(online::kPlayerVersion)) {
    reporter_->Init();
}

CMainApp::~CMainApp() {
    auto_update_.reset();
    // A sender still running goes on without the reporter.
    reporter_->Shutdown();
    reporter_.reset();
    DestroyWindow();
}

// --- start and stop ---

bool CMainApp::Start(IConfig* config, const std::wstring& command_line) {
    config_ = ComPtr<IConfig>(config);
    reporter_->Report(online::kReportStart, false);
    ResolveDirectories();
    ConfigureHttpStreams();
    LoadSettings();
    if (!config->GetString(L"main.save-dir")) {
        const std::string save_dir = platform::MusicFolder() + "/音乐Orvo";
        std::error_code error;
        if (!fs::is_directory(save_dir, error)) CreateFolder(save_dir);
        config->SetString(L"main.save-dir", Wide(save_dir).c_str());
    }
    window_ = Create(kControllerClass, platform::HWND_MESSAGE, L"", platform::WS_POPUP);
    if (!window_) return false;

    GetMediaLibrary(library_.put());
    if (!library_) return false;
    LoadLists();
    unsigned current = 0;
    if (!ReadConfigNumber(config, L"ml.current-list", &current) || current >= library_->GetCount()) current = 0;
    library_->SetCurrentIndex(static_cast<int>(current));
    player_.Init();
    LoadCurrentList(command_line);
    autosave_ = std::make_unique<ListAutosave>(config, library_.get());
    platform::SetTimer(window_, kListSaveTimer, 1000);

    // Hidden at start only into a tray that is there to bring the frames back.
    if (!config->GetBool(L"main.hide-startup") || !FramesCanHide()) {
        if (config->GetBool(L"ui.minimode"))
            ShowMiniMode(true);
        else
            ShowFullMode(true);
    }
    if (config->GetBool(L"run.check-update")) StartUpdateCheck();
    platform::SetTimer(window_, kDownloadTimer, 1000);
    ReportRegistryDamage();
    return true;
}

void CMainApp::ReportRegistryDamage() {
    const RegistryDamage& damage = registry_damage_;
    if (damage.file.empty()) return;
    if (!Shown(full_frame_) && !Shown(mini_frame_)) {
        if (damage.copy.empty())
            std::fprintf(stderr, "orvo: the list registry %s is damaged or unreadable; the lists that could be read "
                                 "are used, and the file is left as it is\n", damage.file.c_str());
        else
            std::fprintf(stderr, "orvo: the list registry %s was damaged; the lists that could be read are kept, "
                                 "and the damaged file is kept as %s\n", damage.file.c_str(), damage.copy.c_str());
        return;
    }
    std::wstring text = L"播放列表记录文件已损坏：\n" + platform::LegacyNameToWide(damage.file) + L"\n";
    text += damage.copy.empty() ? L"能读出的列表已载入，该文件保持原样。"
                                : L"能读出的列表已保留，损坏的原文件另存为：\n" + platform::LegacyNameToWide(damage.copy);
    // Asked once the message loop runs, so that the start is not held up.
    auto* work = new std::function<void()>([text] {
        platform::MessageBox(nullptr, text.c_str(), L"音乐Orvo", platform::MB_OK | platform::MB_ICONWARNING);
    });
    if (!platform::PostMessage(window_, WM_UPDATE_WORK, 0, reinterpret_cast<platform::LPARAM>(work))) delete work;
}

void CMainApp::ConfigureHttpStreams() {
    // The service table's entries for the music service's script server, home
    // page and cookie domain; until the table has them the stream sends
    // neither cookies nor a Referer.
    engine::set_http_service({online::ServiceAddress("script"), online::ServiceAddress("home"),
                              online::ServiceAddress("cookie-domain")});
}

void CMainApp::StartUpdateCheck() {
    const platform::HWND window = window_;
    auto_update_ = std::make_unique<AutoUpdate>(
        platform::ModuleFolder(), UpdateDescriptionUrl(online::ServiceAddress(online::kUpdateServer)),
        [window](std::function<void()> work) {
            auto* posted = new std::function<void()>(std::move(work));
            if (!platform::PostMessage(window, WM_UPDATE_WORK, 0, reinterpret_cast<platform::LPARAM>(posted)))
                delete posted;
        },
        [] { return static_cast<uint64_t>(std::time(nullptr)); });
    auto_update_->Check();
}

void CMainApp::ResolveDirectories() {
    config_->SetString(L"run.bin", Wide(platform::ModuleFolder()).c_str());
    config_->SetString(L"run.common-data", Wide(platform::CommonAppDataFolder() + "/orvo").c_str());
    const std::string data = platform::UserAppDataFolder() + "/orvo";
    config_->SetString(L"run.data", Wide(data).c_str());
    CreateFolder(data);
}

void CMainApp::LoadSettings() {
    if (SUCCEEDED(config_->Load(Wide(DataPath(config_.get(), "orvo.ini").string()).c_str()))) return;
    static const wchar_t* const kDefaults[][2] = {
        {L"main.send_to_msn", L"1"}, {L"main.startup-play", L"1"},  {L"main.show-trayicon", L"1"},
        {L"lyrics.auto-load", L"1"}, {L"lyrics.auto-assign", L"1"}, {L"ml.nextpolicy", L"2"},
        {L"p.show-visual", L"1"},    {L"ui.show-medialist", L"1"},  {L"ui.show-lyrics", L"1"},
        {L"ml.load-search-result", L"0"},
    };
    for (const auto& entry : kDefaults) config_->SetString(entry[0], entry[1]);
}

// The current list is loaded; the command line's path is appended to it and
// played, or without one the remembered item plays when start-up play is on.
void CMainApp::LoadCurrentList(const std::wstring& command_line) {
    if (!command_line.empty()) {
        if (ComPtr<IMediaList> user_list = FirstUserList(library_.get())) library_->SetCurrentList(user_list.get());
    }
    const int index = library_->GetCurrentIndex();
    if (index < 0 || static_cast<unsigned>(index) >= library_->GetCount()) return;
    ComPtr<IMediaList> list;
    if (FAILED(library_->GetList(index, list.put())) || !list) return;
    library_->LoadList(list.get());
    if (!command_line.empty()) {
        AppendAndPlay(list.get(), command_line);
        return;
    }
    if (!config_->GetBool(L"main.startup-play") || list->GetCount() == 0) return;
    unsigned item = static_cast<unsigned>(-1);
    if (!ReadConfigNumber(config_.get(), L"ml.current-item", &item)) item = static_cast<unsigned>(-1);
    if (item == static_cast<unsigned>(-1)) item = static_cast<unsigned>(list->NextIndex(ReadPolicy()));
    if (item >= list->GetCount()) item = 0;
    list->SetCurrentIndex(static_cast<int>(item));
}

void CMainApp::Stop(IConfig* config) {
    platform::KillTimer(window_, kDownloadTimer);
    platform::KillTimer(window_, kListSaveTimer);
    autosave_.reset();
    // Saved already when the exit command ended the loop.
    if (!saved_) SaveState(config);
    player_.Term();
    library_.Reset();
    // The download manager's thread is stopped and joined first (unfinished
    // downloads keep their ".zv"), then the process-wide HTTP task session
    // goes (its thread stopped and joined), then every other network thread
    // is stopped and joined with the registry, so none outlives the
    // program's static objects.
    ShutdownFileDownloader();
    ReleaseHttpSession();
    netbase::MessageQueueRegistry::Shutdown();
}

void CMainApp::SaveState(IConfig* config) {
    saved_ = true;
    const fs::path data = Utf8(config->GetString(L"run.data"));
    CreateFolder(data);
    auto failed = [this](const fs::path& path) {
        const int error = errno;
        std::fprintf(stderr, "orvo: could not save %s: %s\n", path.string().c_str(), std::strerror(error));
        save_failures_.push_back(path.string());
    };
    if (library_) {
        for (unsigned i = 0; i < library_->GetCount(); ++i) {
            ComPtr<IMediaList> list;
            if (FAILED(library_->GetList(static_cast<int>(i), list.put())) || !list) continue;
            if (!list->IsModified() || !list->IsLoaded()) continue;
            errno = 0;
            if (FAILED(library_->SaveList(list.get(), 1))) failed(data / Utf8(list->GetFileName()));
        }
    }
    errno = 0;
    if (!SaveLists()) failed(data / "mlib.conf");
    errno = 0;
    if (FAILED(config->Save(Wide((data / "orvo.ini").string()).c_str()))) failed(data / "orvo.ini");
}

void CMainApp::ReportSaveFailures(platform::HWND owner) {
    if (save_failures_.empty()) return;
    std::vector<std::wstring> paths;
    // Byte for byte: a GBK folder name is shown readably, not as marks.
    for (const std::string& path : save_failures_) paths.push_back(platform::Utf8ToWideLossless(path));
    const std::wstring text = ui::UnsavedFilesText(L"退出时未能保存以下文件，本次运行的更改已丢失：", paths);
    platform::MessageBox(owner, text.c_str(), ui::kProgramCaption, platform::MB_OK | platform::MB_ICONERROR);
}

bool CMainApp::LoadLists() {
    // The download manager is made here (it starts its network thread and
    // asks for the music service's cookies); every download list gets its
    // reports.
    FileDownloader* downloader = GetFileDownloader();
    return LoadListRegistry(
        config_.get(), library_.get(), [downloader](IMediaList* list) { ConnectDownloadList(downloader, list); },
        &registry_damage_);
}

bool CMainApp::SaveLists() {
    if (!library_) return true;
    return SaveListRegistry(config_.get(), library_.get());
}

IMediaList* CMainApp::GetCurrentList() {
    if (!library_) return nullptr;
    ComPtr<IMediaList> list;
    if (FAILED(library_->GetCurrentList(list.put()))) return nullptr;
    return list.get();  // the library keeps its lists
}

IMedia* CMainApp::GetCurrentItem() {
    IMediaList* list = GetCurrentList();
    if (!list || list->GetCurrentIndex() == -1) return nullptr;
    ComPtr<IMedia> item;
    if (FAILED(list->GetItem(list->GetCurrentIndex(), item.put()))) return nullptr;
    return item.get();  // the list keeps its items
}

void CMainApp::PostCommand(unsigned id) {
    ISyncPlayer* player = nullptr;
    if (FAILED(GetSyncPlayer(&player)) || !player) return;
    platform::PostMessage(player->GetMainWindow(), platform::WM_COMMAND, id, 0);
}

// --- messages ---

platform::LRESULT CMainApp::WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) {
    platform::LRESULT result = 0;
    if (ProcessTrayMessage(msg, wparam, lparam, result)) return result;
    switch (msg) {
    case platform::WM_CREATE:
        return OnCreate();
    case platform::WM_DESTROY:
        OnDestroy();
        return 0;
    case platform::WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const platform::COPYDATASTRUCT*>(lparam));
    case platform::WM_COMMAND:
        OnCommand(platform::LOWORD(wparam));
        return 0;
    case platform::WM_TIMER:
        OnTimer(wparam);
        return 0;
    case WM_TIMER_TICK:
        return player_.OnPositionTick();
    case WM_PLAYER_NOTIFY:
        return player_.OnPlayNotify(static_cast<int>(wparam), static_cast<int>(lparam));
    case WM_PLAYER_ERROR:
        return player_.OnPlayError(static_cast<int>(wparam), reinterpret_cast<const wchar_t*>(lparam));
    case WM_FILL_FRAME_MENU:
        FillFrameMenu(reinterpret_cast<platform::HMENU>(wparam));
        return 0;
    case WM_UPDATE_WORK: {
        const std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
        if (work && *work) (*work)();
        return 0;
    }
    default:
        return WindowImpl::WindowProc(msg, wparam, lparam);
    }
}

platform::LRESULT CMainApp::OnCreate() {
    // The window holds the module from its creation to its destruction, so an
    // automation client's release never ends the program under the user.
    platform::ComModule::Lock();
    if (config_ && config_->GetBool(L"main.show-trayicon"))
        InstallIcon(L"Orvo播放器", platform::LoadProgramIcon(kMainMenuResource), kMainMenuResource, kTrayDefaultItem);
    return 0;
}

void CMainApp::OnDestroy() {
    player_.ReleasePlayer();
    RemoveIcon();
    platform::ComModule::Unlock();
    platform::PostQuitMessage(0);
}

// A second instance's text reaches the controller only when there is no full
// window to take it (mini mode, frames hidden in the tray): the controller
// plays it itself instead of dropping it, then shows the full window.
platform::LRESULT CMainApp::OnCopyData(const platform::COPYDATASTRUCT* data) {
    if (data && data->dwData == 1 && data->lpData && data->cbData >= sizeof(wchar_t)) {
        const auto* text = static_cast<const wchar_t*>(data->lpData);
        const size_t length = data->cbData / sizeof(wchar_t);
        PlayHandedOverText(library_.get(), std::wstring(text, wcsnlen(text, length)));
    }
    ShowFullMode(true);
    return 0;
}

void CMainApp::OnTimer(platform::UINT_PTR id) {
    if (id == kIdleTimer)
        idle_host_.RunNext(0);
    else if (id == kDownloadTimer)
        GetFileDownloader()->Tick(ElapsedSeconds());
    else if (id == kListSaveTimer && autosave_ && !saved_)
        autosave_->Poll(std::chrono::steady_clock::now());
}

void CMainApp::ToggleSetting(const wchar_t* key) { config_->SetInt(key, config_->GetBool(key) ? 0 : 1); }

int CMainApp::ReadPolicy() {
    unsigned policy = kPlayLoop;
    if (!ReadConfigNumber(config_.get(), L"ml.nextpolicy", &policy)) policy = kPlayLoop;
    return static_cast<int>(policy);
}

void CMainApp::OnCommand(unsigned id) {
    switch (id) {
    case ID_REARRANGE: Rearrange(); return;
    case ID_EXIT: OnExit(); return;
    case ID_OPTIONS:
    case ID_OPTIONS_2:
    case ID_OPTIONS_3: ui::ShowOptionsDialog(ui::kGeneralPage); return;
    case ID_ABOUT: ui::ShowOptionsDialog(ui::kAboutPage); return;
    case ID_HOME_PAGE: platform::ShellOpen(kHomePage); return;
    case ID_HELP_PAGE: platform::ShellOpen(kHelpPage); return;
    case ID_BUG_PAGE: platform::ShellOpen(kBugPage); return;
    case ID_PLAY: TogglePlay(); return;
    case ID_PAUSE: player_.Pause(); return;
    case ID_STOP: player_.Stop(); return;
    case ID_SEEK_BACK: SeekBackward(); return;
    case ID_SEEK_FORWARD: SeekForward(); return;
    case ID_PREV: PlayPrevious(); return;
    case ID_NEXT: player_.PlayNext(); return;
    case ID_OPEN_FILE: OpenFiles(); return;
    case ID_OPEN_URL: OpenUrl(); return;
    case ID_CLOSE_FILE: CloseMedia(); return;
    case ID_TOGGLE_LYRICS:
    case ID_TOGGLE_EQ:
    case ID_TOGGLE_PLAYLIST: ForwardFrameCommand(id); return;
    case ID_APPLY_VOLUME: player_.ApplyVolume(); return;
    case ID_VISUAL_OFF:
    case ID_VISUAL_ON: ToggleSetting(L"p.show-visual"); return;
    case ID_LYRICS_SEARCH: {
        // Also without a current item: the user types what to look for.
        CLyricsSearchDlg dialog(GetCurrentItem());
        dialog.DoModal(platform::GetActiveWindow());
        return;
    }
    case ID_LYRICS_ASSIGN:
        if (IMedia* item = GetCurrentItem()) {
            CLyricsAssignDlg dialog(item);
            dialog.DoModal(platform::GetActiveWindow());
        }
        return;
    case ID_LYRICS_UPLOAD: {
        CLrcUploadDlg dialog;
        dialog.DoModal(platform::GetActiveWindow());
        return;
    }
    case ID_SKIN_DEFAULT:
        SelectTheme(L"skin/default.conf");
        PostCommand(ID_REARRANGE);
        return;
    case ID_HIDE_FRAMES: HideFrames(); return;
    case ID_AUTOSWITCH_LIST: ToggleSetting(L"ml.autoswitchlist"); return;
    case ID_SHOW_MAIN:
    case ID_FULL_MODE: ShowFullFromCommand(); return;
    case ID_STAY_ON_TOP: SetStayOnTop(); return;
    case ID_MINI_MODE: ShowMiniFromCommand(); return;
    default: break;
    }
    if (id >= ID_PLAYMODE_FIRST && id <= ID_PLAYMODE_LAST) {
        config_->SetInt(L"ml.nextpolicy", static_cast<int>(id - ID_PLAYMODE_FIRST));
    } else if (id >= ID_SKIN_FIRST && id <= ID_SKIN_LAST) {
        const size_t n = id - ID_SKIN_FIRST;
        if (theme_list_ && n < theme_list_->size()) SelectTheme((*theme_list_)[n].path);
    }
}

// --- frames ---

// Without a tray host the frames minimise instead of hiding, so the player
// stays reachable.
bool CMainApp::FramesCanHide() const { return icon_installed() && platform::TrayHostAvailable(); }

void CMainApp::ShowTrayMenu(platform::UINT, platform::UINT default_item) {
    const platform::UINT chosen = TrackSharedMenu(window_, theme_list_, config_.get(), default_item);
    if (chosen) platform::SendMessage(window_, platform::WM_COMMAND, chosen, 0);
}

void CMainApp::FillFrameMenu(platform::HMENU popup) { FillSharedMenu(popup, theme_list_, config_.get()); }

void CMainApp::ShowFullMode(bool show) {
    if (!show) {
        // Destroying the window saves its place; the object goes with it.
        full_frame_.reset();
        theme_list_.reset();
        return;
    }
    ShowFullWindow();
    config_->SetInt(L"ui.minimode", 0);
}

void CMainApp::ShowFullWindow() {
    if (!skin_mgr_) LoadThemeFromConfig();
    if (!full_frame_) full_frame_ = std::make_unique<ui::FramePlayControl>();
    if (!HasWindow(full_frame_) && !full_frame_->CreateMainFrame(&player_)) {
        full_frame_.reset();
        return;
    }
    platform::ShowWindow(full_frame_->hwnd(), platform::SW_SHOW);
}

void CMainApp::ShowMiniMode(bool show) {
    if (!show) {
        // Destroying the window saves its place; the object goes with it.
        mini_frame_.reset();
        config_->SetInt(L"ui.minimode", 0);
        return;
    }
    ShowMiniWindow();
    config_->SetInt(L"ui.minimode", 1);
}

void CMainApp::ShowMiniWindow() {
    if (!skin_mgr_) LoadThemeFromConfig();
    if (!mini_frame_) mini_frame_ = std::make_unique<ui::FrameMiniCtrl>();
    if (!HasWindow(mini_frame_) && !mini_frame_->CreateMainFrame(&player_)) {
        mini_frame_.reset();
        return;
    }
    platform::ShowWindow(mini_frame_->hwnd(), platform::SW_SHOW);
}

void CMainApp::ShowFullFromCommand() {
    ShowMiniMode(false);
    ShowFullMode(true);
    if (HasWindow(full_frame_)) {
        if (platform::IsIconic(full_frame_->hwnd())) platform::ShowWindow(full_frame_->hwnd(), platform::SW_RESTORE);
        full_frame_->BringToFront();
    }
    config_->SetInt(L"ui.minimode", 0);
}

void CMainApp::ShowMiniFromCommand() {
    ShowFullMode(false);
    ShowMiniMode(true);
    if (HasWindow(mini_frame_)) {
        if (platform::IsIconic(mini_frame_->hwnd())) platform::ShowWindow(mini_frame_->hwnd(), platform::SW_RESTORE);
        mini_frame_->BringToFront();
    }
    config_->SetInt(L"ui.minimode", 1);
}

void CMainApp::HideFrames() {
    if (!FramesCanHide()) {
        if (HasWindow(full_frame_)) platform::ShowWindow(full_frame_->hwnd(), platform::SW_MINIMIZE);
        if (HasWindow(mini_frame_)) platform::ShowWindow(mini_frame_->hwnd(), platform::SW_MINIMIZE);
        return;
    }
    ShowFullMode(false);
    ShowMiniMode(false);
}

void CMainApp::Rearrange() {
    const bool mini = config_->GetBool(L"ui.minimode");
    if (mini)
        ShowMiniMode(false);
    else
        ShowFullMode(false);
    config_->RemovePrefix(L"ui.place-");
    if (mini) {
        ShowMiniMode(true);
        if (HasWindow(mini_frame_)) mini_frame_->BringToFront();
    } else {
        ShowFullMode(true);
        if (HasWindow(full_frame_)) full_frame_->BringToFront();
    }
}

// A mini controller that minimised itself into the tray comes back as the
// mini controller: mini mode is still on, so the full window would be the
// wrong one.
void CMainApp::ToggleShown() {
    if (config_->GetBool(L"ui.minimode")) {
        if (Shown(mini_frame_))
            ShowMiniMode(false);
        else
            ShowMiniFromCommand();
        return;
    }
    if (Shown(full_frame_))
        ShowFullMode(false);
    else
        ShowFullFromCommand();
}

void CMainApp::ForwardFrameCommand(unsigned id) {
    const platform::WPARAM command = platform::MAKEWPARAM(id, 0);
    if (config_->GetBool(L"ui.minimode")) {
        if (HasWindow(mini_frame_)) platform::SendMessage(mini_frame_->hwnd(), platform::WM_COMMAND, command, 0);
    } else if (HasWindow(full_frame_)) {
        platform::SendMessage(full_frame_->hwnd(), platform::WM_COMMAND, command, 0);
    }
}

void CMainApp::SetStayOnTop() {
    const bool on_top = !config_->GetBool(L"ui.staytop");
    if (config_->GetBool(L"ui.minimode")) {
        if (HasWindow(mini_frame_)) mini_frame_->SetStayOnTop(on_top);
    } else if (HasWindow(full_frame_)) {
        full_frame_->SetStayOnTop(on_top);
    }
    config_->SetInt(L"ui.staytop", on_top ? 1 : 0);
}

bool CMainApp::LoadThemeFromConfig() {
    if (!skin_mgr_) Skin::GetSkinMgr(skin_mgr_.put());
    if (!skin_mgr_) return false;
    const std::string bin = Utf8(config_->GetString(L"run.bin"));
    const bool named = config_->GetString(L"main.theme-file") != nullptr;
    std::string theme = named ? Utf8(config_->GetString(L"main.theme-file")) : std::string(kDefaultTheme);
    bool loaded = SUCCEEDED(skin_mgr_->LoadTheme((fs::path(bin) / theme).string().c_str()));
    if (!loaded) {
        theme = kDefaultTheme;
        loaded = SUCCEEDED(skin_mgr_->LoadTheme((fs::path(bin) / theme).string().c_str()));
    }
    if (!named && loaded) config_->SetString(L"main.theme-file", Wide(theme).c_str());
    return true;
}

void CMainApp::SelectTheme(const std::wstring& path) {
    if (config_->GetString(L"main.theme-file") && Setting(config_.get(), L"main.theme-file") == path) return;
    config_->SetString(L"main.theme-file", path.c_str());
    config_->RemovePrefix(L"ui.place-");
    LoadThemeFromConfig();
}

// --- playback ---

void CMainApp::TogglePlay() {
    int state = 0;
    player_.GetState(&state);
    if (state == kPlayPaused)
        player_.Play();
    else
        player_.PlayCurrent();
}

void CMainApp::CloseMedia() {
    int state = 0;
    player_.GetState(&state);
    switch (state) {
    case kPlayClosed: player_.ReleasePlayer(); break;
    case kPlayPaused:
    case kPlayPlaying:
    case kPlayOpened: player_.Stop(); break;  // the stop notification then closes the track
    default:
        player_.Close();
        player_.ReleasePlayer();
        break;
    }
}

void CMainApp::SeekBackward() {
    int state = 0;
    double position = 0;
    player_.GetState(&state);
    if ((state != kPlayPaused && state != kPlayPlaying) || FAILED(player_.GetPosition(&position))) return;
    player_.Seek(position > kSeekStepSeconds ? position - kSeekStepSeconds : 0);
}

void CMainApp::SeekForward() {
    int state = 0;
    double position = 0;
    player_.GetState(&state);
    if ((state != kPlayPaused && state != kPlayPlaying) || FAILED(player_.GetPosition(&position))) return;
    player_.Seek(position + kSeekStepSeconds);
}

void CMainApp::PlayPrevious() {
    const int policy = ReadPolicy();
    IMediaList* list = GetCurrentList();
    if (!list || policy < kPlaySingle || policy > kPlayRandom) return;
    const int index = list->PrevIndex(policy);
    if (index != -1) list->SetCurrentIndex(index);
}

void CMainApp::OnExit() {
    // Once is enough: a signal while the question below is up ends the
    // process instead (ExitOnSignal).
    if (saved_) return;
    const auto exit_start = std::chrono::steady_clock::now();
    const bool window_shown = Shown(full_frame_) || Shown(mini_frame_);
    ShowFullMode(false);
    // The mini controller goes too, while the settings can still be saved
    // (its place and the strip's "ui.show-lyrics"); mini mode stays on for
    // the next start.
    mini_frame_.reset();
    // Lists and settings are saved before the player is touched, so an
    // engine that does not stop cannot cost the run's changes.
    platform::KillTimer(window_, kListSaveTimer);
    SaveState(config_.get());
    g_exit_status = save_failed() ? 1 : 0;
    if (!g_exit_on_signal && window_shown) ReportSaveFailures(nullptr);
    // From here on nothing is left to lose: whatever the engine or a
    // network thread is doing, the process ends in time.
    EndProcessAfter(std::max(kExitGrace - (std::chrono::steady_clock::now() - exit_start),
                             std::chrono::steady_clock::duration(kExitGraceMinimum)),
                    g_exit_status);
    int state = 0;
    player_.GetState(&state);
    if (state != kPlayClosed) {
        player_.Stop();
        player_.Close();
    }
    DestroyWindow();
}

void CMainApp::WatchSignalDeadline() {
    // Saves that finished in time give their status; otherwise the changes
    // since the last list save are lost, and the status says the exit failed.
    StartExitWatch(kSignalExitDeadline, [] {
        const int status = g_exit_status;
        return status >= 0 ? status : 1;
    });
}

void CMainApp::ExitOnSignal() {
    g_exit_on_signal = true;
    if (g_exit_status >= 0)
        EndProcessAfter(kExitGraceMinimum, g_exit_status);
    else
        PostCommand(ID_EXIT);
}

void CMainApp::OpenFiles() {
    const std::vector<std::wstring> paths = ShowOpenFilesDialog(GetMediaFileFilter(), L"打开媒体文件");
    ComPtr<IMediaList> list;
    if (paths.empty() || FAILED(library_->GetCurrentList(list.put())) || !list) return;
    const unsigned before = list->GetCount();
    for (const std::wstring& path : paths) list->AppendPath(path.c_str());
    // The first new item plays; duplicates the list refused add nothing.
    if (list->GetCount() > before) list->SetCurrentIndex(static_cast<int>(before));
}

void CMainApp::OpenUrl() {
    ComPtr<IMediaList> list;
    if (library_) library_->GetCurrentList(list.put());
    OpenUrlDialog dialog(platform::GetActiveWindow());
    AddUrlAndPlay(
        list.get(), dialog,
        [this](const std::wstring& text, const std::wstring& caption) {
            return platform::MessageBox(hwnd(), text.c_str(), caption.c_str(),
                                        platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        },
        [this] { OpenFiles(); });
}

}  // namespace orvo
