// Settings files shared by several programs: lookups without regard to case,
// defaults, writes that keep everything else, and counters that never lose an
// increment when many processes update them at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_contents.h"
#include "platform/private_profile.h"

namespace {

namespace fs = std::filesystem;

// Every test gets a temporary folder of its own, and orvo.ini does not exist in it until the test
// writes it.
class PrivateProfile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/orvo-profile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "orvo.ini").string();
    }
    // Write permission is restored first, because one test leaves the folder at 0555 and its
    // entries could not be deleted then.
    void TearDown() override {
        ::chmod(dir_.c_str(), 0755);
        fs::remove_all(dir_);
    }
    void WriteFile(const std::string& bytes) { ASSERT_TRUE(platform::ReplaceFileContents(path_, bytes)); }
    std::string ReadFile() {
        std::string bytes;
        platform::ReadFileContents(path_, &bytes);
        return bytes;
    }
    // No test file contains "dflt", so getting it back shows that the lookup fell through to the
    // default.
    std::string Get(const std::string& section, const std::string& key) {
        return platform::GetPrivateProfileString(section, key, "dflt", path_);
    }

    fs::path dir_;
    std::string path_;
};

// An empty value such as Vendor= counts as missing. The line splits at its first equals sign, so
// later=a=b gives "a=b". Times is 7 in Log and 99 in next, which shows that a lookup stays inside
// its section.
TEST_F(PrivateProfile, LookupsIgnoreCaseTrimAndFallBackToTheDefault) {
    WriteFile("; a comment=not a key\n[other]\nServer=elsewhere\n"
              "  [ Log ]  \r\n  server =  10.0.0.1  \r\nVendor=\nTimes=7\nlater=a=b\n[next]\nTimes=99\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"LOG", "Server", "10.0.0.1"}, {"log", "SERVER", "10.0.0.1"}, {"LOG", "Times", "7"},
        {"LOG", "Vendor", "dflt"},     {"LOG", "missing", "dflt"},    {"none", "Server", "dflt"},
        {"other", "server", "elsewhere"}, {"LOG", "later", "a=b"},     {"next", "times", "99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(platform::GetPrivateProfileString("LOG", "Server", "dflt", (dir_ / "absent.ini").string()), "dflt");
}

TEST_F(PrivateProfile, AWriteCreatesFileAndSectionAndKeepsEverythingElse) {
    ASSERT_TRUE(platform::WritePrivateProfileString("LOG", "Times", "1", path_));
    EXPECT_EQ(ReadFile(), "[LOG]\nTimes=1\n");

    // The section is found as [log] and keeps that spelling, while the rewritten key line takes
    // the caller's: Server=a becomes SERVER=b. Times is added after the section's last entry,
    // before the blank line, and the new section goes to the end.
    WriteFile("; kept\n[SERVICES]\nstatistics=http://127.0.0.1/\n\n[log]\nServer=a\n\n[UPDATE]\nlast=5\n");
    ASSERT_TRUE(platform::WritePrivateProfileString("LOG", "Times", "2", path_));
    ASSERT_TRUE(platform::WritePrivateProfileString("LOG", "SERVER", "b", path_));
    ASSERT_TRUE(platform::WritePrivateProfileString("NEW", "k", "v", path_));
    EXPECT_EQ(ReadFile(),
              "; kept\n[SERVICES]\nstatistics=http://127.0.0.1/\n\n[log]\nSERVER=b\nTimes=2\n\n[UPDATE]\nlast=5\n"
              "\n[NEW]\nk=v\n");
}

TEST_F(PrivateProfile, CrLfFilesStayCrLf) {
    WriteFile("[LOG]\r\nServer=a\r\n");
    ASSERT_TRUE(platform::WritePrivateProfileString("LOG", "Times", "3", path_));
    EXPECT_EQ(ReadFile(), "[LOG]\r\nServer=a\r\nTimes=3\r\n");
    EXPECT_EQ(Get("LOG", "Times"), "3");
}

TEST_F(PrivateProfile, AFolderThatCannotTakeTheFileFailsTheWriteAndKeepsTheFile) {
    WriteFile("[LOG]\nTimes=4\n");
    // Here orvo.ini stands where a folder would have to be, so this write fails for root as well.
    EXPECT_FALSE(platform::WritePrivateProfileString("LOG", "Times", "5", (dir_ / "orvo.ini" / "x.ini").string()));
    if (::geteuid() != 0) {  // root writes into read-only folders
        ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
        // The file itself is still writable, so this failure comes from the folder's permissions.
        EXPECT_FALSE(platform::WritePrivateProfileString("LOG", "Times", "5", path_));
    }
    EXPECT_EQ(Get("LOG", "Times"), "4");
}

TEST_F(PrivateProfile, ParallelProcessesNeverLoseAnIncrement) {
    constexpr int kProcesses = 8;
    constexpr int kEach = 25;
    // The counter and its section do not exist yet, so the processes also compete to create them,
    // and counting has to start from 0.
    WriteFile("[UPDATE]\nlast=x\n");
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it never returns into the test runner and does not
        // delete the shared folder in TearDown.
        if (pid == 0) {
            bool ok = true;
            // The previous result stands last in the condition, so the update still runs after an
            // earlier failure and one failure is remembered.
            for (int i = 0; i < kEach; ++i)
                ok = platform::UpdatePrivateProfileString(
                         "LOG", "Times", [](const std::string& v) { return std::to_string(std::atoi(v.c_str()) + 1); },
                         path_) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (int p = 0; p < kProcesses; ++p) {
        int status = 0;
        ::wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Eight processes with 25 increments each must give 200. Two that read the same old value
    // would leave the total lower.
    EXPECT_EQ(Get("LOG", "Times"), std::to_string(kProcesses * kEach));
    EXPECT_EQ(Get("UPDATE", "last"), "x");
}

}  // namespace
