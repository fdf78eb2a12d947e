// A private freedesktop environment for tests of file-type associations:
// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME under a fresh folder, no desktop
// named, and a private system folder whose one fallback player opens every
// media type, so the machine's own programs stay out of xdg-mime's answers.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace orvo_test {

struct PrivateXdg {
    std::string home, config, data, system;
    // An executable stand-in for the program the associations name.
    std::string program;

    std::string MimeAppsPath() const { return config + "/mimeapps.list"; }
};

// A desktop file another program might have installed; xdg-mime only names
// programs whose command exists.
inline std::string OtherDesktopFile(const std::string& mime_types) {
    return "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true %f\nMimeType=" + mime_types + "\n";
}

// Makes the folders and points the environment at them; the desktop files
// fallback, other, a and b exist in the system folder.
inline PrivateXdg MakePrivateXdg(const std::string& name) {
    PrivateXdg xdg;
    xdg.home = TempDir(name);
    xdg.config = xdg.home + "/config";
    xdg.data = xdg.home + "/data";
    xdg.system = xdg.home + "/system";
    xdg.program = xdg.home + "/program/orvo";
    setenv("HOME", xdg.home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", xdg.config.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.data.c_str(), 1);
    setenv("XDG_DATA_DIRS", xdg.system.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (xdg.system + "/etc").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("XDG_MENU_PREFIX");
    std::filesystem::create_directories(xdg.system + "/applications");
    std::filesystem::create_directories(xdg.system + "/etc");
    std::string cache = "[MIME Cache]\n";
    for (const char* type :
         {"audio/mpeg", "audio/x-ms-wma", "application/vnd.rn-realmedia", "audio/ogg", "audio/x-vorbis+ogg"}) {
        cache += std::string(type) + "=fallback.desktop;\n";
    }
    WriteFileBytes(xdg.system + "/applications/mimeinfo.cache", cache);
    for (const char* other : {"fallback", "other", "a", "b"}) {
        WriteFileBytes(xdg.system + "/applications/" + other + ".desktop", OtherDesktopFile("audio/mpeg;"));
    }
    std::filesystem::create_directories(xdg.home + "/program");
    WriteFileBytes(xdg.program, "#!/bin/sh\n");
    chmod(xdg.program.c_str(), 0755);
    return xdg;
}

}  // namespace orvo_test
