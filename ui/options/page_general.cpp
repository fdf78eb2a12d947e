/*
 * Offers the general check boxes and the save folder. The boxes run through the check table of
 * COptionPage; the folder has its own path, from the browse dialog into the read-only edit and on
 * to the options dialog as a change of main.save-dir.
 */
#include "platform/dialog/common_dialogs.h"
#include "ui/options/option_pages.h"
#include "ui/options/page_controls.h"
#include "ui/options/page_layouts.h"
#include "ui/options/save_folder.h"

using namespace platform;

namespace orvo::ui {
namespace {

constexpr int kSaveFolderEdit = 1015;
constexpr int kSaveFolderButton = 1017;

DialogTemplate Layout() {
    using D = DialogItem;
    return {L"常规", kPageWidth, kPageHeight, {
        {D::kCheckBox, 2088, L"启动播放器后最小化", {10, 10, 340, 30}},
        {D::kCheckBox, 2127, L"程序启动时自动播放", {10, 34, 340, 54}},
        {D::kCheckBox, 1079, L"出现错误时不再连续播放", {10, 58, 340, 78}},
        {D::kCheckBox, 1076, L"保存搜索结果", {10, 82, 340, 102}},
        {D::kCheckBox, 2085, L"在系统栏显示程序图标", {10, 106, 340, 126}},
        {D::kCheckBox, 2086, L"在屏幕右下角弹出播放提示", {10, 106, 340, 126}},
        {D::kCheckBox, 2087, L"允许添加相同的文件", {10, 106, 340, 126}},
        {D::kStatic, -1, L"保存路径", {10, 140, 340, 158}},
        // Read-only: a typed folder would never be reported, so none is taken.
        {D::kEdit, kSaveFolderEdit, L"", {10, 160, 300, 184}, ES_READONLY},
        {D::kButton, kSaveFolderButton, L"...", {306, 160, 340, 184}},
    }};
}

}  // namespace

CPageGeneral::CPageGeneral() : COptionPage(Layout()) {}

void CPageGeneral::OnInitPage() {
    // These three share one place in the layout, (10, 106) to (340, 126), and would cover each
    // other if shown.
    HideControls(hwnd(), {2085, 2086, 2087});
    checks_.Add(2088, L"main.hide-startup");
    checks_.Add(2127, L"main.startup-play");
    checks_.Add(2188, L"main.send_to_msn");  // a box this page does not have
    checks_.Add(1079, L"main.stop-error");
    checks_.Add(2085, L"main.show-trayicon");
    checks_.Add(2086, L"main.show-balloon");
    checks_.Add(1076, L"ml.load-search-result");
    checks_.Add(2087, L"ml.allow-repeat");
    // Comes after the last Add, as it sets just the boxes entered so far.
    LoadChecks();
    ComPtr<IConfig> config;
    GetConfig(config.put());
    const wchar_t* folder = config ? config->GetString(L"main.save-dir") : nullptr;
    // Without a store, or with null for the key, the edit is left empty.
    SetDlgItemText(hwnd(), kSaveFolderEdit, folder ? folder : L"");
}

bool CPageGeneral::OnCommand(int control_id, int code) {
    // Setting the text by code makes the edit send commands as well; they end here, and the change
    // is reported by the button's branch alone.
    if (control_id == kSaveFolderEdit) return true;
    if (control_id != kSaveFolderButton) return COptionPage::OnCommand(control_id, code);
    if (code != BN_CLICKED) return true;
    const std::wstring folder = BrowseForSaveFolder(hwnd());
    // No folder chosen: the text and the setting stay as they were.
    if (folder.empty()) return true;
    SetDlgItemText(hwnd(), kSaveFolderEdit, folder.c_str());
    NotifyChange(L"main.save-dir", folder);
    return true;
}

std::wstring BrowseForSaveFolder(HWND owner) { return BrowseForFolder(owner, L"选择保存目录"); }

}  // namespace orvo::ui
