// MessageBox: a modal question with the buttons and result codes the program
// expects. With ORVO_MSGBOX_ANSWER set to "yes", "no", "cancel" or "ok" in the
// environment it answers so at once and writes "msgbox CAPTION: TEXT -> ANSWER"
// to standard error, so that tests and headless runs are never stopped by it.
#pragma once

#include "platform/window/messages.h"

namespace platform {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Needs the UI application. owner may be null (no window of the program yet).
int MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

}  // namespace platform
