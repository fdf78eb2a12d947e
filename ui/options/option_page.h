// COptionPage: the base of the options dialog's pages. A page is a child
// dialog of the options dialog; it never writes settings itself but reports
// each change to the dialog (WM_NOTIFY, OPN_CHANGE), which writes them when
// the user applies.
#pragma once

#include <string>

#include "platform/dialog/dialog.h"
#include "ui/options/option_settings.h"

namespace orvo::ui {

// WM_NOTIFY code of a changed setting.
inline constexpr platform::UINT OPN_CHANGE = static_cast<platform::UINT>(-101);

struct NMOPTIONCHANGE {
    platform::NMHDR hdr;
    const wchar_t* key = nullptr;  // valid during the call
    const wchar_t* value = nullptr;
};

class COptionPage : public platform::Dialog {
public:
    explicit COptionPage(platform::DialogTemplate layout) : Dialog(std::move(layout)) {}

    // Every page answers 0; nothing asks.
    virtual int QueryFlag() { return 0; }
    // The page's own work when the dialog applies; 1.
    virtual int Apply() { return 1; }
    // The page's dialog resource number.
    virtual int GetDialogId() const = 0;

    // The page as a hidden child of dialog at rect, started; false when its
    // window could not be made.
    bool CreatePage(platform::HWND dialog, const platform::RECT& rect) {
        return CreateChild(dialog, rect) != nullptr;
    }

    // Marks the page changed and tells the dialog.
    void NotifyChange(const std::wstring& key, const std::wstring& value);
    // Every box of the check table from its key's boolean reading.
    void LoadChecks();
    // A click on control_id: the table's key reported as "1" or "0".
    void OnCheckCommand(int control_id);

    bool changed() const { return changed_; }
    const CheckTable& checks() const { return checks_; }

protected:
    // WM_INITDIALOG: fills the tables and reads what the page shows.
    virtual void OnInitPage() {}
    // WM_COMMAND from a control; true when handled. The base runs
    // OnCheckCommand for a click.
    virtual bool OnCommand(int control_id, int code);
    // WM_NOTIFY from a control; true when handled.
    virtual bool OnNotify(const platform::NMHDR*, platform::LRESULT*) { return false; }
    // Other messages; true when handled.
    virtual bool OnMessage(platform::UINT, platform::WPARAM, platform::LPARAM, platform::LRESULT*) { return false; }

    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

    CheckTable checks_;

private:
    bool changed_ = false;
};

}  // namespace orvo::ui
