/*
 * Lets the user pick which file types the program opens. A click on a type's box does two things:
 * its key is reported as a pending setting, and the choice is kept in choices_ for this page's
 * Apply. The association keys are refreshed from the desktop before the boxes are loaded, at the
 * start and after each Apply, so the boxes show the present state and not an old setting.
 */
#include "ui/options/option_pages.h"
#include "ui/options/page_controls.h"
#include "ui/options/page_layouts.h"

using namespace platform;

namespace orvo::ui {
namespace {

DialogTemplate Layout() {
    using D = DialogItem;
    return {L"文件关联", kPageWidth, kPageHeight, {
        {D::kStatic, -1, L"用音乐Orvo打开以下类型的文件：", {10, 10, 340, 28}},
        {D::kCheckBox, 1025, L"wma", {20, 36, 140, 56}},
        {D::kCheckBox, 1026, L"mp3", {20, 60, 140, 80}},
        {D::kCheckBox, 1027, L"rm", {20, 84, 140, 104}},
        {D::kCheckBox, 1028, L"ogg", {20, 108, 140, 128}},
        {D::kCheckBox, 1029, L"aac", {20, 132, 140, 152}},
        {D::kCheckBox, 1030, L"ape", {20, 156, 140, 176}},
    }};
}

const AssociationEntry* EntryOf(int control_id) {
    for (const AssociationEntry& entry : kAssociationTable) {
        if (entry.control_id == control_id) return &entry;
    }
    return nullptr;
}

}  // namespace

CFileAsso::CFileAsso() : COptionPage(Layout()) {}

void CFileAsso::OnInitPage() {
    // aac and ape: made with the layout but kept out of the user's reach.
    HideControls(hwnd(), {1029, 1030});
    for (const AssociationEntry& entry : kAssociationTable) checks_.Add(entry.control_id, entry.key);
    ComPtr<IConfig> config;
    GetConfig(config.put());
    StoreAssociationState(config.get());
    LoadChecks();
}

bool CFileAsso::OnCommand(int control_id, int code) {
    const AssociationEntry* entry = EntryOf(control_id);
    if (!entry || code != BN_CLICKED) return COptionPage::OnCommand(control_id, code);
    OnCheckCommand(control_id);
    const CheckState state = GetCheckState(hwnd(), control_id);
    if (state != CheckState::kIndeterminate) choices_.Choose(entry->extension, state == CheckState::kChecked);
    return true;
}

int CFileAsso::Apply() {
    choices_.Apply(AssociationProgram());
    // The keys tell what the desktop does now, also where a change failed.
    ComPtr<IConfig> config;
    GetConfig(config.put());
    // The dialog has written the pending pairs just before, so a type whose change failed holds
    // the wished value until this overwrites it.
    StoreAssociationState(config.get());
    LoadChecks();
    return 1;
}

}  // namespace orvo::ui
