#include "tools/window/match_watch.h"

#include <string>

#include "base/string_conversions.h"
#include "platform/dialog/message_beep.h"
#include "tools/window/dialog_commands.h"
#include "tools/window/stand_in.h"

namespace orvo_window {

orvo::ui::MatchDialogWatch PrintingMatchWatch() {
    orvo::ui::MatchDialogWatch watch;
    watch.text = [](int id, const std::wstring& text) { Out("text " + std::to_string(id) + " " + OneLine(text)); };
    watch.chosen = [](int row, const std::wstring& path) {
        Out("chosen " + std::to_string(row) + " " + netbase::WideToUtf8(path));
    };
    watch.closed = [](const char* how) { Out(std::string("closed ") + how); };
    return watch;
}

void PrintBeeps() {
    platform::SetBeepHook([](platform::UINT) { Out("beep"); });
}

}  // namespace orvo_window
