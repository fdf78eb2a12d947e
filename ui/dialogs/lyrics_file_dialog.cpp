#include "ui/dialogs/lyrics_file_dialog.h"

#include <filesystem>

#include "base/string_conversions.h"
#include "platform/dialog/common_dialogs.h"

namespace orvo {

std::wstring ChooseLyricsFile(platform::HWND owner, const std::wstring& current) {
    static const wchar_t kFilter[] = L"所有歌词文件(*.lrc,*.txt)\0*.lrc;*.txt\0所有文件(*.*)\0*.*\0";
    const std::wstring filter(kFilter, sizeof(kFilter) / sizeof(wchar_t));
    // The chooser opens where the file shown already lies.
    // (through UTF-8: the wide forms of std::filesystem follow the C locale)
    std::wstring start;
    if (!current.empty()) {
        const std::string folder = std::filesystem::path(netbase::WideToUtf8(current)).parent_path().string();
        start = netbase::Utf8ToWide(folder);
    }
    return platform::GetOpenFileName(owner, L"打开歌词文件", platform::QtFileFilter(filter), start);
}

}  // namespace orvo
