#include "ui/dialogs/open_files_dialog.h"

#include "platform/dialog/common_dialogs.h"
#include "platform/widgets/widget_windows.h"

namespace orvo {

std::vector<std::wstring> ShowOpenFilesDialog(const std::wstring& filter, const std::wstring& title) {
    return platform::GetOpenFileNames(platform::GetActiveWindow(), title, platform::QtFileFilter(filter));
}

}  // namespace orvo
