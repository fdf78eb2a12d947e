// The file-association page's rule, apart from its window: the four media
// types it offers with their check boxes and settings keys, the keys
// rewritten from what the desktop really opens them with, and the user's
// choices carried out when the dialog applies.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/config.h"

namespace orvo::ui {

// The type name every association is made under.
inline constexpr char kAssociationType[] = "orvo";

struct AssociationEntry {
    int control_id;
    const wchar_t* key;
    const char* extension;
};

inline constexpr AssociationEntry kAssociationTable[] = {
    {1025, L"main.asso-wma", ".wma"},
    {1026, L"main.asso-mp3", ".mp3"},
    {1027, L"main.asso-rm", ".rm"},
    {1028, L"main.asso-ogg", ".ogg"},
};

// Sets each key to "1" when its extension is associated with the type and
// "0" otherwise, straight into the store (not through the pending changes),
// so even a cancelled dialog leaves keys that tell the truth.
void StoreAssociationState(IConfig* config);

// The program every association names: this program, unless a tool that
// runs beside the build's program points it there.
std::string AssociationProgram();
void SetAssociationProgram(const std::string& path);

class AssociationChoices {
public:
    // The user's latest choice for an extension replaces an earlier one.
    void Choose(const std::string& extension, bool associate);
    const std::map<std::string, std::string>& choices() const { return choices_; }

    // For each choice in extension order: "1" and not associated makes the
    // association for `program`; "0" and associated gives the type back.
    // Choices that agree with the desktop do nothing. The extensions whose
    // change failed, with the reasons.
    std::vector<std::string> Apply(const std::string& program) const;

private:
    std::map<std::string, std::string> choices_;
};

}  // namespace orvo::ui
