/*
 * Works out what the song list displays and how its rows and columns change, without touching a
 * window. Cell texts come straight from the item, with a title made from its path or URL as the
 * fallback. ColumnPlanFor picks the columns by list type, and FitColumns divides the given room
 * among those it is passed. ListEventHandOver carries events between threads under a mutex, while
 * RowRemovals keeps a binary indexed tree so that each removal and each index lookup takes
 * logarithmic time.
 */
#include "ui/songlist/list_cells.h"

#include <algorithm>
#include <cwchar>

#include "core/download_signals.h"
#include "platform/text_encoding.h"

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
    // For "D:\Music\a.b.mp3" the name is "a.b", cut at the last dot; for "D:\v1.2\song" the dot
    // belongs to the folder, so "song" stays whole.
    if (separator == std::wstring::npos || dot == std::wstring::npos) return {};
    // A name that is not UTF-8 (a GBK name from a Chinese system) shows its
    // characters, not its escaped bytes.
    if (dot < separator) return platform::LosslessNameForDisplay(location.substr(separator + 1));
    return platform::LosslessNameForDisplay(location.substr(separator + 1, dot - separator - 1));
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
        // Minutes never roll over into hours: 125 seconds give "2:05" and 3725 give "62:05".
        std::swprintf(buffer, 32, L"%d:%02d", seconds / 60, seconds % 60);
        return buffer;
    }
    case kColumnSize:
        return Format(L"%.2f", item->GetSize() / 1024.0);
    case kColumnPercent:
        return Format(L"%.2f%%", static_cast<double>(item->GetPercent()));
    case kColumnState: {
        const int state = item->GetState();
        return state >= kDownloadWaiting && state <= kDownloadDone ? kStateTexts[state] : L"";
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

// Example with room 241: text columns of width 200 and 100, least 50 each, and another column of
// width 60, least 40. They want 360, so the other column drops to 40, leaving 101 spare above the
// text columns' least. Shares of 150 and 50 out of 200 give 75 and 25, so 125 and 75; the one
// pixel lost to rounding makes the first 126.
std::vector<std::pair<int, int>> FitColumns(const std::vector<ColumnRoom>& columns, int room) {
    std::vector<std::pair<int, int>> widths;
    int wanted = 0, fixed = 0, text_least = 0, text_wanted = 0;
    for (const ColumnRoom& c : columns) {
        const int width = std::max(c.width, c.least);
        wanted += width;
        if (c.text) {
            text_least += c.least;
            text_wanted += width;
        } else {
            fixed += c.least;
        }
    }
    if (wanted <= room) {
        for (const ColumnRoom& c : columns) widths.emplace_back(c.column, std::max(c.width, c.least));
        return widths;
    }
    // What the text columns get beyond their least, shared by their widths.
    const int spare = std::max(room - fixed - text_least, 0);
    // Zero when the text columns already stand at their least. No shares are then worked out, and
    // the last loop gives the whole spare to the first text column.
    const int above_least = std::max(text_wanted - text_least, 0);
    int given = 0;
    for (const ColumnRoom& c : columns) {
        int width = c.least;
        if (c.text && above_least > 0) {
            const int share = std::max(c.width - c.least, 0);
            // Widened to long long because the product of two pixel counts can overflow an int
            // before the division.
            width += static_cast<int>(static_cast<long long>(spare) * share / above_least);
        }
        given += width;
        widths.emplace_back(c.column, width);
    }
    // Rounding leaves a few pixels: the first text column takes them.
    for (size_t i = 0; i < columns.size() && spare > 0 && given < room; ++i) {
        if (!columns[i].text) continue;
        widths[i].second += room - given;
        break;
    }
    return widths;
}

bool ListEventHandOver::Push(const PendingListEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    // Yields the old flag while setting it, so only the first event after a Take asks for a
    // message.
    return !std::exchange(posted_, true);
}

std::vector<PendingListEvent> ListEventHandOver::Take() {
    std::lock_guard lock(mutex_);
    // Clearing the flag and emptying the list under one lock means an event pushed afterwards asks
    // for a new message and is not left waiting.
    posted_ = false;
    return std::exchange(events_, {});
}

// count_ is declared first in the class, so it is already clamped when the other members are sized
// from it. The tree is 1-based: row r is node r + 1, and node 0 stays unused.
RowRemovals::RowRemovals(int count) : count_(std::max(count, 0)), left_(count_), tree_(static_cast<size_t>(count_) + 1),
                                      gone_(static_cast<size_t>(count_), false) {
    // Every row present: each node counts the rows of its span.
    for (int i = 1; i <= count_; ++i) {
        tree_[static_cast<size_t>(i)] += 1;
        // i & -i is the lowest set bit of i, the number of rows node i spans. Passing each
        // finished node to its parent fills the tree in one pass.
        const int parent = i + (i & -i);
        if (parent <= count_) tree_[static_cast<size_t>(parent)] += tree_[static_cast<size_t>(i)];
    }
}

bool RowRemovals::Remove(int row_now) {
    if (row_now < 0 || row_now >= left_) return false;
    Drop(Find(row_now));
    return true;
}

std::vector<int> RowRemovals::Removed() const {
    std::vector<int> rows;
    for (int i = 0; i < count_; ++i)
        if (gone_[static_cast<size_t>(i)]) rows.push_back(i);
    return rows;
}

int RowRemovals::NewIndex(int original) const {
    if (original < 0 || original >= count_ || gone_[static_cast<size_t>(original)]) return -1;
    return Prefix(original) - 1;
}

// With five rows and row 1 gone, nodes 1 to 5 hold 1, 1, 1, 3, 1. Find(1) looks for the second row
// left: node 4 holds 3, too many to skip; node 2 holds 1, so it is skipped and one remains; node 3
// holds 1, not less than 1, so the answer is row 2.
int RowRemovals::Find(int rank) const {
    // Descends the tree for the (rank + 1)-th row left.
    int position = 0;
    int remaining = rank + 1;
    int step = 1;
    while (step * 2 <= count_) step *= 2;
    for (; step > 0; step /= 2) {
        const int next = position + step;
        if (next <= count_ && tree_[static_cast<size_t>(next)] < remaining) {
            position = next;
            remaining -= tree_[static_cast<size_t>(next)];
        }
    }
    return position;  // 0-based: the row after `position` rows' span
}

int RowRemovals::Prefix(int original) const {
    int sum = 0;
    for (int i = original + 1; i > 0; i -= i & -i) sum += tree_[static_cast<size_t>(i)];
    return sum;
}

// The row must still be present, or left_ and the tree would count it out twice; Remove ensures
// this by passing what Find returns.
void RowRemovals::Drop(int original) {
    gone_[static_cast<size_t>(original)] = true;
    --left_;
    for (int i = original + 1; i <= count_; i += i & -i) tree_[static_cast<size_t>(i)] -= 1;
}

}  // namespace orvo::ui
