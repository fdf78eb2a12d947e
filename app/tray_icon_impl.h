// CTrayIconImpl<T>: the notification-area icon of a window class T, with its
// click logic: a single left click opens T's tray menu 500 ms later (unless
// it becomes a double click), a double click toggles T's windows, a right
// click opens the menu at once. T provides hwnd(), ShowTrayMenu(id, default
// item) and ToggleShown(), and calls ProcessTrayMessage before its own map.
#pragma once

#include <cwchar>

#include "platform/tray/tray_icon.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

namespace orvo {

// The timer between a single click and its menu.
inline constexpr platform::UINT_PTR kTrayClickTimer = 61441;
inline constexpr platform::UINT kTrayClickDelayMs = 500;

template <class T>
class CTrayIconImpl {
public:
    CTrayIconImpl()
        : callback_message_(platform::RegisterWindowMessage(L"WM_TRAYICON")),
          taskbar_created_(platform::RegisterWindowMessage(L"TaskbarCreated")) {}
    ~CTrayIconImpl() { RemoveIcon(); }
    CTrayIconImpl(const CTrayIconImpl&) = delete;
    CTrayIconImpl& operator=(const CTrayIconImpl&) = delete;

    bool InstallIcon(const wchar_t* tip, platform::HICON icon, platform::UINT id, platform::UINT default_item) {
        data_ = platform::NOTIFYICONDATA{};
        data_.hWnd = Self()->hwnd();
        data_.uID = id;
        data_.hIcon = icon;
        data_.uCallbackMessage = callback_message_;
        data_.uFlags = platform::NIF_MESSAGE | platform::NIF_ICON | platform::NIF_TIP;
        std::wcsncpy(data_.szTip, tip ? tip : L"", 127);
        data_.szTip[127] = L'\0';
        default_item_ = default_item;
        installed_ = platform::Shell_NotifyIcon(platform::NIM_ADD, &data_) != 0;
        return installed_;
    }

    bool RemoveIcon() {
        if (!installed_) return false;
        installed_ = false;
        return platform::Shell_NotifyIcon(platform::NIM_DELETE, &data_) != 0;
    }

    bool icon_installed() const { return installed_; }
    platform::UINT icon_id() const { return data_.uID; }
    platform::UINT callback_message() const { return callback_message_; }

    // The icon's messages, matched before every other message of the window.
    bool ProcessTrayMessage(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                            platform::LRESULT& result) {
        if (msg == callback_message_) {
            result = OnTrayIcon(wparam, lparam);
            return true;
        }
        if (msg == taskbar_created_) {
            // The tray host came back without our icon: add it again.
            if (installed_) platform::Shell_NotifyIcon(platform::NIM_ADD, &data_);
            result = 0;
            return true;
        }
        if (msg == platform::WM_TIMER && wparam == kTrayClickTimer && click_timer_pending_) {
            StopClickTimer();
            Self()->ShowTrayMenu(data_.uID, default_item_);
            result = 0;
            return true;
        }
        return false;
    }

    platform::LRESULT OnTrayIcon(platform::WPARAM, platform::LPARAM lparam) {
        switch (static_cast<platform::UINT>(lparam)) {
        case platform::WM_LBUTTONUP:
            StopClickTimer();
            if (double_click_seen_) {
                // The release that ends a double click.
                double_click_seen_ = false;
                break;
            }
            click_timer_pending_ = true;
            platform::SetTimer(Self()->hwnd(), kTrayClickTimer, kTrayClickDelayMs);
            break;
        case platform::WM_LBUTTONDBLCLK:
            StopClickTimer();
            double_click_seen_ = true;
            Self()->ToggleShown();
            break;
        case platform::WM_RBUTTONUP:
            Self()->ShowTrayMenu(data_.uID, default_item_);
            break;
        default:
            break;
        }
        return 0;
    }

private:
    T* Self() { return static_cast<T*>(this); }

    void StopClickTimer() {
        if (!click_timer_pending_) return;
        platform::KillTimer(Self()->hwnd(), kTrayClickTimer);
        click_timer_pending_ = false;
    }

    const platform::UINT callback_message_;
    const platform::UINT taskbar_created_;
    platform::NOTIFYICONDATA data_;
    platform::UINT default_item_ = 0;
    bool installed_ = false;
    bool click_timer_pending_ = false;
    bool double_click_seen_ = false;
};

}  // namespace orvo
