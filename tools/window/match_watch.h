// What orvo-window prints of a lyrics match dialog, for the kinds that show
// one: "text ID TEXT" when the countdown (1052) or the name (2001) changes,
// "chosen ROW PATH" for what OK downloads, "closed ok|cancel|owner", and
// "beep" for each refusal.
#pragma once

#include "ui/dialogs/lyrics_match_dialog.h"

namespace orvo_window {

orvo::ui::MatchDialogWatch PrintingMatchWatch();
// Beeps are printed from now on, for the whole run.
void PrintBeeps();

}  // namespace orvo_window
