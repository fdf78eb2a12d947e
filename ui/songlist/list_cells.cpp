#include "ui/songlist/list_cells.h"

#include <cwchar>

namespace orvo::ui {
namespace {

// The download states a row shows, by state number.
const wchar_t* const kStateTexts[] = {L"等待", L"取消", L"停止", L"失败", L"下载", L"完成"};

std::wstring Format(const wchar_t* format, double value) {
    wchar_t buffer[64];
    std::swprintf(buffer, 64, format, value);
    return buffer;
}

std::wstring Text(const wchar_t* s) { return s ? s : L""; }

}  // namespace

std::wstring TitleFromLocation(const std::wstring& location) {
    const size_t separator = location.find_last_of(L"\\/");
    const size_t dot = location.rfind(L'.');
    if (separator == std::wstring::npos || dot == std::wstring::npos) return {};
    if (dot < separator) return location.substr(separator + 1);
    return location.substr(separator + 1, dot - separator - 1);
}

std::wstring SongCellText(IMedia* item, int row, int column) {
    if (!item) return {};
    switch (column) {
    case kColumnNumber:
        return std::to_wstring(row + 1);
    case kColumnTitle: {
        std::wstring title = Text(item->GetTitle());
        if (!title.empty()) return title;
        const std::wstring path = Text(item->GetPath());
        return TitleFromLocation(path.empty() ? Text(item->GetUrl()) : path);
    }
    case kColumnArtist:
        return Text(item->GetArtist());
    case kColumnAlbum:
        return Text(item->GetAlbum());
    case kColumnDuration: {
        const int seconds = static_cast<int>(item->GetDuration());
        wchar_t buffer[32];
        std::swprintf(buffer, 32, L"%d:%02d", seconds / 60, seconds % 60);
        return buffer;
    }
    case kColumnSize:
        return Format(L"%.2f", item->GetSize() / 1024.0);
    case kColumnPercent:
        return Format(L"%.2f%%", static_cast<double>(item->GetPercent()));
    case kColumnState: {
        const int state = item->GetState();
        return state >= 0 && state <= 5 ? kStateTexts[state] : L"";
    }
    default:
        return {};
    }
}

bool ColumnPlanFor(int list_type, int narrow, ColumnPlan* plan) {
    switch (list_type) {
    case kUserList:
        plan->hidden = {kColumnDownload, kColumnSize, kColumnPercent, kColumnState};
        plan->widths = {{kColumnDuration, narrow}, {kColumnPlay, narrow}, {kColumnAddTo, narrow}};
        return true;
    case kWebList:
    case kSearchResult:
    case kWebFavourites:
        plan->hidden = {kColumnSize, kColumnPercent, kColumnState};
        plan->widths = {{kColumnDuration, narrow}, {kColumnPlay, narrow}, {kColumnAddTo, narrow}, {kColumnDownload, narrow}};
        return true;
    case kDownloadList:
        plan->hidden = {kColumnDuration, kColumnPlay, kColumnAddTo, kColumnDownload};
        plan->widths = {{kColumnSize, 64}, {kColumnPercent, 64}, {kColumnState, narrow}};
        return true;
    default:
        return false;
    }
}

bool ListEventHandOver::Push(const PendingListEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    return !std::exchange(posted_, true);
}

std::vector<PendingListEvent> ListEventHandOver::Take() {
    std::lock_guard lock(mutex_);
    posted_ = false;
    return std::exchange(events_, {});
}

}  // namespace orvo::ui
