// Kind "match": the lyrics match dialog alone, over the stand-in controller.
//   match [--save-dir DIR] --candidate TITLE|ARTIST|URL...
// The candidates are listed in the order given; what OK chooses is fetched
// into DIR's "lyrics" folder by a real lyrics lookup. The dialog commands
// (click, select, check, type, ...) act on it; what it does is printed as
// match_watch.h says.
#include <deque>
#include <memory>

#include "base/string_conversions.h"
#include "core/config.h"
#include "lyrics/lyrics_lookup.h"
#include "tools/window/match_watch.h"
#include "tools/window/stand_in.h"
#include "tools/window/window_kind.h"
#include "ui/dialogs/lyrics_match_dialog.h"

using namespace platform;

namespace orvo_window {
namespace {

class MatchKind : public WindowKind {
public:
    size_t TakeOption(const std::vector<std::string>& args, size_t at) override {
        if (at + 1 >= args.size()) return 0;
        if (args[at] == "--save-dir") {
            orvo::ComPtr<orvo::IConfig> config;
            orvo::GetConfig(config.put());
            config->SetString(L"main.save-dir", netbase::Utf8ToWide(args[at + 1]).c_str());
        } else if (args[at] == "--candidate") {
            if (!netbase::IsValidUtf8(args[at + 1])) return 0;
            const std::wstring text = netbase::Utf8ToWide(args[at + 1]);
            const size_t first = text.find(L'|');
            const size_t second = first == std::wstring::npos ? first : text.find(L'|', first + 1);
            if (second == std::wstring::npos) return 0;
            candidates_.push_back(
                {text.substr(0, first), text.substr(first + 1, second - first - 1), L"", text.substr(second + 1)});
        } else {
            return 0;
        }
        return 2;
    }

    bool Open(World& world) override {
        if (candidates_.empty()) {
            Out("error match needs --candidate TITLE|ARTIST|URL");
            return false;
        }
        PrintBeeps();
        lookup_.set_window(world.controller->hwnd());
        dialog_ = std::make_unique<orvo::ui::CLyricsMatchDlg>(&lookup_, candidates_, PrintingMatchWatch());
        if (!dialog_->Open(world.controller->hwnd())) {
            Out("error the dialog cannot be made");
            return false;
        }
        return true;
    }
    HWND window() override { return dialog_ ? dialog_->hwnd() : nullptr; }
    bool Run(const std::string&, std::istringstream&, bool*) override { return false; }
    void Close() override { dialog_.reset(); }

private:
    std::deque<lyrics::LyricsCandidate> candidates_;
    lyrics::LyricsLookup lookup_;
    std::unique_ptr<orvo::ui::CLyricsMatchDlg> dialog_;
};

}  // namespace

std::unique_ptr<WindowKind> MakeMatchKind() { return std::make_unique<MatchKind>(); }

}  // namespace orvo_window
