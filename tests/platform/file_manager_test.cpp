// Showing a file in its folder over a private session bus with a fake
// FileManager1 (and with no bus, through a recording xdg-open), and moving
// files to the trash of a temporary XDG_DATA_HOME.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/shell/file_manager.h"
#include "platform/text_encoding.h"
#include "tests/support/session_bus.h"
#include "tests/support/test_support.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Waits up to five seconds for the text to appear in the file.
bool WaitForText(const std::string& file, const std::string& text) {
    // 250 tries, 20 ms apart. The file is read anew each time because another process is writing
    // it.
    for (int i = 0; i < 250; ++i) {
        if (orvo_test::ReadFileBytes(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Ties a child process to the object's lifetime. It remembers one pid, so start one program per
// object.
class Process {
public:
    ~Process() {
        if (pid_ > 0) {
            // After the signal the child is waited for, so it has really ended and leaves no
            // zombie behind.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // True means only that the fork worked. A program that cannot be executed makes the child exit
    // with 127, so callers have to look for a sign of life from the program itself.
    bool Start(const std::string& program, const std::string& arg) {
        pid_ = fork();
        if (pid_ == 0) {
            execl(program.c_str(), program.c_str(), arg.c_str(), nullptr);
            // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied
            // from the test process.
            _exit(127);
        }
        return pid_ > 0;
    }

private:
    pid_t pid_ = 0;
};

std::wstring Wide(const std::string& path) { return Utf8ToWideLossless(path); }

void Touch(const std::string& path) { orvo_test::WriteFileBytes(path, "x"); }

// A PATH whose first folder holds an xdg-open that records its argument.
std::string RecordingXdgOpen(const std::string& dir, const std::string& record) {
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    // The script appends its first argument and a newline to the record, giving one line per call.
    // The record's path stands in single quotes, so it must contain none itself.
    orvo_test::WriteFileBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    // Being first, this folder hides the system's xdg-open, while the rest of PATH keeps other
    // programs within reach.
    return bin + ":" + std::getenv("PATH");
}

class ShowInFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvo_test::TempDir("show-in-folder");
        opened = dir + "/xdg-open.log";
        old_path = std::getenv("PATH");
        setenv("PATH", RecordingXdgOpen(dir, opened).c_str(), 1);
        fs::create_directories(dir + "/music");
        Touch(dir + "/music/song.mp3");
        // The name has a non-ASCII letter, a space and a '#', which must all be escaped in a file
        // URI.
        Touch(dir + "/music/歌 曲#1.mp3");
        fs::create_symlink(dir + "/music/song.mp3", dir + "/link.mp3");
    }
    // The environment belongs to the whole process, so a changed PATH or bus address would reach
    // the tests that follow.
    void TearDown() override {
        setenv("PATH", old_path.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // The bus has to run before the service can join it. Waiting for "ready" matters because a
    // call made too early would find no file manager and open the folder instead.
    bool StartFileManager() {
        shown = dir + "/shown.log";
        return bus.Start() && file_manager.Start(std::string(ORVO_SOURCE_DIR) + "/tests/fake/file_manager1.py", shown) &&
               WaitForText(shown, "ready");
    }
    // The tail must already be escaped, as this only joins the parts.
    std::string Uri(const std::string& tail) const { return "file://" + dir + tail; }

    std::string dir, opened, shown, old_path;
    // Declared before the file manager, so it is destroyed after it and the service ends while its
    // bus still exists.
    orvo_test::SessionBus bus;
    Process file_manager;
};

struct BusCase {
    const char* file;
    const char* expected_uri_tail;
};

TEST_F(ShowInFolder, TheFileManagerOnTheBusSelectsTheFileOrTheLinksTarget) {
    ASSERT_TRUE(StartFileManager());
    // Expected tails are the escaped path of the real file. The link gives its target, and in the
    // last name the space becomes %20, '#' becomes %23 and each Chinese character three escaped
    // bytes.
    const BusCase cases[] = {
        {"/music/song.mp3", "/music/song.mp3"},
        {"/link.mp3", "/music/song.mp3"},
        {"/music/歌 曲#1.mp3", "/music/%E6%AD%8C%20%E6%9B%B2%231.mp3"},
    };
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ShowInExplorer(Wide(dir + c.file)), FolderShowing::kFileManager);
        // Matching through the end of the line keeps a longer URI from passing.
        EXPECT_TRUE(WaitForText(shown, "ShowItems " + Uri(c.expected_uri_tail) + " -\n"))
            << orvo_test::ReadFileBytes(shown);
    }
    EXPECT_EQ(orvo_test::ReadFileBytes(opened), "");
}

TEST_F(ShowInFolder, WithoutAFileManagerTheFolderIsOpened) {
    // A bus without the service, then no bus at all.
    ASSERT_TRUE(bus.Start());
    // The link lies in the test folder but its target in music, and the target's folder is the one
    // opened.
    EXPECT_EQ(ShowInExplorer(Wide(dir + "/link.mp3")), FolderShowing::kFolderOpened);
    ASSERT_TRUE(WaitForText(opened, dir + "/music\n"));
    bus.Stop();
    // No socket exists at this address, so connecting to the bus fails.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);
    EXPECT_EQ(ShowInExplorer(Wide(dir + "/music/歌 曲#1.mp3")), FolderShowing::kFolderOpened);
    // One line from each of the two calls.
    EXPECT_TRUE(WaitForText(opened, dir + "/music\n" + dir + "/music\n"));
}

TEST_F(ShowInFolder, NothingIsShownForAMissingFileOrWhenNothingCanStart) {
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);
    EXPECT_EQ(ShowInExplorer(Wide(dir + "/music/gone.mp3")), FolderShowing::kNone);
    // The link itself exists but its target does not, which counts as a missing file.
    fs::create_symlink(dir + "/nowhere.mp3", dir + "/dangling.mp3");
    EXPECT_EQ(ShowInExplorer(Wide(dir + "/dangling.mp3")), FolderShowing::kNone);
    EXPECT_EQ(ShowInExplorer(L""), FolderShowing::kNone);
    // With no xdg-open on PATH and no bus, even an existing file cannot be shown.
    setenv("PATH", (dir + "/empty-bin").c_str(), 1);
    EXPECT_EQ(ShowInExplorer(Wide(dir + "/music/song.mp3")), FolderShowing::kNone);
    EXPECT_EQ(orvo_test::ReadFileBytes(opened), "");
}

// Points XDG_DATA_HOME at a temporary folder, so the user's own trash is not touched.
class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orvo_test::TempDir("trash");
        data = dir + "/data";
        fs::create_directories(data);
        const char* old = std::getenv("XDG_DATA_HOME");
        // An unset variable and an empty one are both kept as "", and TearDown unsets the variable
        // for either.
        old_data = old ? old : "";
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override {
        if (old_data.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", old_data.c_str(), 1);
    }
    std::string dir, data, old_data;
};

TEST_F(Trash, AMovedFileLeavesItsPlaceAndLandsInTheTrashWithItsRecord) {
    const std::string file = dir + "/歌.mp3";
    Touch(file);
    ASSERT_TRUE(MoveToTrash(Wide(file)));
    EXPECT_FALSE(fs::exists(file));
    // The file goes to files under its own name, and its record to info with .trashinfo added.
    EXPECT_EQ(orvo_test::FolderEntries(data + "/Trash/files"), std::vector<std::string>{"歌.mp3"});
    EXPECT_EQ(orvo_test::FolderEntries(data + "/Trash/info"), std::vector<std::string>{"歌.mp3.trashinfo"});
    // The same name again is kept apart, not overwritten.
    Touch(file);
    ASSERT_TRUE(MoveToTrash(Wide(file)));
    EXPECT_EQ(orvo_test::FolderEntries(data + "/Trash/files").size(), 2u);
}

TEST_F(Trash, AFileThatCannotMoveStaysWhereItIs) {
    EXPECT_FALSE(MoveToTrash(Wide(dir + "/missing.mp3")));
    EXPECT_FALSE(MoveToTrash(L""));
    EXPECT_FALSE(fs::exists(data + "/Trash/files/missing.mp3"));
}

}  // namespace
