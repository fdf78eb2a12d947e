/*
 * Translates between the dialog's button states and the check tables' CheckState, and hides
 * controls by id.
 */
#include "ui/options/page_controls.h"

#include "platform/window/window_pos.h"

using namespace platform;

namespace orvo::ui {

CheckState GetCheckState(HWND dialog, int id) {
    switch (IsDlgButtonChecked(dialog, id)) {
    case BST_UNCHECKED: return CheckState::kUnchecked;
    case BST_CHECKED: return CheckState::kChecked;
    // Takes in BST_INDETERMINATE, for which CheckTable::Report gives no change.
    default: return CheckState::kIndeterminate;
    }
}

void SetCheck(HWND dialog, int id, bool checked) { CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED); }

void HideControls(HWND dialog, std::initializer_list<int> ids) {
    for (int id : ids) {
        // An id without a control is passed over.
        if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, SW_HIDE);
    }
}

}  // namespace orvo::ui
