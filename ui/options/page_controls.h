// What the option pages do with their dialog controls, over the dialog
// layer: a check box's state as the check tables read it.
#pragma once

#include "platform/dialog/dialog.h"
#include "ui/options/option_settings.h"

namespace orvo::ui {

// A box the dialog lacks reads as unchecked; setting it does nothing.
CheckState GetCheckState(platform::HWND dialog, int id);
void SetCheck(platform::HWND dialog, int id, bool checked);
// Hides the controls of `ids` (made but never shown).
void HideControls(platform::HWND dialog, std::initializer_list<int> ids);

}  // namespace orvo::ui
