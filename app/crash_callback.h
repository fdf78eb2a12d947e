// What follows a crash, in a fresh helper process the crash handler starts:
// the crash reporter gets the dump, and the user is asked whether to start
// the player again.
#pragma once

#include <string>

namespace orvo {

// The switch the crash handler starts the program with: [switch, id, 0|1].
inline constexpr char kCrashHelperSwitch[] = "-CrashHelper";

// Starts "dumpferry ID.dmp" (from the program's folder, else from PATH; not
// waited for) when the dump was written, asks the restart question and on yes
// starts the program again. Returns whether the dump was written.
bool OnMinidumpWritten(const std::string& dump_folder, const std::string& minidump_id, bool succeeded);

}  // namespace orvo
