/*
 * Sends each beep to the installed hook, or else to Qt's bell.
 */
#include "platform/dialog/message_beep.h"

#include <QApplication>
#include <utility>

namespace platform {
namespace {

BeepHook& Hook() {
    static auto* hook = new BeepHook;  // for the whole run
    return *hook;
}

}  // namespace

BOOL MessageBeep(UINT type) {
    if (Hook()) {
        Hook()(type);
        return TRUE;
    }
    // Without a widgets application there is no bell to ring, and the call still reports TRUE.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
    return TRUE;
}

void SetBeepHook(BeepHook hook) { Hook() = std::move(hook); }

}  // namespace platform
