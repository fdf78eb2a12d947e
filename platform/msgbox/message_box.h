// MessageBox: a modal question with the buttons and result codes the program
// expects. Tests and headless runs answer it at once instead of a user: in
// the process through a hook, or with ORVO_MSGBOX_ANSWER in the environment
// ("yes", "no", "cancel" or "ok", or several separated by commas, used one
// per box in order, the last one for every box after it). An answer from the
// environment is written to standard error as "msgbox CAPTION: TEXT -> ANSWER".
#pragma once

#include <functional>

#include "platform/window/controls.h"

namespace platform {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

// Needs the UI application. owner may be null (no window of the program yet).
int MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// The hook sees each box and returns its answer (an ID value); 0 lets the
// box show. An empty function removes the hook.
using MessageBoxHook = std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace platform
