// Window classes and handles: registering a class, creating and destroying
// windows (message-only ones included), finding them by class, and the checks
// that make every use of a stale handle fail cleanly.
#pragma once

#include "platform/window/messages.h"

namespace platform {

// The layer's last error of the calling thread (ERROR_ values of messages.h).
DWORD GetLastError();
void SetLastError(DWORD error);

// Class names compare without regard to case. Returns 0 (ERROR_CLASS_ALREADY_EXISTS)
// when the name is taken, or ERROR_INVALID_PARAMETER without a name or procedure.
ATOM RegisterClass(const WNDCLASS* wc);
// Fails while windows of the class exist.
BOOL UnregisterClass(const wchar_t* class_name);
BOOL GetClassInfo(const wchar_t* class_name, WNDCLASS* out);

// Creates a window owned by the calling thread: parent HWND_MESSAGE makes a
// message-only window, nullptr a top-level one. Sends WM_NCCREATE (FALSE
// refuses) and WM_CREATE (-1 refuses) with the CREATESTRUCT in lParam.
HWND CreateWindowEx(DWORD ex_style, const wchar_t* class_name, const wchar_t* window_name, DWORD style,
                    int x, int y, int width, int height, HWND parent, void* menu, void* instance,
                    void* param);

// Only the owning thread may destroy a window (ERROR_ACCESS_DENIED otherwise).
// Sends WM_DESTROY, destroys the children, sends WM_NCDESTROY; from then on the
// handle is dead: its timers are gone, its queued posts are dropped and its
// pending sends fail.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// The first live window of the class (and title, when given) among the
// top-level windows; message-only windows are not searched.
HWND FindWindow(const wchar_t* class_name, const wchar_t* window_name);
// parent HWND_MESSAGE searches the message-only windows, nullptr the top-level
// ones, a window its children; the search starts after child_after.
HWND FindWindowEx(HWND parent, HWND child_after, const wchar_t* class_name, const wchar_t* window_name);

// A message number in 0xC000 to 0xFFFF that stands for the name in this
// process: the same name (compared without regard to case) gives the same
// number. 0 for an empty name or when the numbers run out.
UINT RegisterWindowMessage(const wchar_t* name);

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// Returns the previous value (0 with ERROR_INVALID_WINDOW_HANDLE for a dead handle).
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

// Thread id of the owner (0 for a dead handle); *pid receives the process id.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid);
HWND GetParent(HWND hwnd);
// Copies the class name with its terminating zero; returns its length, 0 on failure.
int GetClassName(HWND hwnd, wchar_t* buffer, int max_count);

}  // namespace platform
