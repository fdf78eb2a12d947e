// The message queue every thread gets on first use: posting from any thread,
// sending (a direct call on the owner's thread, a blocking hand-over across
// threads), sending with a time-out, retrieving and dispatching, window timers
// and the quit message. A UI thread's queue is pumped by Qt's event loop (see
// message_loop.h); other threads run GetMessage/DispatchMessage themselves.
//
// While a thread waits for a message it sent to another thread, it handles the
// messages other threads send to it (except under SMTO_BLOCK before the
// time-out), so two threads that send to each other cannot deadlock.
#pragma once

#include "platform/window/messages.h"

namespace platform {

// The kernel's id of the calling thread.
DWORD GetCurrentThreadId();

// Queues the message for the window's thread; FALSE for a dead handle or a
// thread that has ended. A post whose window dies before it is dispatched is
// dropped. hwnd nullptr posts to the calling thread.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// FALSE (ERROR_INVALID_THREAD_ID) when the thread has no queue.
BOOL PostThreadMessage(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
// Makes the calling thread's loop end with WM_QUIT once its posted messages are handled.
void PostQuitMessage(int exit_code);

// Calls the window procedure and returns its result; blocks until the owner's
// thread has handled it. 0 at once for a dead handle; 0 when the window or its
// thread dies before handling it.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Like SendMessage, but a message that the owner's thread has not begun to
// handle within timeout_ms is withdrawn: it is never delivered, and the call
// returns 0 with ERROR_TIMEOUT. Once handling has begun the call waits for the
// result, so the payload's owner always knows whether it was taken. On the
// owner's own thread it is a direct call. Nonzero on success, *result gets the
// procedure's result.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT flags,
                           UINT timeout_ms, DWORD_PTR* result);

// Waits for a posted message (handling sent ones meanwhile); returns 0 for
// WM_QUIT, else nonzero. Timers come after posted messages and the quit.
BOOL GetMessage(MSG* msg);
// As GetMessage without waiting; FALSE when nothing is there. PM_NOREMOVE
// leaves a posted message queued. Also creates the thread's queue.
BOOL PeekMessage(MSG* msg, UINT remove_flags);
// Hands a posted message to its window's procedure (on the owner's thread only).
LRESULT DispatchMessage(const MSG* msg);

// Window timers, set and killed on the window's own thread: WM_TIMER with
// wParam = id every elapse_ms (at least 10 ms). A second SetTimer with the same
// id restarts it with the new period. Returns id, or 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms);
// FALSE for an unknown timer; a WM_TIMER of a killed timer is never delivered.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

}  // namespace platform
