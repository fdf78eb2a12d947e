// Taking over and giving back media file types in a private freedesktop
// environment, with xdg-mime's own answer checked after every step.
#include "platform/shell/file_types.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "platform/shell/mime_apps.h"
#include "platform/shell/run_program.h"
#include "tests/support/private_xdg.h"
#include "tests/support/test_support.h"

namespace {

constexpr char kType[] = "orvo";
const std::vector<std::string> kExtensions = {".wma", ".mp3", ".rm", ".ogg"};

// Each test works in private config, data and system folders. Take and Give change one extension
// and at once compare the program's own answer with that of xdg-mime, so a disagreement shows at
// the step that caused it.
class FileTypes : public ::testing::Test {
protected:
    // The table tests call this again for each case, so that one case's files do not reach the
    // next.
    void SetUp() override {
        const orvo_test::PrivateXdg xdg = orvo_test::MakePrivateXdg("home");
        home_ = xdg.home;
        config_ = xdg.config;
        data_ = xdg.data;
        system_ = xdg.system;
        program_ = xdg.program;
    }

    std::string MimeAppsPath() const { return config_ + "/mimeapps.list"; }
    std::string MimeApps() const { return orvo_test::ReadFileBytes(MimeAppsPath()); }
    void WriteMimeApps(const std::string& text) {
        std::filesystem::create_directories(config_);
        orvo_test::WriteFileBytes(MimeAppsPath(), text);
    }
    // The record has one "type=previous value" line per taken type, and the value is empty where
    // there was no default.
    std::string Record() const { return orvo_test::ReadFileBytes(config_ + "/orvo/mime-previous"); }

