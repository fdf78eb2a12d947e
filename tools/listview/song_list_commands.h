// The song-list part of the scripted window tools: orvo-listview's commands
// on a song list view (input as real Qt events, list changes, also from
// other threads, menus answered in place of the user, probes and PNGs),
// which orvo-libwin takes for the song list of the library window too, and
// the output and library helpers both tools print with.
#pragma once

#include <QObject>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/media_library.h"
#include "core/media_list.h"
#include "platform/menu/track_popup.h"
#include "platform/window/messages.h"
#include "ui/player/sync_player.h"
#include "ui/player/ui_player.h"
#include "ui/songlist/media_list_view.h"

class QTableView;
class QPoint;

namespace tools {

// One output line: the fields, tab-separated, UTF-8.
void Out(const std::vector<std::string>& fields);
std::string Utf8(const std::wstring& s);
std::wstring Wide(const std::string& s);
std::string Num(long long n);
// The rest of a command line, leading blanks skipped.
std::string Rest(std::istringstream& in);

orvo::ComPtr<orvo::IMediaLibrary> Library();
orvo::ComPtr<orvo::IMediaList> ListAt(int index);
int IndexOf(orvo::IMediaList* list);

// Prints the library's current-list changes ("current-list L") and the
// lists' current-item changes ("current L R").
class EventPrinter : public orvo::detail::SimplyEventReceiver<orvo::IMediaNotify, orvo::IID_IMediaNotify> {
public:
    void OnCurrentListEvent(int, orvo::IMediaList*, int, int) override {}
    void OnListEvent(int code, orvo::IMediaList* list, int a, int, int) override;
    void OnLibraryEvent(int code, orvo::IMediaList* list, orvo::IMediaList*) override;
};

// Prints the UI player's "state NEW OLD" and "open PATH".
class PlayPrinter : public orvo::ISyncPlayEvent {
public:
    platform::HRESULT QueryInterface(platform::REFIID iid, void** out) override;
    platform::ULONG AddRef() override { return 1; }
    platform::ULONG Release() override { return 1; }
    platform::HRESULT OnNotify(int new_state, int old_state) override;
    platform::HRESULT OnEnd() override { return platform::S_OK; }
    platform::HRESULT OnReserved(int) override { return 0; }
    platform::HRESULT OnPosition(double, double) override { return platform::S_OK; }
    platform::HRESULT OnMediaOpened(orvo::IMedia* item) override;
    platform::HRESULT OnError(platform::HRESULT, const wchar_t*) override { return platform::S_OK; }
};

// The UI player of a tool on a real output device, reporting to a window of
// the tool whose procedure hands it the player's messages; its events printed.
class ToolPlayer {
public:
    ~ToolPlayer() { Stop(); }
    void Start(platform::HWND window, const std::string& device);
    void Stop();
    // WM_TIMER_TICK, WM_PLAYER_NOTIFY and WM_PLAYER_ERROR go to the player;
    // false for every other message.
    bool Forward(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam, platform::LRESULT* result);
    // The running player, null before Start and after Stop.
    orvo::UIPlayer* get() const { return player_.get(); }

private:
    platform::HWND window_ = nullptr;  // the player keeps a reference to it
    std::unique_ptr<orvo::UIPlayer> player_;
    PlayPrinter printer_;
    orvo::ComPtr<orvo::IEventDispatcher> events_;
};

// A --list TYPE:NAME:FILE argument.
struct ListArgument {
    int type = 0;
    std::string name;
    std::string file;
};
bool ParseListArgument(const std::string& text, std::vector<ListArgument>* lists);
// Adds the lists to the library in order; a list's file is read when the
// list is first shown.
void AddLists(orvo::IMediaLibrary* library, const std::vector<ListArgument>& lists);

// Runs a script's commands one by one from the event loop, so that what
// they post arrives between them; quits show_ms after the last.
class ScriptSteps : public QObject {
public:
    ScriptSteps(std::vector<std::string> commands, int show_ms) : commands_(std::move(commands)), show_ms_(show_ms) {}
    void Next(int delay_ms);

protected:
    // False for an unknown verb or bad arguments ("bad command LINE" is
    // printed); *delay is how long to wait before the next command.
    virtual bool Command(const std::string& verb, std::istringstream& in, int* delay) = 0;
    // Whether the script goes on: the tool's window may be gone.
    virtual bool Going() const { return true; }

private:
    void Step();

    std::vector<std::string> commands_;
    size_t next_ = 0;
    int show_ms_;
};

// Prints what the view did outside the lists.
class ActionPrinter : public orvo::ui::IViewActionLog {
public:
    void ShownInFolder(const std::wstring& path, platform::FolderShowing way) override;
    void DownloadRequested(const std::string& url, const std::string& file, bool accepted) override;
};

// Answers the menus in place of the user, printing each one as "menu view"
// (the song list's own) or "menu window", its entries and the choice.
class MenuAnswers {
public:
    explicit MenuAnswers(platform::HWND view);
    ~MenuAnswers();
    void Queue(platform::UINT id) { answers_.push_back(id); }
    int shown() const { return shown_; }
    // The next menu is printed as "menu LABEL" (a menu whose owner does not
    // tell where it comes from, such as the library tree's).
    void LabelNext(std::string label) { next_label_ = std::move(label); }

private:
    platform::UINT Answer(const platform::PopupRequest& request);

    platform::HWND view_;
    std::deque<platform::UINT> answers_;
    int shown_ = 0;
    std::string next_label_;
};

// The commands on one song list view. `window` is the top-level window the
// probes capture and measure against; `control` the view's list control.
class SongListCommands {
public:
    SongListCommands(platform::HWND window, platform::HWND control, orvo::ui::MediaListView* view, MenuAnswers* menus)
        : window_(window), control_(control), view_(view), menus_(menus) {}
    // False for an unknown verb or bad arguments; *delay is how long the
    // script waits before its next command.
    bool Run(const std::string& verb, std::istringstream& in, int* delay);

private:
    QTableView* Table() const;
    platform::RECT Cell(int row, int column) const;
    QPoint RowPoint(int row) const;
    bool IconPoint(int row, const std::string& name, QPoint* point) const;
    void RightClick(QPoint point);
    void PrintColumns();
    static bool ListArg(std::istringstream& in, orvo::ComPtr<orvo::IMediaList>* list);

    platform::HWND window_;
    platform::HWND control_;
    orvo::ui::MediaListView* view_;
    MenuAnswers* menus_;
};

}  // namespace tools
