// What the song list shows without drawing anything: the texts of its cells,
// the columns each kind of list shows, and the hand-over of list events that
// arrive on other threads. Kept free of windows so they are tested alone.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/media.h"
#include "core/media_list.h"

namespace orvo::ui {

// The song list's columns, by index.
enum SongColumn {
    kColumnNumber = 0,
    kColumnTitle = 1,
    kColumnArtist = 2,
    kColumnAlbum = 3,
    kColumnDuration = 4,
    kColumnPlay = 5,
    kColumnAddTo = 6,
    kColumnDownload = 7,
    kColumnSize = 8,
    kColumnPercent = 9,
    kColumnState = 10,
    kSongColumnCount = 11,
};

// The title a row shows when its item has none: the name of the path (of the
// URL when the path is empty) after the last "\" or "/" and before the last
// "."; empty when the text has no separator or no dot. A dot before the last
// separator leaves the whole name.
std::wstring TitleFromLocation(const std::wstring& location);

// The text of one cell of the row showing item; empty for the icon columns
// and unknown ones.
std::wstring SongCellText(IMedia* item, int row, int column);

// The columns a list type hides and the widths it sets ("narrow" is the
// width of "00:0000"); false, with nothing filled, for a type outside 0 to 4.
struct ColumnPlan {
    std::vector<int> hidden;
    std::vector<std::pair<int, int>> widths;  // column, width
};
bool ColumnPlanFor(int list_type, int narrow, ColumnPlan* plan);

// One shown column for FitColumns: the width it would take, the least that
// still shows its heading and content whole, and whether it is a text
// column (title, artist, album) that gives or takes the room left over.
struct ColumnRoom {
    int column = 0;
    int width = 0;
    int least = 0;
    bool text = false;
};

// Widths for the shown columns within room pixels. Columns that fit as they
// are keep their widths. Otherwise the other columns shrink to their least
// and the text columns share what is left in proportion to their widths,
// none below its least; when even the least do not fit, every column takes
// its least.
std::vector<std::pair<int, int>> FitColumns(const std::vector<ColumnRoom>& columns, int room);

// List events of the shown list raised on threads other than the window's,
// often while the list's lock is held: the notifying thread only records
// them, and the window's thread takes them in one go.
struct PendingListEvent {
    IMediaList* list = nullptr;  // for comparison only; never called
    int code = 0;
    int a = -1;
    int b = -1;
};

class ListEventHandOver {
public:
    // True when this is the first event since the last Take: the caller
    // then posts one message to the window's thread.
    bool Push(const PendingListEvent& event);
    std::vector<PendingListEvent> Take();

private:
    std::mutex mutex_;
    std::vector<PendingListEvent> events_;
    bool posted_ = false;
};

// Rows removed one after another from a list of `count` rows, each told by
// its number at the time it went (the rows after it had moved up): tells
// which of the original rows went and where each one left now stands, so a
// view takes many removals in one go instead of row by row.
class RowRemovals {
public:
    explicit RowRemovals(int count);
    // False (and nothing recorded) for a number outside the rows left.
    bool Remove(int row_now);
    int count_left() const { return left_; }
    // The original rows removed, ascending.
    std::vector<int> Removed() const;
    // Where an original row stands now; -1 when it went.
    int NewIndex(int original) const;

private:
    int Find(int rank) const;  // the original row of the rank-th row left
    int Prefix(int original) const;  // rows left among 0 .. original
    void Drop(int original);

    int count_ = 0;
    int left_ = 0;
    std::vector<int> tree_;  // counts of rows left, as a binary indexed tree
    std::vector<bool> gone_;
};

}  // namespace orvo::ui
