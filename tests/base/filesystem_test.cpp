/*
 * Checks the path splitter and the file routines against real files, links, pipes and devices. The
 * fixture makes a private folder and points TMPDIR at it, so routines that look up the temporary
 * folder can be compared with known paths, and TearDown restores the environment and deletes the
 * folder. The application and organization names are settings shared by the whole process, so a
 * test that sets one relies on its being cleared afterwards. Cases that need a second file system
 * use /dev/shm and remove their own files there.
 */
#include "base/filesystem.h"
#include "base/path_parts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

using namespace netbase;

namespace {

// A fresh folder (ending with "/") that TMPDIR points at for the test, so the
// temporary-folder routines stay inside it.
class FilesystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvo-fs-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer;
        // afterwards pattern holds the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
        // The value is copied before setenv runs, because the pointer from getenv may not outlast
        // a change to the environment. had_tmpdir_ tells a variable that was empty from one that
        // was unset.
        if (base) saved_tmpdir_ = base;
        had_tmpdir_ = base != nullptr;
        setenv("TMPDIR", root_.c_str(), 1);
    }
    void TearDown() override {
        if (had_tmpdir_) {
            setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        // Without this the name would carry over into later tests, and one of them expects no name
        // to be added to the temporary folder.
        SetApplicationName("");
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string root_;
    std::string saved_tmpdir_;
    bool had_tmpdir_ = false;
};

TEST(PathParts, SplitTable) {
    struct Case {
        std::string path, folder, base, extension;
    };
    // The folder runs up to and including the last / or \, and the extension starts at the last
    // dot after it. A leading dot starts no extension, so ".profile" is all base name. The parts
    // joined again must give the input unchanged.
    const std::vector<Case> cases = {
        {"/music/a/song.mp3", "/music/a/", "song", ".mp3"},
        {"C:\\music\\song.tar.gz", "C:\\music\\", "song.tar", ".gz"},
        {"mixed\\a/b.c", "mixed\\a/", "b", ".c"},
        {"noext", "", "noext", ""},
        {"/home/.profile", "/home/", ".profile", ""},
        {"/folder/", "/folder/", "", ""},
        {"", "", "", ""},
        {"歌曲/中文.mp3", "歌曲/", "中文", ".mp3"},
    };
    for (const auto& c : cases) {
        const PathParts parts(c.path);
        EXPECT_EQ(parts.folder(), c.folder) << c.path;
        EXPECT_EQ(parts.basename(), c.base) << c.path;
        EXPECT_EQ(parts.extension(), c.extension) << c.path;
        EXPECT_EQ(parts.FullPath(), c.path) << c.path;
    }
}

TEST(PathParts, FoldersAndNames) {
    PathParts parts;
    parts.SetFolder("/a");
    EXPECT_EQ(parts.folder(), "/a/");
    parts.AppendFolder("b\\c");
    EXPECT_EQ(parts.folder(), "/a/b\\c/");
    EXPECT_EQ(parts.LastFolderName(), "c/");
    EXPECT_EQ(parts.ParentFolder(), "/a/b\\");
    parts.UnifyDelimiters();
    EXPECT_EQ(parts.folder(), "/a/b/c/");
    parts.SetFileName("x.txt");
    parts.SetExtension("mp3");
    EXPECT_EQ(parts.FileName(), "x.mp3");
    // An empty extension takes its dot away too; otherwise the path below would end in "y.".
    parts.SetExtension("");
    parts.SetBaseName("y");
    EXPECT_EQ(parts.FullPath(), "/a/b/c/y");
    parts.AppendToPath(".ogg");
    EXPECT_EQ(parts.extension(), ".ogg");

    PathParts single;
    single.SetFolder("top/");
    EXPECT_EQ(single.LastFolderName(), "top/");
    EXPECT_EQ(single.ParentFolder(), "");
    // An empty folder stays empty. Adding a delimiter here would turn a relative path into one at
    // the root.
    single.SetFolder("");
    EXPECT_EQ(single.folder(), "");
    EXPECT_EQ(single.LastFolderName(), "");

    // The blank becomes %20 and # becomes %23, since a bare # would start a URL fragment; the
    // slashes are kept.
    EXPECT_EQ(PathParts("/music/my song#1.mp3").FileUrl(), "file:///music/my%20song%231.mp3");
}

TEST_F(FilesystemTest, MakeFolderMakesParentsAndWantsTheTrailingDelimiter) {
    EXPECT_TRUE(MakeFolder(root_ + "a/b/c/"));
    EXPECT_TRUE(IsFolder(root_ + "a/b/c"));
    EXPECT_TRUE(MakeFolder(root_ + "a/b/c/"));  // already there
    EXPECT_FALSE(MakeFolder(root_ + "a/d"));    // no trailing "/": not a folder name
    EXPECT_FALSE(Exists(root_ + "a/d"));
    WriteFile(root_ + "file", "x");
    EXPECT_FALSE(MakeFolder(root_ + "file/"));     // a file in the way
    EXPECT_FALSE(MakeFolder(root_ + "file/sub/"));  // and as a parent
    EXPECT_TRUE(CreateFolderPath(root_ + "e/f/"));
}

TEST_F(FilesystemTest, RemoveTakesFoldersWholeButNeverFollowsALink) {
    ASSERT_TRUE(MakeFolder(root_ + "keep/inner/"));
    WriteFile(root_ + "keep/precious", "data");
    WriteFile(root_ + "keep/inner/more", "data");
    ASSERT_TRUE(MakeFolder(root_ + "gone/sub/deeper/"));
    WriteFile(root_ + "gone/sub/deeper/f", "1");
    WriteFile(root_ + "gone/top", "2");
    // Both links lead out of the tree being removed. If Remove followed either one, the files
    // under keep/ would be lost, which the reads below would show.
    ASSERT_EQ(symlink((root_ + "keep").c_str(), (root_ + "gone/link").c_str()), 0);
    ASSERT_EQ(symlink((root_ + "keep/precious").c_str(), (root_ + "gone/filelink").c_str()), 0);

    EXPECT_TRUE(Remove(root_ + "gone/"));
    EXPECT_FALSE(Exists(root_ + "gone"));
    EXPECT_EQ(ReadFile(root_ + "keep/precious"), "data");
    EXPECT_EQ(ReadFile(root_ + "keep/inner/more"), "data");

    // A link given directly is removed as a link, even with a trailing "/".
    ASSERT_EQ(symlink((root_ + "keep").c_str(), (root_ + "direct").c_str()), 0);
    // On POSIX a path ending in / resolves through the link to its folder, so this form could
    // reach keep/ itself. As keep/ still stands, a link left behind would make Exists true.
    EXPECT_TRUE(Remove(root_ + "direct/"));
    EXPECT_FALSE(Exists(root_ + "direct"));
    EXPECT_EQ(ReadFile(root_ + "keep/precious"), "data");

    EXPECT_TRUE(Remove(root_ + "keep/precious"));
    EXPECT_FALSE(Remove(root_ + "missing"));
}

TEST_F(FilesystemTest, RenameAcrossFileSystemsCopiesAndDeletes) {
    struct stat here, shm;
    ASSERT_EQ(stat(root_.c_str(), &here), 0);
    ASSERT_EQ(stat("/dev/shm", &shm), 0) << "the shared-memory file system is needed";
    // On a single file system a plain rename would succeed and the copying would go untested.
    ASSERT_NE(here.st_dev, shm.st_dev) << "the temporary folder must not be on /dev/shm";

    const std::string source = root_ + "moving";
    // The process id keeps parallel runs apart. The file lies outside root_, where TearDown
    // doesn't reach, so the test unlinks it itself.
    const std::string target = "/dev/shm/orvo-fs-moved-" + std::to_string(getpid());
    WriteFile(source, std::string(200000, 'm'));
    EXPECT_TRUE(Rename(source, target));
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(ReadFile(target), std::string(200000, 'm'));
    unlink(target.c_str());

    WriteFile(source, "x");
    EXPECT_TRUE(Rename(source, root_ + "renamed"));
    EXPECT_EQ(ReadFile(root_ + "renamed"), "x");
    // A failed Rename prints its errno to standard output; 2 is ENOENT, the missing source.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Rename(root_ + "absent", root_ + "other"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "errno: 2\n");
}

TEST_F(FilesystemTest, DuplicateNeverOverwrites) {
    WriteFile(root_ + "src", "new contents");
    WriteFile(root_ + "dst", "old contents");
    EXPECT_FALSE(Duplicate(root_ + "src", root_ + "dst"));
    EXPECT_EQ(ReadFile(root_ + "dst"), "old contents");
    EXPECT_TRUE(Duplicate(root_ + "src", root_ + "copy"));
    EXPECT_EQ(ReadFile(root_ + "copy"), "new contents");
    // A failed copy must leave no empty target behind. The folder case below matters because Linux
    // lets a folder be opened for reading and fails only at the read.
    EXPECT_FALSE(Duplicate(root_ + "absent", root_ + "copy2"));
    EXPECT_FALSE(Exists(root_ + "copy2"));
    ASSERT_TRUE(MakeFolder(root_ + "folder/"));
    EXPECT_FALSE(Duplicate(root_ + "folder", root_ + "copy3"));
    EXPECT_FALSE(Exists(root_ + "copy3"));
}

// A named pipe or a device is no file to copy: the copy is refused at once,
// without waiting for the pipe's writer or reading a device that never ends,
// and leaves no target; a move across file systems keeps such a source.
TEST_F(FilesystemTest, SpecialFilesAreNeitherCopiedNorWaitedOn) {
    ASSERT_EQ(mkfifo((root_ + "fifo").c_str(), 0600), 0);
    // The links check that the kind of file is judged behind the link, as a test of the link
    // itself would miss the pipe or device.
    ASSERT_EQ(symlink((root_ + "fifo").c_str(), (root_ + "link-to-fifo").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (root_ + "link-to-zero").c_str()), 0);
    // The target is on another file system because within one a rename moves the pipe itself and
    // copies nothing.
    const std::string shm_target = "/dev/shm/orvo-fs-fifo-" + std::to_string(getpid());
    struct Case {
        const char* what;
        std::function<bool()> copy;
        std::string target;
    };
    const Case cases[] = {
        {"a named pipe", [&] { return Duplicate(root_ + "fifo", root_ + "c1"); }, root_ + "c1"},
        {"a link to a named pipe", [&] { return Duplicate(root_ + "link-to-fifo", root_ + "c2"); }, root_ + "c2"},
        {"/dev/zero", [&] { return Duplicate("/dev/zero", root_ + "c3"); }, root_ + "c3"},
        {"a link to /dev/zero", [&] { return Duplicate(root_ + "link-to-zero", root_ + "c4"); }, root_ + "c4"},
        {"a named pipe moved to another file system", [&] { return Rename(root_ + "fifo", shm_target); },
         shm_target},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The child returns 1 for a copy made and 0 for one refused, so 0 is the result wanted.
        EXPECT_EQ(orvo_test::GuardedChildResult([&] { return c.copy() ? 1 : 0; }), 0);
        EXPECT_FALSE(Exists(c.target));
        unlink(c.target.c_str());
    }
    struct stat info;
    // stat doesn't open the pipe and so can't wait for a writer. The refused move must have left
    // the source in place.
    ASSERT_EQ(stat((root_ + "fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(FilesystemTest, StreamsSizesAndTests) {
    std::unique_ptr<FileStream> stream(OpenAsStream(root_ + "s.bin", "wb"));
    ASSERT_EQ(stream->GetState(), SS_OPEN);
    EXPECT_EQ(stream->WriteFully("12345", 5, nullptr, nullptr), SR_SUCCESS);
    // Closed first, so that bytes still buffered are in the file before its size is read.
    stream->Close();
    uint32_t size = 0;
    EXPECT_TRUE(SizeOf(root_ + "s.bin", &size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(SizeOf(root_ + "absent", &size));
    // A failed open still gives a stream object, in state SS_CLOSED, so callers must test the
    // state and not the pointer.
    std::unique_ptr<FileStream> missing(OpenAsStream(root_ + "no/such/file", "rb"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetState(), SS_CLOSED);
    EXPECT_TRUE(Exists(root_ + "s.bin"));
    EXPECT_FALSE(IsFolder(root_ + "s.bin"));
    EXPECT_TRUE(IsFolder(root_));
}

TEST_F(FilesystemTest, TemporaryFolderAndFiles) {
    std::string temp;
    ASSERT_TRUE(GetTemporaryFolder(&temp));
    EXPECT_EQ(temp, root_);
    EXPECT_TRUE(UnderTempFolder(root_ + "x"));
    EXPECT_FALSE(UnderTempFolder("/elsewhere/x"));

    ASSERT_TRUE(TempFolder(&temp, false, ""));
    EXPECT_EQ(temp, root_);  // no application name: nothing added
    SetApplicationName("orvo");
    // The application name comes first and the given subfolder after it, and with true the folders
    // are made as well.
    ASSERT_TRUE(TempFolder(&temp, true, "cache"));
    EXPECT_EQ(temp, root_ + "orvo/cache/");
    EXPECT_TRUE(IsFolder(temp));

    // The file is created, not just named. rfind with position 0 tests whether the name starts
    // with the folder and "gt".
    const std::string name = MakeTempFile(temp, "gt");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.rfind(temp + "gt", 0), 0u);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(MakeTempFile(root_ + "no-such-folder", "gt"), "");

    WriteFile(root_ + "orvo/stale", "x");
    // Cleaning empties the application's folder, subfolders included, but keeps the folder itself.
    EXPECT_TRUE(CleanTemporaryFolder());
    EXPECT_FALSE(Exists(root_ + "orvo/stale"));
    EXPECT_FALSE(Exists(temp));
    EXPECT_TRUE(IsFolder(root_ + "orvo"));
}

TEST_F(FilesystemTest, AppDataFolderUnderTheDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied for the same reason as TMPDIR. The checks below are EXPECTs, so a failed one doesn't
    // return before the variable is restored.
    const std::string saved_value = saved ? saved : "";
    setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
    SetOrganizationName("maker");
    SetApplicationName("orvo");
    std::string folder;
    EXPECT_TRUE(GetAppDataFolder(&folder));
    EXPECT_EQ(folder, root_ + "data/maker/orvo/");
    EXPECT_TRUE(IsFolder(folder));
    // TearDown clears only the application name, so this one is reset here.
    SetOrganizationName("");
    if (saved) {
        setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(FilesystemTest, FolderListerSeesEveryEntry) {
    ASSERT_TRUE(MakeFolder(root_ + "list/sub/"));
    WriteFile(root_ + "list/file", "");
    ASSERT_EQ(symlink((root_ + "list/sub").c_str(), (root_ + "list/link").c_str()), 0);
    FolderLister lister;
    std::set<std::string> folders, files;
    // Start already stands on the first entry, so the body runs before Next. Sets are used because
    // folder order isn't defined. A link to a folder counts as a file, and "." and ".." are
    // listed, so a recursive caller must skip those two.
    for (bool more = lister.Start(root_ + "list"); more; more = lister.Next()) {
        (lister.EntryIsFolder() ? folders : files).insert(lister.EntryName());
    }
    EXPECT_EQ(folders, (std::set<std::string>{".", "..", "sub"}));
    EXPECT_EQ(files, (std::set<std::string>{"file", "link"}));
    EXPECT_TRUE(lister.Start(root_ + "list/sub/"));  // restarts; "." at least
    EXPECT_FALSE(lister.Start(root_ + "absent"));
    EXPECT_FALSE(lister.Next());
}

TEST_F(FilesystemTest, PickFreeFileName) {
    // Taken names are skipped; the existing files are untouched.
    WriteFile(root_ + "song.mp3", "one");
    WriteFile(root_ + "song-1.mp3", "two");
    std::string path = root_ + "song.mp3";
    // song.mp3 and song-1.mp3 are taken, which gives song-2.mp3. With false the name is only
    // chosen, so the call below finds it free again; with true the file is created too.
    EXPECT_TRUE(PickFreeFileName(&path, false));
    EXPECT_EQ(path, root_ + "song-2.mp3");
    EXPECT_FALSE(Exists(path));
    path = root_ + "song.mp3";
    EXPECT_TRUE(PickFreeFileName(&path, true));
    EXPECT_EQ(path, root_ + "song-2.mp3");
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(ReadFile(root_ + "song.mp3"), "one");

    // Every name taken: no name, and nothing truncated.
    WriteFile(root_ + "full.txt", "keep");
    // Numbers up to 100 are tried. With the plain name and all of those taken the call gives up,
    // and no existing file may be opened for writing on the way.
    for (int i = 1; i <= 100; ++i) WriteFile(root_ + "full-" + std::to_string(i) + ".txt", "keep");
    path = root_ + "full.txt";
    EXPECT_FALSE(PickFreeFileName(&path, true));
    EXPECT_EQ(ReadFile(root_ + "full-100.txt"), "keep");
    EXPECT_EQ(ReadFile(root_ + "full.txt"), "keep");

    // No folder: the temporary folder. No base name: a new temporary name.
    path = "alone.txt";
    EXPECT_TRUE(PickFreeFileName(&path, false));
    EXPECT_EQ(path, root_ + "alone.txt");
    path = root_;
    EXPECT_TRUE(PickFreeFileName(&path, false));
    EXPECT_EQ(path.rfind(root_ + "gt", 0), 0u);
    EXPECT_FALSE(Exists(path));
    path = root_;
    EXPECT_TRUE(PickFreeFileName(&path, true));
    EXPECT_TRUE(Exists(path));
}

}  // namespace