    // Asks the real xdg-mime script. The trailing newlines are removed so that the answer can be
    // compared with a bare entry name.
    static std::string Query(const std::string& mime_type) {
        const platform::ProgramRun run = platform::RunProgram({"xdg-mime", "query", "default", mime_type});
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        std::string answer = run.output;
        while (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

    // Our answer and xdg-mime's agree for every type of the extension
    // (xdg-mime is a slow script: one extension at a time).
    static void ExpectAgreement(const std::string& extension) {
        // An extension counts as ours only if all its types are. For .ogg these are audio/ogg and
        // audio/x-vorbis+ogg.
        const bool ours = platform::IsAssociated(kType, extension);
        bool all_ours = true;
        for (const std::string& type : platform::MimeTypesOfExtension(extension)) {
            // Once one type is not ours, the && skips the remaining slow queries.
            all_ours = all_ours && Query(type) == "orvo.desktop";
        }
        EXPECT_EQ(ours, all_ours) << extension;
    }

    // Returns the outcome so that the calling test can stop on it with ASSERT_TRUE, which cannot
    // be used in a function that returns a value.
    bool Take(const std::string& extension) {
        std::string reason;
        const bool done = platform::AssociateExtension(kType, extension, program_, &reason);
        EXPECT_TRUE(done) << reason;
        ExpectAgreement(extension);
        return done;
    }
    bool Give(const std::string& extension) {
        std::string reason;
        const bool done = platform::RestoreExtension(kType, extension, &reason);
        EXPECT_TRUE(done) << reason;
        ExpectAgreement(extension);
        return done;
    }

    std::string home_, config_, data_, system_, program_;
};

// Each case starts from one mimeapps.list, takes and gives .mp3 in the listed order, and checks
// both xdg-mime's answer and the line left in the file. They can differ: for
// "a.desktop;b.desktop;" xdg-mime names the first program while the line keeps both. In the
// malformed file the group heading lacks its bracket, so the line below it is no default and
// fallback.desktop answers before and after.
TEST_F(FileTypes, TakeAndGiveBackTable) {
    enum Step { kTake, kGive };
    struct Case {
        const char* name;
        const char* mimeapps;  // nullptr: no file
        std::vector<Step> steps;
        const char* query_after;  // xdg-mime's default for audio/mpeg at the end
        const char* line_after;   // the audio/mpeg default line at the end, nullptr: none
    } cases[] = {
        {"no previous default", nullptr, {kTake, kGive}, "fallback.desktop", nullptr},
        {"another program", "[Default Applications]\naudio/mpeg=other.desktop\n", {kTake, kGive}, "other.desktop",
         "other.desktop"},
        {"a list of programs", "[Default Applications]\naudio/mpeg=a.desktop;b.desktop;\n", {kTake, kGive},
         "a.desktop", "a.desktop;b.desktop;"},
        {"taken twice, then given", "[Default Applications]\naudio/mpeg=other.desktop\n", {kTake, kTake, kGive},
         "other.desktop", "other.desktop"},
        {"given without a take", "[Default Applications]\naudio/mpeg=other.desktop\n", {kGive}, "other.desktop",
         "other.desktop"},
        {"taken again after a give", "[Default Applications]\naudio/mpeg=other.desktop\n",
         {kTake, kGive, kTake, kGive}, "other.desktop", "other.desktop"},
        {"malformed file", "garbage\n[Default Applications\naudio/mpeg=other.desktop\n", {kTake, kGive},
         "fallback.desktop", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for this case. The first row needs this, as it expects no mimeapps.list at
        // all.
        SetUp();
        if (c.mimeapps) WriteMimeApps(c.mimeapps);
        // The two answers must agree before the first step too, also for the malformed file.
        ExpectAgreement(".mp3");
        for (const Step step : c.steps) {
            if (step == kTake) {
                ASSERT_TRUE(Take(".mp3"));
                EXPECT_TRUE(platform::IsAssociated(kType, ".mp3"));
            } else {
                ASSERT_TRUE(Give(".mp3"));
                EXPECT_FALSE(platform::IsAssociated(kType, ".mp3"));
            }
        }
        EXPECT_EQ(Query("audio/mpeg"), c.query_after);
        // Tells a missing line from a line with a value, so that "no default" is checked as the
        // line's absence.
        const auto line = platform::mimeapps::DefaultValue(MimeApps(), "audio/mpeg");
        if (c.line_after) {
            ASSERT_TRUE(line) << MimeApps();
            EXPECT_EQ(*line, c.line_after);
        } else {
            EXPECT_FALSE(line) << MimeApps();
        }
    }
}

TEST_F(FileTypes, RecordKeepsWhatWasReplaced) {
    // Only audio/ogg of the two Ogg types has a default here, so the record must hold an empty
    // value for audio/x-vorbis+ogg.
    WriteMimeApps("[Default Applications]\naudio/mpeg=other.desktop\naudio/ogg=a.desktop;b.desktop;\n");
    ASSERT_TRUE(Take(".mp3"));
    ASSERT_TRUE(Take(".ogg"));
    EXPECT_EQ(Record(), "audio/mpeg=other.desktop\naudio/ogg=a.desktop;b.desktop;\naudio/x-vorbis+ogg=\n");
    // Taking a type that already is ours records nothing new.
    ASSERT_TRUE(Take(".mp3"));
    // If the second take recorded again, orvo.desktop would replace other.desktop in the record
    // and the user's choice would be lost.
    EXPECT_EQ(Record(), "audio/mpeg=other.desktop\naudio/ogg=a.desktop;b.desktop;\naudio/x-vorbis+ogg=\n");
    ASSERT_TRUE(Give(".ogg"));
    // Giving back reads the record but leaves its lines in place.
    EXPECT_EQ(Record(), "audio/mpeg=other.desktop\naudio/ogg=a.desktop;b.desktop;\naudio/x-vorbis+ogg=\n");
    EXPECT_EQ(Query("audio/ogg"), "a.desktop");
    // An empty recorded value means that the line is removed, not written empty, and the system's
    // fallback answers again.
    EXPECT_EQ(Query("audio/x-vorbis+ogg"), "fallback.desktop");
}

TEST_F(FileTypes, GiveBackNeverSetsOurs) {
    // A record that somehow names us is given back as nothing recorded.
    std::filesystem::create_directories(config_ + "/orvo");
    // Restoring this value would set the program as its own predecessor, and the type could never
    // be given back.
    orvo_test::WriteFileBytes(config_ + "/orvo/mime-previous", "audio/mpeg=orvo.desktop;\n");
    WriteMimeApps("[Default Applications]\naudio/mpeg=orvo.desktop\n");
    ASSERT_TRUE(Give(".mp3"));
    // The line is removed while its group heading stays.
    EXPECT_EQ(MimeApps(), "[Default Applications]\n");
}

TEST_F(FileTypes, OtherLinesKeptByteForByte) {
    // audio/mpeg also stands in the added and removed groups, so an edit that looked at the key
    // and not at the group would change the wrong line.
    const std::string original =
        "# the user's comment\n"
        "[Added Associations]\n"
        "audio/mpeg=other.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "text/plain=vim.desktop\n"
        "\n"
        "[Removed Associations]\n"
        "audio/mpeg=bad.desktop;\n";
    WriteMimeApps(original);
    ASSERT_TRUE(Take(".mp3"));
    std::string taken = MimeApps();
    const std::string ours = "audio/mpeg=orvo.desktop\n";
    const size_t at = taken.find(ours);
    ASSERT_NE(at, std::string::npos) << taken;
    ASSERT_TRUE(Give(".mp3"));
    // Cutting our line out of the taken text must give exactly the file after the give. Together
    // with the next check this shows that both steps touched that one line and nothing else.
    EXPECT_EQ(MimeApps(), taken.erase(at, ours.size()));
    EXPECT_EQ(MimeApps(), original);
}

TEST_F(FileTypes, OggNeedsBothItsTypes) {
    // One of the two Ogg types is already ours, which is not enough for the extension to count as
    // associated.
    WriteMimeApps("[Default Applications]\naudio/ogg=orvo.desktop\n");
    EXPECT_FALSE(platform::IsAssociated(kType, ".ogg"));
    // The extension is given in capitals and checked in lower case, so case must not matter.
    ASSERT_TRUE(Take(".OGG"));
    EXPECT_TRUE(platform::IsAssociated(kType, ".ogg"));
    EXPECT_FALSE(platform::IsAssociated(kType, ".mp3"));
}

TEST_F(FileTypes, EveryExtensionTakenAndGiven) {
    // Everything is taken before anything is given back, so each give but the last happens while
    // other types are still held.
    for (const std::string& extension : kExtensions) ASSERT_TRUE(Take(extension));
    for (const std::string& extension : kExtensions) EXPECT_TRUE(platform::IsAssociated(kType, extension));
    for (const std::string& extension : kExtensions) ASSERT_TRUE(Give(extension));
    for (const std::string& extension : kExtensions) EXPECT_FALSE(platform::IsAssociated(kType, extension));
    // Nothing outside the two XDG folders was written, and the menu entry
    // the program wrote went with the last type.
    EXPECT_EQ(orvo_test::FolderEntries(home_), (std::vector<std::string>{"config", "data", "program", "system"}));
    // The orvo folder holds the record of previous defaults, which stays after the last give.
    EXPECT_EQ(orvo_test::FolderEntries(config_), (std::vector<std::string>{"mimeapps.list", "orvo"}));
    EXPECT_TRUE(orvo_test::FolderEntries(data_ + "/applications").empty());
}

// "Key=value" lines by key, the group line under "".
std::map<std::string, std::string> EntryFields(const std::string& text) {
    // Lines without '=', such as the group heading, are joined under the empty key, so a changed
    // heading also makes two entries differ.
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first '=', so a value may contain further ones.
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            fields[""] += line;
        else
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

// The copy of a program run where it was built has every field of the
// installed entry, with this program's command and icon.
TEST_F(FileTypes, TheCopyHasTheInstalledEntrysFieldsAndIsWrittenWhenMissingOrDifferent) {
    ASSERT_TRUE(Take(".mp3"));
    const std::string path = data_ + "/applications/orvo.desktop";
    // The expectation is built from the entry's source file, so a field added there is required in
    // the copy without a change to this test.
    std::map<std::string, std::string> expected = EntryFields(orvo_test::ReadFileBytes(ORVO_DESKTOP_ENTRY_SOURCE));
    // Guards against an entry file that could not be read, which would leave almost nothing to
    // compare.
    ASSERT_EQ(expected.count("Categories"), 1u);
    expected["Exec"] = program_ + " %f";
    expected["TryExec"] = program_;
    expected["Icon"] = home_ + "/program/icons/128.png";
    expected["X-Orvo-Copy"] = "true";
    const std::string written = orvo_test::ReadFileBytes(path);
    EXPECT_EQ(EntryFields(written), expected) << written;
    // Damages the copy. Taking another extension has to notice the difference and write the whole
    // entry again.
    orvo_test::WriteFileBytes(path, "[Desktop Entry]\nExec=/elsewhere %f\n");
    ASSERT_TRUE(Take(".wma"));
    EXPECT_EQ(orvo_test::ReadFileBytes(path), written);
}

// The entry `make install` leaves, naming the stand-in program.
std::string InstalledEntry(const std::string& program) {
    std::string text = orvo_test::ReadFileBytes(ORVO_DESKTOP_ENTRY_SOURCE);
    // Each round replaces one placeholder and searches from the start again. The program's path
    // must not contain the placeholder, or the loop would not end.
    for (size_t at; (at = text.find("@ORVO_INSTALLED_PROGRAM@")) != std::string::npos;)
        text.replace(at, std::strlen("@ORVO_INSTALLED_PROGRAM@"), program);
    return text;
}

// With the program installed in a data folder, the types go to its entry
// as it is: no copy is written, and one written before (which would shadow
// it in the menu) goes; an entry installed in the user's own data folder stays.
TEST_F(FileTypes, AnInstalledEntryTakesTheTypesAndNoCopyShadowsIt) {
    // Also the path of the installed entry in the last case, where the folder is the user's own.
    // There the file must survive although it stands where a copy would.
    const std::string copy = data_ + "/applications/orvo.desktop";
    // The two old copies differ in how they can be known: the first has no X-Orvo-Copy field, the
    // second is marked with it. Both have to go.
    struct Case {
        const char* what;
        std::string folder;  // where the entry is installed
        const char* before;  // in the user's data folder first
        bool user_entry_stays;
    } cases[] = {
        {"system folder", system_, nullptr, false},
        {"system folder, an old copy in the way", system_,
         "[Desktop Entry]\nType=Application\nName=音乐Orvo\nExec=/gone/orvo %f\nMimeType=audio/mpeg;\n", false},
        {"system folder, a marked copy in the way", system_, "[Desktop Entry]\nTryExec=/gone/orvo\nX-Orvo-Copy=true\n",
         false},
        {"the user's data folder", data_, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::filesystem::create_directories(data_ + "/applications");
        if (c.before) orvo_test::WriteFileBytes(copy, c.before);
        const std::string installed = InstalledEntry(program_);
        // Written after the old copy, so that the take finds both files in place.
        orvo_test::WriteFileBytes(c.folder + "/applications/orvo.desktop", installed);
        ASSERT_TRUE(Take(".mp3"));
        EXPECT_EQ(Query("audio/mpeg"), "orvo.desktop");
        if (c.user_entry_stays)
            EXPECT_EQ(orvo_test::ReadFileBytes(copy), installed);
        else
            EXPECT_FALSE(std::filesystem::exists(copy));
        ASSERT_TRUE(Give(".mp3"));
        // Giving back the last type removes a copy of the program's own but never an installed
        // entry.
        EXPECT_EQ(orvo_test::ReadFileBytes(c.folder + "/applications/orvo.desktop"), installed);
    }
}

TEST_F(FileTypes, TheCopyStaysWhileAnyTypeIsTaken) {
    const std::string copy = data_ + "/applications/orvo.desktop";
    ASSERT_TRUE(Take(".mp3"));
    ASSERT_TRUE(Take(".ogg"));
    // Here .ogg is still taken and mimeapps.list still names orvo.desktop, so removing the copy
    // now would leave that name without an entry.
    ASSERT_TRUE(Give(".mp3"));
    EXPECT_TRUE(std::filesystem::exists(copy));
    ASSERT_TRUE(Give(".ogg"));
    EXPECT_FALSE(std::filesystem::exists(copy));
    // A give without any take leaves no copy either.
    ASSERT_TRUE(Give(".wma"));
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// Two layers of escaping meet here. Inside the quotes a backslash goes before '$', '"' and the
// backslash itself, and the desktop file's string rules then double each backslash: '$' ends up
// with two in front, and a single backslash becomes four. A '%' is doubled since it starts a field
// code, which needs no quotes. A space or an apostrophe needs the quotes alone, and non-ASCII
// letters need nothing.
TEST_F(FileTypes, ExecLineQuotesWhereTheRulesSayItMust) {
    struct Case {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/usr/lib/orvo/orvo", "/usr/lib/orvo/orvo %f"},
        {"/opt/my player/orvo", "\"/opt/my player/orvo\" %f"},
        {"/opt/a$b/orvo", "\"/opt/a\\\\$b/orvo\" %f"},
        {"/opt/say \"hi\"/orvo", "\"/opt/say \\\\\"hi\\\\\"/orvo\" %f"},
        {"/opt/back\\slash/orvo", "\"/opt/back\\\\\\\\slash/orvo\" %f"},
        {"/opt/50%/orvo", "/opt/50%%/orvo %f"},
        {"/opt/it's/orvo", "\"/opt/it's/orvo\" %f"},
        {"/opt/音乐/orvo", "/opt/音乐/orvo %f"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::DesktopExecLine(c.program), c.exec) << c.program;
}

TEST_F(FileTypes, FailuresAreReported) {
    std::string reason;
    EXPECT_FALSE(platform::AssociateExtension(kType, ".flac", program_, &reason));
    EXPECT_EQ(reason, "not a known file type");
    EXPECT_FALSE(platform::RestoreExtension(kType, ".flac", &reason));
    EXPECT_FALSE(platform::IsAssociated(kType, ".flac"));

    // Without xdg-mime nothing is taken.
    const std::string path = getenv("PATH");
    // An empty folder as the whole PATH makes xdg-mime impossible to find.
    const std::string empty = home_ + "/no-programs";
    std::filesystem::create_directories(empty);
    setenv("PATH", empty.c_str(), 1);
    EXPECT_FALSE(platform::AssociateExtension(kType, ".mp3", program_, &reason));
    // Restored before the checks, as the rest of the process needs the real PATH.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(reason, "cannot run xdg-mime: No such file or directory");
    EXPECT_FALSE(platform::IsAssociated(kType, ".mp3"));

    // A mimeapps.list that cannot be read is no association and no take.
    std::filesystem::create_directories(MimeAppsPath());
    // A folder now stands where the file should be. It cannot be read as a file even by root, whom
    // file permissions would not stop.
    EXPECT_FALSE(platform::IsAssociated(kType, ".mp3"));
    EXPECT_FALSE(platform::AssociateExtension(kType, ".mp3", program_, &reason));
    EXPECT_NE(reason.find("cannot read"), std::string::npos) << reason;
    // The failed take must leave what it found there and not put a new file in its place.
    EXPECT_TRUE(std::filesystem::is_directory(MimeAppsPath()));
}

}  // namespace
