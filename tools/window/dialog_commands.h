// The commands orvo-window gives any dialog a kind shows, with real input
// (Qt events on the controls' widgets), and the lines they print:
//
//   click ID                 press and release on the control
//   dclick ID ROW            double-click a row of a list control or list box
//   select ID ROW            click a row (-1: Ctrl+click off the selected row);
//                            on a combo box, choose the row as the user does
//   check ID 0|1             click the check box when its mark differs
//   check ID ROW 0|1         the same for a row's box in a list control
//   type ID TEXT             focus, select all, type
//   key Enter|Escape|Tab     to the control with the focus (else the dialog)
//   focus ID|none
//   answer-files PATH[|PATH]...|cancel, answer-folder DIR|cancel,
//   answer-color RRGGBB|cancel
//                            the answer of the next chooser; each chooser
//                            prints "dialog files|file|folder|color TITLE"
//   until ID TEXT            real time until the control shows TEXT, 10 s at
//                            most, else "timeout ID CURRENT" and exit 1
//   until-cell ID ROW COL TEXT
//                            the same for a cell of a list control
//   watch ID                 print "text ID TEXT" and "enabled ID 0|1" at
//                            each change from now on
//   controls                 "control ID KIND enabled|disabled visible|hidden
//                            [checked|unchecked|INDEX] TEXT" per control by id,
//                            a shown page's included
//   rows ID                  "rows ID N", then "row ID I COL0 COL1..." (a
//                            row with a check box: "row ID I checked|unchecked
//                            COL0 ...")
//   geometry ID              "geometry ID L T R B" in the dialog's client area
//
// IDs are found anywhere in the dialog, shown pages first.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/dialog/common_dialogs.h"
#include "platform/window/messages.h"
#include "platform/window/window_observer.h"

namespace orvo_window {

class DialogCommands {
public:
    // dialog gives the dialog the commands act on at the moment (it may
    // change or be gone).
    explicit DialogCommands(std::function<platform::HWND()> dialog);
    ~DialogCommands();
    DialogCommands(const DialogCommands&) = delete;
    DialogCommands& operator=(const DialogCommands&) = delete;

    // True when verb is one of the commands above; *ok false for bad
    // arguments or a control that is not there.
    bool Run(const std::string& verb, std::istringstream& args, bool* ok);
    // Prints what changed in the watched controls; changes made while the
    // dialog runs are printed as they happen, this catches a control that
    // was replaced.
    void Poll();

private:
    platform::HWND Control(int id) const;
    bool Click(int id);
    bool Row(int id, int row, bool twice);
    bool RowBox(platform::HWND list, int row, bool on);
    bool Type(int id, const std::string& text);
    bool Key(const std::string& name);
    bool Until(int id, const std::string& text);
    bool UntilCell(int id, int row, int column, const std::string& text);
    // Real time until now() gives text (found), at most 10 s.
    bool WaitFor(int id, const std::string& text, const std::function<std::string(bool*)>& now);
    void Controls();
    bool Rows(int id);
    bool Geometry(int id);
    std::optional<platform::CommonDialogAnswer> Answer(const platform::CommonDialogRequest& request);

    struct Watched {
        platform::HWND control = nullptr;
        std::string text;
        bool enabled = false;
    };
    // Prints the control's text and enabled state where they differ from seen.
    static void Report(int id, platform::HWND control, Watched* seen);
    void Changed(platform::HWND control);
    std::function<platform::HWND()> dialog_;
    std::map<int, Watched> watched_;
    std::optional<platform::CommonDialogAnswer> files_, folder_, color_;
    // Several changes within one command (statuses posted in a row) are
    // each seen, not only the last.
    platform::WindowChangeWatch changes_;
};

// A control's text as one line: line breaks as "\n".
std::string OneLine(const std::wstring& text);

}  // namespace orvo_window
