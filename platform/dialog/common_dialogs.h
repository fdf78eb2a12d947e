// The common dialogs: choosing files to open, choosing a folder, choosing a
// colour. They run the toolkit's own (non-native) choosers, owned by a window
// of the program. A hook answers them at once in place of the user, with no
// loop at all: tests and tools set it in the process; in the program the
// environment variable ORVO_FILEDIALOG_ANSWER does the same for files and
// folders (paths separated by newlines, or "cancel"), and every such answer
// is logged on standard error as "filedialog TITLE -> ANSWER".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/window/messages.h"

namespace platform {

// A filter as the system's open dialog takes it: display text and patterns
// ("*.a;*.b"), each ended by a zero, the whole ended by one more zero.
// Returns the toolkit's form: "display (*.a *.b);;display2 (*.c)".
std::wstring QtFileFilter(const std::wstring& zero_separated);

struct CommonDialogRequest {
    enum Kind { kOpenFiles, kOpenFile, kFolder, kColor };
    Kind kind = kOpenFiles;
    std::wstring title;
    std::wstring filter;     // files: the toolkit's form
    std::wstring directory;  // where the chooser starts
    COLORREF color = 0;      // colour: the one shown first
};

struct CommonDialogAnswer {
    bool cancelled = false;
    std::vector<std::wstring> paths;  // files and folders
    COLORREF color = 0;
};

// nullopt lets the real chooser show. An empty function removes the hook.
using CommonDialogHook = std::function<std::optional<CommonDialogAnswer>(const CommonDialogRequest&)>;
void SetCommonDialogHook(CommonDialogHook hook);

// Files that exist, in the chooser's order; empty when cancelled.
std::vector<std::wstring> GetOpenFileNames(HWND owner, const std::wstring& title, const std::wstring& qt_filter,
                                           const std::wstring& directory = L"");
// One file that exists; empty when cancelled.
std::wstring GetOpenFileName(HWND owner, const std::wstring& title, const std::wstring& qt_filter,
                             const std::wstring& directory = L"");
// A folder; empty when cancelled. An empty start is the user's documents folder.
std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& start = L"");
// TRUE with *color set when the user chose one (COLORREF: low byte red).
BOOL ChooseColor(HWND owner, COLORREF* color);

}  // namespace platform
