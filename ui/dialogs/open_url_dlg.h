// The open-URL dialog: asks for a stream address. Its result is IDOK (the
// address taken), IDCANCEL or kBrowse (the user would rather pick files).
// OpenUrlDialog runs it where the add-URL loop of the lists wants it.
#pragma once

#include <functional>
#include <string>

#include "core/media_list.h"
#include "platform/dialog/dialog.h"
#include "ui/songlist/list_commands.h"

namespace orvo {

class COpenURLDlg : public platform::Dialog {
public:
    enum ControlId { kPrompt = 1016, kUrl = 2001, kBrowse = 1023 };

    COpenURLDlg();

    // The address entered, once the dialog ended with IDOK.
    const std::wstring& url() const { return url_; }
    // What a click on the prompt puts into the address field: the service
    // table's example stream.
    static std::wstring ExampleAddress();

protected:
    platform::BOOL DialogProc(platform::UINT msg, platform::WPARAM wparam, platform::LPARAM lparam,
                              platform::LRESULT& result) override;

private:
    std::wstring url_;
};

// The dialog, modal over `owner` each time the add-URL loop asks.
class OpenUrlDialog : public ui::IUrlDialog {
public:
    explicit OpenUrlDialog(platform::HWND owner) : owner_(owner) {}
    int Run(std::wstring* text) override;

private:
    platform::HWND owner_;
};

// The controller's play-URL command: the add-URL loop on `list` (may be
// null: nothing is added), then the new entry becomes the current item, so
// it plays. True when it was added.
bool AddUrlAndPlay(IMediaList* list, ui::IUrlDialog& dialog, const ui::InvalidUrlQuestion& ask,
                   const std::function<void()>& open_files);

}  // namespace orvo
