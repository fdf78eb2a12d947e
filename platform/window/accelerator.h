// Accelerator tables: keys that turn into WM_COMMAND messages before the
// window they were typed in sees them, translated by the loop's filters.
#pragma once

#include "platform/window/messages.h"

namespace platform {

constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

// Without FVIRTKEY, key is a character matched against WM_CHAR (case counts);
// with it, a virtual key matched against WM_KEYDOWN.
struct ACCEL {
    uint8_t fVirt = 0;
    uint16_t key = 0;
    uint16_t cmd = 0;
};

struct HACCEL__;
using HACCEL = HACCEL__*;

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// With dst null, the number of entries; otherwise copies up to count of them.
int CopyAcceleratorTable(HACCEL table, ACCEL* dst, int count);
// When msg matches an entry, sends WM_COMMAND (cmd | 1 << 16) to hwnd and
// returns nonzero: the message is then not to be dispatched.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

}  // namespace platform
