#include "ui/dialogs/open_files_dialog.h"

#include "core/media_paths.h"
#include "platform/dialog/common_dialogs.h"
#include "platform/widgets/widget_windows.h"

namespace orvo {

std::vector<std::wstring> ShowOpenFilesDialog(const std::wstring& filter, const std::wstring& title) {
    // Where the folder chooser of 添加 starts, never the folder the program
    // was started in.
    return platform::GetOpenFileNames(platform::GetActiveWindow(), title, platform::QtFileFilter(filter),
                                      AddFolderStart());
}

}  // namespace orvo
