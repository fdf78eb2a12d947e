/*
 * Does the work of the two main frames that needs no knowledge of the frame's own type, so the
 * ControlFrame template can call it for both. The functions keep no state: each gets the frame,
 * player or config it works on, looks controls up by id and passes over one the theme lacks.
 * Button presses become commands for the main controller, and ShowTransport sets the buttons from
 * a play state.
 */
#include "ui/main/control_frame.h"

#include <vector>

#include "platform/menu/system_menu.h"
#include "platform/widgets/window_icon.h"
#include "platform/window/geometry.h"
#include "platform/window/input.h"
#include "platform/window/message_queue.h"
#include "skin/shapes/shape_image.h"
#include "skin/shapes/shape_label.h"
#include "skin/shapes/shape_slider.h"
#include "ui/commands/command_ids.h"
#include "ui/commands/main_command.h"
#include "ui/commands/shared_menu.h"
#include "ui/main/play_texts.h"
#include "ui/songlist/list_cells.h"

using namespace platform;

namespace orvo::ui {

namespace {

constexpr UINT kTitleRotationMs = 2000;
// System menu item of the frame: rearrange the windows.
constexpr WPARAM kRearrangeItem = 103;
constexpr UINT kIconResource = 128;

}  // namespace

// A failed query gives 0 too, whatever it may have left in seconds.
double FramePlayerPosition(ISyncPlayer* player) {
    double seconds = 0;
    if (!player || FAILED(player->GetPosition(&seconds))) return 0;
    return seconds;
}

// Hiding also disables, and PlayButtonCommand relies on that to tell which of play and pause is on
// offer.
void ShowShape(Skin::Shape* shape, bool on) {
    if (!shape) return;
    shape->Show(on);
    shape->Enable(on);
}

// While playing, ShowTransport has disabled the play button, so the answer is ID_PAUSE; in the
// other three states it is ID_PLAY. A frame without the button also gets ID_PLAY.
unsigned PlayButtonCommand(Skin::detail::ContainerBase* frame) {
    Skin::Shape* play = frame->FindShape(kShapePlay);
    return !play || play->IsEnabled() ? ID_PLAY : ID_PAUSE;
}

void ShowTransport(Skin::detail::ContainerBase* frame, int state) {
    Skin::Shape* play = frame->FindShape(kShapePlay);
    Skin::Shape* pause = frame->FindShape(kShapePause);
    Skin::Shape* stop = frame->FindShape(kShapeStop);
    switch (state) {
    case kPlayClosed:
    case kPlayStopped:
        ShowShape(pause, false);
        ShowShape(play, true);
        if (stop) stop->Enable(false);
        break;
    // Stop is left as it was, so pausing a playing song keeps it enabled.
    case kPlayPaused:
        ShowShape(play, true);
        ShowShape(pause, false);
        break;
    case kPlayPlaying:
        ShowShape(play, false);
        ShowShape(pause, true);
        if (stop) stop->Enable(true);
        break;
    default:
        break;
    }
}

// Without a player the slider stands at 0. An unset "p.mute" changes nothing here; it is
// ToggleMute that enables the slider again.
void ShowVolume(Skin::detail::ContainerBase* frame, ISyncPlayer* player, IConfig* config) {
    if (auto* volume = Skin::FindShapeAs<Skin::ShapeSlider>(frame, kShapeVolume)) {
        unsigned level = 0;
        if (player) player->GetVolume(&level);
        volume->SetRange(0, 100);
        volume->SetStep(20);
        volume->SetPos(static_cast<int>(level));
    }
    if (config && config->GetBool(L"p.mute")) {
        if (auto* mute = Skin::FindShapeAs<Skin::ShapeImageEx>(frame, kShapeMute)) mute->Advance(true);
        // A muted volume cannot be moved, as after the mute button.
        if (Skin::Shape* volume = frame->FindShape(kShapeVolume)) volume->Enable(false);
    }
}

// The new setting is stored before ID_APPLY_VOLUME goes out, so the command's handler finds it in
// place.
void ToggleMute(Skin::detail::ContainerBase* frame, ISyncPlayer* player, IConfig* config) {
    const bool mute = !(config && config->GetBool(L"p.mute"));
    if (config) config->SetInt(L"p.mute", mute ? 1 : 0);
    if (auto* image = Skin::FindShapeAs<Skin::ShapeImageEx>(frame, kShapeMute)) image->Advance(mute);
    if (Skin::Shape* volume = frame->FindShape(kShapeVolume)) volume->Enable(!mute);
    SendMainCommand(player, ID_APPLY_VOLUME);
}

// The item must not be null; its title and artist may be, and then count as empty.
void ShowRotatingTitle(Skin::detail::ContainerBase* frame, IMedia* item) {
    auto* label = Skin::FindShapeAs<Skin::ShapeLabel>(frame, kShapeTitle);
    if (!label) return;
    label->Enable(true);
    // An untagged file shows what the list shows for it, never a blank.
    const std::vector<std::wstring> texts = RotatingTitleTexts(
        item->GetTitle() ? item->GetTitle() : L"", SongCellText(item, 0, kColumnTitle),
        item->GetArtist() ? item->GetArtist() : L"");
    // The pointers lead into texts, which is const and outlives the SetTexts call.
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& text : texts) pointers.push_back(text.c_str());
    label->SetTexts(pointers.data(), static_cast<int>(pointers.size()), kTitleRotationMs);
}

