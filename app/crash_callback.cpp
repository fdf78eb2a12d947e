#include "app/crash_callback.h"

#include <unistd.h>

#include "platform/msgbox/message_box.h"
#include "platform/shell/spawn.h"
#include "platform/shell/special_folders.h"

namespace orvo {

bool OnMinidumpWritten(const std::string& dump_folder, const std::string& minidump_id, bool succeeded) {
    if (succeeded) {
        // The reporter is outside the program: it may be missing, which
        // changes nothing of what follows.
        const std::string beside = platform::ModuleFolder() + "/dumpferry";
        const std::string reporter = access(beside.c_str(), X_OK) == 0 ? beside : "dumpferry";
        std::string dump = minidump_id + ".dmp";
        if (!dump_folder.empty() && dump_folder != ".") dump = dump_folder + "/" + dump;
        platform::SpawnDetached({reporter, dump});
    }
    const int answer = platform::MessageBox(nullptr, L"音乐Orvo出现异常，是否重新启动程序？", L"提示",
                                            platform::MB_YESNO | platform::MB_ICONINFORMATION);
    // The crashed process gave up its instance lock before it started us, so
    // the new start is the first instance.
    if (answer == platform::IDYES) platform::SpawnDetached({platform::ModulePath()});
    return succeeded;
}

}  // namespace orvo
