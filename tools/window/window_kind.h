// The kinds of window orvo-window runs, one file each: a kind opens its
// window in the tool's world, answers the commands that are its own and is
// destroyed at the end as its owner would destroy it.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window/messages.h"

namespace Skin {
class Shape;
}

namespace orvo_window {

class StandIn;
class ScriptedPlayer;

struct World {
    StandIn* controller = nullptr;
    ScriptedPlayer* player = nullptr;
};

class WindowKind {
public:
    virtual ~WindowKind() = default;
    // An option of the kind's own at args[at] (given after the kind's name):
    // how many arguments it took, 0 when it is none of the kind's.
    virtual size_t TakeOption(const std::vector<std::string>& args, size_t at) {
        (void)args;
        (void)at;
        return 0;
    }
    // Opens the window; false (after printing "error ...") when it cannot.
    virtual bool Open(World& world) = 0;
    // The window the pointer commands, "pixel" and "png" act on; null for
    // kinds without one.
    virtual platform::HWND window() = 0;
    // The shapes of the window, for "click ID" and "shapes".
    virtual std::vector<Skin::Shape*> shapes() { return {}; }
    // A command of the kind's own: true when it was one (its output printed),
    // false to let the tool report it unknown. *ok false: bad arguments.
    virtual bool Run(const std::string& verb, std::istringstream& args, bool* ok) = 0;
    // Destroys the window as its owner would.
    virtual void Close() = 0;
};

struct KindEntry {
    const char* name;
    std::unique_ptr<WindowKind> (*make)();
};

// Every kind the tool knows, by name.
const std::vector<KindEntry>& Kinds();

std::unique_ptr<WindowKind> MakeMainKind();
std::unique_ptr<WindowKind> MakeMenuKind();
std::unique_ptr<WindowKind> MakeTrayKind();
std::unique_ptr<WindowKind> MakeEqKind();
std::unique_ptr<WindowKind> MakeLyricsKind();
std::unique_ptr<WindowKind> MakeSampleDialogKind();
std::unique_ptr<WindowKind> MakePropertiesKind();
std::unique_ptr<WindowKind> MakeSearchEditKind();
std::unique_ptr<WindowKind> MakeOpenUrlKind();
std::unique_ptr<WindowKind> MakeLyricsSearchKind();
std::unique_ptr<WindowKind> MakeLyricsAssignKind();
std::unique_ptr<WindowKind> MakeLrcUploadKind();
std::unique_ptr<WindowKind> MakeMatchKind();
std::unique_ptr<WindowKind> MakeMiniKind();
std::unique_ptr<WindowKind> MakeMiniLyricsKind();
std::unique_ptr<WindowKind> MakeOptionsKind();

}  // namespace orvo_window
