/*
 * Compares the user's choices with what the desktop reports and makes or gives back the
 * associations that differ. The program path sits in a static string behind a mutex, which is held
 * while the path is copied out or replaced.
 */
#include "ui/options/association_choices.h"

#include <mutex>

#include "platform/shell/file_types.h"
#include "platform/shell/special_folders.h"

namespace orvo::ui {
namespace {

std::mutex g_program_mutex;
std::string g_program;

}  // namespace

void StoreAssociationState(IConfig* config) {
    if (!config) return;
    for (const AssociationEntry& entry : kAssociationTable) {
        const bool associated = platform::IsAssociated(kAssociationType, entry.extension);
        config->SetString(entry.key, associated ? L"1" : L"0");
    }
}

std::string AssociationProgram() {
    std::lock_guard lock(g_program_mutex);
    return g_program.empty() ? platform::ModulePath() : g_program;
}

void SetAssociationProgram(const std::string& path) {
    std::lock_guard lock(g_program_mutex);
    g_program = path;
}

void AssociationChoices::Choose(const std::string& extension, bool associate) {
    choices_[extension].assign(1, associate ? '1' : '0');  // one character: GCC 12 warns (-Wrestrict) on a literal here
}

std::vector<std::string> AssociationChoices::Apply(const std::string& program) const {
    std::vector<std::string> failures;
    // The desktop is asked again here for each choice. With ".mp3" at "1" and already associated,
    // neither branch runs and ok stays true. A failure is recorded and the loop goes on, so one
    // refused extension doesn't stop those after it.
    for (const auto& [extension, state] : choices_) {
        const bool associated = platform::IsAssociated(kAssociationType, extension);
        std::string reason;
        bool ok = true;
        if (state == "1" && !associated) {
            ok = platform::AssociateExtension(kAssociationType, extension, program, &reason);
        } else if (state != "1" && associated) {
            ok = platform::RestoreExtension(kAssociationType, extension, &reason);
        }
        if (!ok) failures.push_back(extension + ": " + reason);
    }
    return failures;
}

}  // namespace orvo::ui
