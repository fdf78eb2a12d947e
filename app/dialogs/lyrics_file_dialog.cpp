/*
 * Lets the user pick a lyrics file, starting in the current one's folder.
 */
#include "app/dialogs/lyrics_file_dialog.h"

#include <filesystem>

#include "platform/dialog/common_dialogs.h"

namespace orvo {

std::wstring ChooseLyricsFile(platform::HWND owner, const std::wstring& current) {
    static const wchar_t kFilter[] = L"所有歌词文件(*.lrc,*.txt)\0*.lrc;*.txt\0所有文件(*.*)\0*.*\0";
    // The explicit length keeps the embedded zeros between labels and patterns; without it the
    // string would end after the first label.
    const std::wstring filter(kFilter, sizeof(kFilter) / sizeof(wchar_t));
    // The chooser opens where the file shown already lies.
    const std::wstring start = current.empty() ? std::wstring() : std::filesystem::path(current).parent_path().wstring();
    return platform::GetOpenFileName(owner, L"打开歌词文件", platform::QtFileFilter(filter), start);
}

}  // namespace orvo
