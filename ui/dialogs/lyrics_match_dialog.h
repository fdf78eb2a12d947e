// CLyricsMatchDlg: the small modeless "匹配歌词" dialog a lyrics window opens
// when a lyrics search gave several candidates and none of them is the
// track (and lyrics.auto-match is off). It lists the candidates, shows the
// name the selected one would be stored under, holds the two lyrics options
// that govern matching and assignment, and closes itself about eleven
// seconds after it opens unless the user picks another row.
//
// The window has already downloaded the first candidate under its own name.
// OK on another row, or with the name edited, ends that download and fetches
// the chosen row under the edited name instead (see match_choice.h); its
// completion reaches the window like any other download.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "lyrics/lyrics_lookup.h"
#include "lyrics/lyrics_search.h"
#include "platform/dialog/dialog.h"
#include "platform/window/list_view.h"
#include "ui/dialogs/match_choice.h"

namespace orvo::ui {

// What a tool or a test may watch of the dialog; every member may be empty.
struct MatchDialogWatch {
    // The countdown (1052) or the name (2001) changed.
    std::function<void(int id, const std::wstring& text)> text;
    // OK fetches `row` into `path`.
    std::function<void(int row, const std::wstring& path)> chosen;
    // The dialog is gone: "ok", "cancel", or "owner" when its window closed it.
    std::function<void(const char* how)> closed;
};

class CLyricsMatchDlg : public platform::Dialog, public lyrics::ILyricsMatchDialog {
public:
    static constexpr int kList = 1064, kName = 2001, kAutoMatch = 2067, kAutoAssign = 2064, kCountdown = 1052;
    static constexpr platform::UINT_PTR kCloseTimer = 1270;
    static constexpr platform::UINT kTickMs = 1000;

    // `lookup` fetches what OK chooses; the candidates are copied.
    CLyricsMatchDlg(lyrics::LyricsLookup* lookup, std::deque<lyrics::LyricsCandidate> candidates,
                    MatchDialogWatch watch = {});
    // The owner deletes the dialog when it is done with it; one that is
    // still open goes with it.
    ~CLyricsMatchDlg() override;

    // Makes and shows the dialog over `parent`; null when it cannot be made.
    platform::HWND Open(platform::HWND parent);

    const std::deque<lyrics::LyricsCandidate>& candidates() const { return candidates_; }

protected:
    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

private:
    void OnInit();
    void OnSelectionChanged(const platform::NMLISTVIEW& change);
    void OnTick();
    void OnOk();
    void Close(const char* how);
    void ShowText(int id, const std::wstring& text);

    lyrics::LyricsLookup* lookup_;
    std::deque<lyrics::LyricsCandidate> candidates_;
    MatchDialogWatch watch_;
    MatchCountdown countdown_;
    const char* closing_ = nullptr;  // how the dialog is being closed by itself
};

// The opener a lyrics window gives its lookup: the dialog over the lookup's
// window, shown.
std::unique_ptr<lyrics::ILyricsMatchDialog> OpenLyricsMatchDialog(lyrics::LyricsLookup* lookup,
                                                                  const std::deque<lyrics::LyricsCandidate>& candidates);

}  // namespace orvo::ui
