#include "ui/eq/frame_eq.h"

#include "platform/window/geometry.h"
#include "platform/window/window_pos.h"
#include "skin/shapes/shape_button.h"
#include "skin/shapes/shape_slider.h"
#include "ui/snap/work_area.h"

using namespace platform;

namespace orvo::ui {

namespace {

// Controls of theme window 33.
enum Control : int {
    kFirstSlider = 10,  // the preamplifier; 11 to 20 the bands
    kLastSlider = 20,
    kUnused = 50,
    kOnOff = 51,
    kReset = 52,
    kUnusedWide = 53,
    kUnusedGain = 55,
};

constexpr int kMaxGain = 12;

void ShowSlider(Skin::ShapeSlider* slider, int min, int max, int pos) {
    if (!slider) return;
    slider->SetRange(min, max);
    slider->SetPos(pos);
}

}  // namespace

FrameEQ::~FrameEQ() { DestroyWindow(); }

HWND FrameEQ::CreateEQ(ISyncPlayer* player) {
    player_ = player;
    Skin::EnsureScreenWorkArea();
    // WM_CREATE gives the place and size and shows the window.
    return CreateFrame(kEqClass, L"均衡器", RECT{0, 0, 0, 0}, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                       WS_EX_TOOLWINDOW);
}

BOOL FrameEQ::ProcessFrameMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd);
        return FALSE;
    case WM_DESTROY:
        OnDestroy(hwnd);
        return FALSE;
    case WM_COMMAND:
        OnCommand(LOWORD(wparam));
        result = 0;
        return TRUE;
    case WM_VSCROLL:
        OnVScroll(wparam, lparam);
        result = 0;
        return TRUE;
    case WM_HSCROLL:
        // Horizontal sliders of this window (53) do nothing.
        result = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

void FrameEQ::OnCreate(HWND hwnd) {
    GetConfig(config_.put());
    RestorePlace(config_.get());
    ShowWindow(hwnd, SW_SHOW);
    // The window opens on the sound the user hears: a press must change it.
    bool on = false;
    enabled_ = player_ && player_->IsEQEnabled(&on) == S_OK && on;
    ReadGains();
    ShowGains();
    ShowOnOff();
    if (config_ && config_->GetBool(L"ui.staytop"))
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void FrameEQ::OnDestroy(HWND) {
    // The gains and the on/off state belong to the player; only the place is ours.
    SavePlace(config_.get());
    config_.Reset();
}

void FrameEQ::ReadGains() {
    gains_.fill(0);
    if (!player_) return;
    for (int i = 0; i < kGainCount; ++i) {
        short gain = 0;
        if (player_->GetEQBand(kFirstBand + i, &gain) == S_OK) gains_[static_cast<size_t>(i)] = gain;
    }
}

// The top end of a slider is its minimum, so a gain shows as its negation.
void FrameEQ::ShowGains() {
    for (int i = 0; i < kGainCount; ++i)
        ShowSlider(Skin::FindShapeAs<Skin::ShapeSlider>(this, kFirstSlider + i), -kMaxGain, kMaxGain,
                   -gains_[static_cast<size_t>(i)]);
    ShowSlider(Skin::FindShapeAs<Skin::ShapeSlider>(this, kUnusedWide), -100, 100, 0);
    ShowSlider(Skin::FindShapeAs<Skin::ShapeSlider>(this, kUnusedGain), -kMaxGain, kMaxGain, 0);
}

void FrameEQ::ShowOnOff() {
    if (auto* button = Skin::FindShapeAs<Skin::ShapeButton>(this, kOnOff)) button->SetLatched(enabled_);
}

void FrameEQ::SendGains() {
    if (!player_) return;
    for (int i = 0; i < kGainCount; ++i) player_->SetEQBand(kFirstBand + i, gains_[static_cast<size_t>(i)]);
}

void FrameEQ::OnCommand(unsigned id) {
    switch (id) {
    case kOnOff:
        enabled_ = !enabled_;
        ShowOnOff();
        if (player_) player_->EnableEQ(enabled_);
        if (enabled_) SendGains();
        return;
    case kReset:
        gains_.fill(0);
        ShowGains();
        SendGains();
        return;
    case kUnused:
    default:
        return;
    }
}

// Every move counts, the thumb's tracking as much as its release.
void FrameEQ::OnVScroll(WPARAM wparam, LPARAM lparam) {
    const int id = static_cast<int>(lparam);
    if (id < kFirstSlider || id > kLastSlider) return;
    const int gain = -static_cast<int16_t>(HIWORD(wparam));
    gains_[static_cast<size_t>(id - kFirstSlider)] = static_cast<int16_t>(gain);
    if (player_) player_->SetEQBand(id - kFirstSlider + kFirstBand, gain);
}

}  // namespace orvo::ui