void PrepareFrameWindow(HWND frame) {
    if (const HICON icon = LoadIcon(nullptr, kIconResource)) {
        platform::SendMessage(frame, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        platform::SendMessage(frame, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    // FALSE gives the window's own copy of the system menu, which may be changed; TRUE would put
    // the standard menu back.
    const HMENU system_menu = GetSystemMenu(frame, FALSE);
    EnableMenuItem(system_menu, SC_MINIMIZE, MF_BYCOMMAND | MF_ENABLED);
    // Positions count from zero, so 5 makes this the sixth item of a menu that has at least five.
    InsertMenu(system_menu, 5, MF_BYPOSITION | MF_STRING, kRearrangeItem, L"重新排列");
}

// Button ids arrive here as command ids, next to the menu's ID_EXIT. The title, the volume slider
// and unknown ids give false.
bool RunSharedCommand(Skin::detail::ContainerBase* frame, ISyncPlayer* player, IConfig* config, unsigned id,
                      unsigned other_mode) {
    switch (id) {
    case kShapeHide: PostMainCommand(player, ID_HIDE_FRAMES); return true;
    case kShapeOtherMode: PostMainCommand(player, other_mode); return true;
    case kShapePlay: SendMainCommand(player, PlayButtonCommand(frame)); return true;
    case kShapePause: SendMainCommand(player, ID_PAUSE); return true;
    case kShapeStop: SendMainCommand(player, ID_STOP); return true;
    case kShapePrevious: SendMainCommand(player, ID_PREV); return true;
    case kShapeNext: SendMainCommand(player, ID_NEXT); return true;
    case kShapeMute: ToggleMute(frame, player, config); return true;
    case ID_EXIT: SendMainCommand(player, ID_EXIT); return true;
    default: return false;
    }
}

bool RunSharedSysCommand(HWND frame, ISyncPlayer* player, WPARAM command, bool* restored) {
    *restored = false;
    // Windows uses the low four bits of a system command itself, so 0xF063 must still count as
    // SC_CLOSE, 0xF060.
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        // Closing a main window ends the program.
        DefWindowProc(frame, WM_SYSCOMMAND, command, 0);
        // The default handling of SC_CLOSE sends WM_CLOSE, which may already have destroyed the
        // frame, so nothing from here on uses its handle.
        PostMainCommand(player, ID_EXIT);
        return true;
    case SC_RESTORE:
        // The window is restored first; the caller then reopens the windows that belong to it when
        // it sees *restored.
        DefWindowProc(frame, WM_SYSCOMMAND, command, 0);
        *restored = true;
        return true;
    default:
        // Compared without the mask, which would turn 103 into 96 and never match.
        if (command == kRearrangeItem) {
            PostMainCommand(player, ID_REARRANGE);
            return true;
        }
        return false;
    }
}

void ShowFramePopup(HWND frame, ISyncPlayer* player, IConfig* config, POINT point, bool screen) {
    // Both coordinates have to be -1, as WM_CONTEXTMENU reports the keyboard. A point such as (-1,
    // 300) is used as it is, since screen coordinates can be negative with several monitors.
    if (screen && point.x == -1 && point.y == -1) {
        // From the keyboard: at the pointer, wherever it is.
        RefreshCursorPos();
        GetCursorPos(&point);
    } else if (!screen) {
        if (point.x == -1 && point.y == -1) point = POINT{0, 0};
        ClientToScreen(frame, &point);
    }
    // The point is in screen coordinates by now, whichever way it came in.
    TrackFrameMenu(player ? player->GetMainWindow() : nullptr, point, config);
}

}  // namespace orvo::ui
