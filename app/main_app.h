// CMainApp: the program's invisible controller, a message-only window of
// class "orvo.player". It owns the playback facade, starts everything in
// order (Start), carries out every command the windows, menus and a second
// instance send it as WM_COMMAND, and saves and stops everything in order
// (Stop). The program's entry runs the message loop between Start and Stop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/list_autosave.h"
#include "app/list_registry.h"
#include "app/tray_icon_impl.h"
#include "core/config.h"
#include "core/idle_host.h"
#include "core/media_library.h"
#include "online/auto_update.h"
#include "platform/window/window_impl.h"
#include "skin/skin_mgr.h"
#include "ui/commands/shared_menu.h"
#include "ui/player/ui_player.h"

namespace orvo {

namespace online {
class UsageReporter;
}
namespace ui {
class FramePlayControl;
class FrameMiniCtrl;
}

// The theme every installation has, under the program folder.
inline constexpr char kDefaultTheme[] = "skin/default.conf";

// The window class of the controller.
inline constexpr wchar_t kControllerClass[] = L"orvo.player";
// Timer of the controller window that drives the download manager.
inline constexpr platform::UINT_PTR kDownloadTimer = 4660;
inline constexpr platform::UINT_PTR kIdleTimer = 1;
// Timer of the controller window that writes changed lists soon after.
inline constexpr platform::UINT_PTR kListSaveTimer = 4661;

// Seconds since the previous call, from the millisecond tick; 1.0 the first time.
float ElapsedSeconds();

class CMainApp : public platform::WindowImpl, public CTrayIconImpl<CMainApp> {
public:
    CMainApp();
    ~CMainApp() override;

    // The start-up sequence; false only when the window cannot be created
    // (the message loop is then not run).
    bool Start(IConfig* config, const std::wstring& command_line);
    // The shut-down sequence, after the message loop ended.
    void Stop(IConfig* config);
    // True when a save at exit failed (the program then exits non-zero).
    bool save_failed() const { return !save_failures_.empty(); }
    // The exit command, from a termination signal: no question is asked.
    static void ExitOnSignal();
    // Readies the deadline that a termination signal arms from its handler
    // (ArmExitWatch), so that a UI thread too busy to take the signal cannot
    // keep the process alive.
    static void WatchSignalDeadline();

    // The list registry: mlib.conf read into the library (damage found is
    // told to the user once the frames show), and written back with the
    // current list and item.
    bool LoadLists();
    bool SaveLists();

    IMediaList* GetCurrentList();  // no reference added; null when none
    IMedia* GetCurrentItem();      // no reference added; null when none
    // Posts WM_COMMAND id to the controller window.
    static void PostCommand(unsigned id);

    // The frames: the full window and the mini controller, made when first
    // shown; each mode is recorded in the settings.
    void ShowFullMode(bool show);
    void ShowMiniMode(bool show);
    // The full window made when missing and shown, the mode left alone.
    void ShowFullWindow();
    // The same for the mini controller.
    void ShowMiniWindow();
    void ShowFullFromCommand();
    void ShowMiniFromCommand();
    void HideFrames();
    void Rearrange();
    void ToggleShown();
    void ForwardFrameCommand(unsigned id);
    void SetStayOnTop();
    bool LoadThemeFromConfig();
    void SelectTheme(const std::wstring& path);

    // The playback commands.
    void TogglePlay();
    void CloseMedia();
    void SeekBackward();
    void SeekForward();
    void PlayPrevious();
    void OnExit();
    void OpenFiles();
    void OpenUrl();

    UIPlayer& player() { return player_; }
    using platform::WindowImpl::hwnd;

    // The shared menu at the cursor, as the tray icon opens it.
    void ShowTrayMenu(platform::UINT icon_id, platform::UINT default_item);
    // Fills the skin, visualisation and play-mode submenus of a frame's or
    // the tray's popup (WM_FILL_FRAME_MENU).
    void FillFrameMenu(platform::HMENU popup);
    static std::string ReadThemeName(const std::string& path) { return orvo::ReadThemeName(path); }
    // Whether hiding the frames leaves a way back: an icon on a tray host.
    bool FramesCanHide() const;

protected:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam) override;
    void OnFinalMessage(platform::HWND) override { window_ = nullptr; }

private:
    void ResolveDirectories();
    // Hands the engine's HTTP stream the music service's addresses.
    void ConfigureHttpStreams();
    // The update check when one is due, on the update worker.
    void StartUpdateCheck();
    void LoadSettings();
    void LoadCurrentList(const std::wstring& command_line);
    // Writes the changed lists, the registry and the settings; each file that
    // could not be written is named on stderr and remembered.
    void SaveState(IConfig* config);
    void ReportSaveFailures(platform::HWND owner);
    // Which registry file was damaged and where its copy is: in a message
    // box once the message loop runs when a frame shows, else on stderr.
    void ReportRegistryDamage();
    platform::LRESULT OnCreate();
    void OnDestroy();
    platform::LRESULT OnCopyData(const platform::COPYDATASTRUCT* data);
    void OnCommand(unsigned id);
    void OnTimer(platform::UINT_PTR id);
    void ToggleSetting(const wchar_t* key);
    int ReadPolicy();

    // The window handle UIPlayer posts to; null outside the window's life.
    platform::HWND window_ = nullptr;
    // Runs the views' background steps on timer 1 of the window.
    IdleHost idle_host_{window_};
    ComPtr<IConfig> config_;
    ComPtr<IMediaLibrary> library_;
    // Held from the first theme load to the end of the run.
    ComPtr<Skin::ISkinMgr> skin_mgr_;
    // The skin menu's themes from the first menu fill to the next hiding of
    // the full frame.
    ThemeList theme_list_;
    UIPlayer player_;
    // Declared after the player, so it goes first: it listens to the player.
    std::unique_ptr<ui::FramePlayControl> full_frame_;
    std::unique_ptr<ui::FrameMiniCtrl> mini_frame_;
    // Made and initialised with the controller, so a start that goes no
    // further is counted all the same.
    std::unique_ptr<online::UsageReporter> reporter_;
    // The update check of this start, when one was due; it goes before the
    // window, cancelling a request that still runs.
    std::unique_ptr<AutoUpdate> auto_update_;
    bool saved_ = false;
    std::vector<std::string> save_failures_;
    RegistryDamage registry_damage_;
    // From the start's list loads to the exit's saves.
    std::unique_ptr<ListAutosave> autosave_;
};

}  // namespace orvo
