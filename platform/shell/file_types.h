// Making the program the opener of a few media file types, checking whether
// it is, and giving a type back to the program that opened it before: the
// freedesktop way, per user. A type name T stands for the desktop file
// "T.desktop": the installed one when the XDG data folders hold it, else a
// copy written to $XDG_DATA_HOME/applications; the default programs live in
// $XDG_CONFIG_HOME/mimeapps.list, and the defaults T replaced are kept in
// $XDG_CONFIG_HOME/T/mime-previous. Nothing else is written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The MIME types of an extension (".mp3", ".wma", ".rm", ".ogg"; letter case
// ignored) from a fixed table, not the installed MIME database; empty for
// any other extension.
std::vector<std::string> MimeTypesOfExtension(std::string_view extension);

// The "Exec=" value that runs `program` on one file: the path quoted and
// escaped by the desktop-entry rules where it needs it, then "%f".
std::string DesktopExecLine(std::string_view program);

// True when T.desktop is the first default program of every type of the
// extension; false when mimeapps.list is missing or unreadable.
bool IsAssociated(const std::string& type_name, const std::string& extension);

// Without an installed T.desktop, writes the copy (when missing or
// different) for `program` (made absolute), with the installed entry's
// fields; with one, removes a copy that would shadow it. Then records each
// type's present default unless it already is T.desktop, and makes
// T.desktop the default with xdg-mime. False, with the reason in
// `reason`, when any step failed; the steps after it are not taken.
bool AssociateExtension(const std::string& type_name, const std::string& extension,
                        const std::string& program, std::string* reason = nullptr);

// Gives each type of the extension back to its recorded default: a single
// desktop file through xdg-mime, a list of them by editing its line; with
// nothing recorded, removes the type's line while it names T.desktop. Never
// makes T.desktop the default. The record stays; once no type is T's, the
// copy (never an installed entry) is removed.
bool RestoreExtension(const std::string& type_name, const std::string& extension,
                      std::string* reason = nullptr);

}  // namespace platform
