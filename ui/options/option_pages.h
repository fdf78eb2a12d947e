// The five pages of the options dialog: general settings, lyrics display,
// the recommended online lists, file types, and about.
#pragma once

#include <array>
#include <memory>

#include "platform/gdi/gdi_types.h"
#include "ui/options/association_choices.h"
#include "ui/options/commend_relay.h"
#include "ui/options/info_button.h"
#include "ui/options/option_page.h"

namespace orvo::ui {

class CPageGeneral : public COptionPage {
public:
    CPageGeneral();
    int GetDialogId() const override { return 204; }

protected:
    void OnInitPage() override;
    bool OnCommand(int control_id, int code) override;
};

class CPageLyrics : public COptionPage {
public:
    CPageLyrics();
    ~CPageLyrics() override;
    int GetDialogId() const override { return 206; }
    CInfoButton& color_button(int index) { return buttons_[static_cast<size_t>(index)]; }

protected:
    void OnInitPage() override;
    bool OnCommand(int control_id, int code) override;
    bool OnNotify(const platform::NMHDR* header, platform::LRESULT* result) override;

private:
    std::array<CInfoButton, 3> buttons_;
    platform::HFONT font_ = nullptr;  // the sample's, owned: a control never owns its font
};

// The recommended lists: one row per list of the service's index, its box
// ticked while the list is kept in the library.
class CPageCommend : public COptionPage {
public:
    // The page's window hears of the list manager's signals with this.
    static constexpr platform::UINT kRelayMessage = 0x8000 + 230;  // WM_APP + 230

    CPageCommend();
    ~CPageCommend() override;
    int GetDialogId() const override { return 230; }

protected:
    void OnInitPage() override;
    bool OnNotify(const platform::NMHDR* header, platform::LRESULT* result) override;
    bool OnMessage(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                   platform::LRESULT* result) override;

private:
    void SetUpList();
    void Fill(const std::vector<CommendRow>& rows);
    void SetStatus(int row, const wchar_t* text);

    std::unique_ptr<CommendRelay> relay_;
    bool suppress_ = false;
};

class CFileAsso : public COptionPage {
public:
    CFileAsso();
    int GetDialogId() const override { return 232; }
    // Carries out the choices made on the page, then puts the keys right
    // again from what the desktop now does.
    int Apply() override;
    const AssociationChoices& choices() const { return choices_; }

protected:
    void OnInitPage() override;
    bool OnCommand(int control_id, int code) override;

private:
    AssociationChoices choices_;
};

class CPageAbout : public COptionPage {
public:
    CPageAbout();
    int GetDialogId() const override { return 219; }
};

// The program's version as the about page shows it.
inline constexpr wchar_t kProgramVersion[] = L"1.45";

}  // namespace orvo::ui
