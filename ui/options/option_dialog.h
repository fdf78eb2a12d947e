// COptionDlg: the modal options dialog. The page list on the left picks one
// of five pages shown on the right; pages are made when first shown and
// report their changes, which the dialog writes to the settings store only
// when the user presses Apply or OK.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/dialog/dialog.h"
#include "ui/options/big_listbox.h"
#include "ui/options/option_page.h"
#include "ui/options/option_settings.h"

namespace orvo::ui {

inline constexpr wchar_t kOptionDialogTitle[] = L"音乐Orvo - 选项";

class COptionDlg : public platform::Dialog {
public:
    static constexpr int kDialogId = 205;
    static constexpr int kPageCount = 5;
    static constexpr int kPageList = 102;
    static constexpr int kApply = 6;

    // first_page: 0 general ... 4 about.
    explicit COptionDlg(int first_page = 0);
    ~COptionDlg() override;

    // Press of OK (1), Cancel (2) or Apply (6), as the buttons do.
    void Press(int button);

    int shown_page() const { return shown_; }
    COptionPage* page(int index) const;
    CBigListbox& page_list() { return list_; }
    const PendingSettings& pending() const { return pending_; }

    // Hears of each page's own Apply work (tools and tests).
    void set_page_applied_hook(std::function<void(int index)> hook) { applied_hook_ = std::move(hook); }
    // Makes the page objects in place of the five pages.
    using PageFactory = std::function<std::unique_ptr<COptionPage>(int index)>;
    void set_page_factory(PageFactory factory) { factory_ = std::move(factory); }

protected:
    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

private:
    void OnInitDialog();
    void ShowPage(int index);
    std::unique_ptr<COptionPage> MakePage(int index) const;
    void Apply();
    platform::RECT PageRect() const;

    int first_page_;
    int shown_ = -1;
    std::array<std::unique_ptr<COptionPage>, kPageCount> pages_;
    CBigListbox list_;
    PendingSettings pending_;
    std::function<void(int)> applied_hook_;
    PageFactory factory_;
};

// The pages, in list order.
enum OptionPageIndex : int {
    kGeneralPage = 0,
    kLyricsPage = 1,
    kCustomListsPage = 2,
    kAssociationPage = 3,
    kAboutPage = 4,
};

// The page names in the list, in page order.
inline constexpr const wchar_t* kPageNames[COptionDlg::kPageCount] = {L"常规", L"歌词", L"定制列表", L"文件关联",
                                                                         L"关于"};

// The options dialog at first_page, owned by the active window; its result.
platform::INT_PTR ShowOptionsDialog(int first_page);

}  // namespace orvo::ui
