// The list registry: what a start makes of mlib.conf (missing, good, damaged)
// and what a save writes back (a damaged registry healed).
#include "app/list_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/string_conversions.h"
#include "core/media_list.h"
#include "tests/app/library_folder_test.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::ReadFileBytes;
using orvo_test::WriteFileBytes;

namespace {

// Drives LoadListRegistry and SaveListRegistry over real files in a temporary folder and checks
// the lists, settings and bytes they leave. A test writes mlib.conf byte for byte, loads it into
// library_, and reads the library back as ListRow values that gtest compares in order and prints
// on a mismatch. The fixture's config_, library_ and folder_ are shared state, so a table-driven
// loop calls SetUp again for each case. A second load in one test comes after ClearLibrary, so
// that the lists it finds can only come from the file.
struct ListRow {
    std::wstring name;
    int type;
    std::wstring file;
    std::wstring id;
    bool operator==(const ListRow&) const = default;
};

// gtest finds this by argument-dependent lookup and uses it in failure messages. The wide fields
// go through UTF-8 because a narrow stream cannot print a std::wstring; kDownloads prints as
// "下载管理/4/download.m3u/", the end being its empty id.
std::ostream& operator<<(std::ostream& out, const ListRow& row) {
    return out << netbase::WideToUtf8(row.name) << "/" << row.type << "/" << netbase::WideToUtf8(row.file) << "/"
               << netbase::WideToUtf8(row.id);
}

// The two built-in lists, in the order a load adds them when the registry is missing or damaged.
// Registry texts below use the same names, types and files, so one constant matches a list whether
// it was read or added.
const ListRow kFavourites{L"我的最爱", 0, L"default.m3u", L""};
const ListRow kDownloads{L"下载管理", 4, L"download.m3u", L""};

class ListRegistryTest : public orvo_test::LibraryFolderTest {
protected:
    ListRegistryTest() : LibraryFolderTest("list_registry") {}
    void SetUp() override {
        LibraryFolderTest::SetUp();
        // Leaves no "ml." setting behind, so a key that a test does not set reads as absent. Keys
        // outside the prefix, such as run.data, are not touched here.
        config_->RemovePrefix(L"ml.");
    }

    // Reads the library in index order, which the tests compare as well as the content. Each row
    // holds its own copies of the strings, so it stays valid after the list is released or the
    // library cleared.
    std::vector<ListRow> Lists() {
        std::vector<ListRow> rows;
        for (unsigned i = 0; i < library_->GetCount(); ++i) {
            ComPtr<IMediaList> list;
            library_->GetList(static_cast<int>(i), list.put());
            rows.push_back({list->GetName(), list->GetType(), list->GetFileName(), list->GetId()});
        }
        return rows;
    }

    std::string Setting(const wchar_t* key) {
        const wchar_t* value = config_->GetString(key);
        // A missing key gives a null pointer, from which no string may be built; the marker also
        // keeps "absent" apart from a value that is set but empty.
        return value ? netbase::WideToUtf8(value) : "(absent)";
    }

    std::string RegistryPath() const { return folder_ + "/mlib.conf"; }
};

// Builds one registry block from raw text and adds no quotes: a caller whose value holds a space,
// or is empty, passes the quotes itself, as in "\"老歌 2\"". The default id is therefore two quote
// characters, not an empty string.
std::string Entry(const std::string& name, const std::string& type, const std::string& file,
                  const std::string& id = "\"\"") {
    return "list\n{\n    name " + name + "\n    type " + type + "\n    filename " + file + "\n    id " + id + "\n}\n";
}

TEST_F(ListRegistryTest, StartsFromWhatTheRegistryHolds) {
    struct Case {
        const char* what;
        // Null and "" are different cases: no file is a first run without damage, while an empty
        // file counts as damaged. The pointers borrow from the local strings below, which must
        // outlive the table.
        const char* file;  // nullptr: no registry
        bool keep_search_results;
        std::vector<ListRow> lists;
        bool damaged;  // resets and a kept copy
    };
    const std::string good = Entry("我的最爱", "0", "default.m3u") + Entry("下载管理", "4", "download.m3u") +
                             Entry("\"老歌 2\"", "0", "list2.m3u") + Entry("在线", "1", "web1.m3u", "rss-7");
    const std::string with_search = Entry("我的最爱", "0", "default.m3u") + Entry("搜索", "2", "search.m3u") +
                                    Entry("下载管理", "4", "download.m3u");
    // C has no type line. A, B and D survive in file order, and the built-ins follow them at the
    // end because the file did not hold them.
    const std::string bad_third = Entry("A", "0", "a.m3u") + Entry("B", "0", "b.m3u") +
                                  "list\n{\n    name C\n    filename c.m3u\n    id \"\"\n}\n" + Entry("D", "0", "d.m3u");
    // Only X is bad here. The file already has both built-ins, so the load must recognise them and
    // not add a second pair.
    const std::string bad_type = Entry("我的最爱", "0", "default.m3u") + Entry("X", "four", "x.m3u") +
                                 Entry("下载管理", "4", "download.m3u");
    // An empty name or file name drops the entry without counting as damage. No built-ins are
    // added either, which leaves G alone in the library.
    const std::string empty_name = Entry("\"\"", "0", "e.m3u") + Entry("F", "0", "\"\"") + Entry("G", "0", "g.m3u");
    // Names typed in a GBK editor; "老歌" holds a byte pair that is also UTF-8.
    const std::string gbk_names = Entry("\xC0\xCF\xB8\xE8", "0", "old.m3u") +
                                  Entry("\xCF\xC2\xD4\xD8\xB9\xDC\xC0\xED", "4", "download.m3u") +
                                  Entry("\xCA\xAE\xC4\xEA\xFF", "0", "ten.m3u");
    // In the third GBK name the last byte, FF, keeps the whole from being GBK, so the expected
    // text is pieced together: CA AE reads as UTF-8 U+02AE, C4 EA as GBK U+5E74, and FF stands as
    // U+00FF.
    const std::vector<Case> cases = {
        {"first run", nullptr, false, {kFavourites, kDownloads}, false},
        {"good registry in file order", good.c_str(), false,
         {kFavourites, kDownloads, {L"老歌 2", 0, L"list2.m3u", L""}, {L"在线", 1, L"web1.m3u", L"rss-7"}}, false},
        {"search result dropped", with_search.c_str(), false, {kFavourites, kDownloads}, false},
        {"search result kept", with_search.c_str(), true,
         {kFavourites, {L"搜索", 2, L"search.m3u", L""}, kDownloads}, false},
        {"third entry lacks its type: only it is lost", bad_third.c_str(), false,
         {{L"A", 0, L"a.m3u", L""}, {L"B", 0, L"b.m3u", L""}, {L"D", 0, L"d.m3u", L""}, kFavourites, kDownloads},
         true},
        {"a type that is no number: built-ins not doubled", bad_type.c_str(), false, {kFavourites, kDownloads}, true},
        {"empty name or file name skipped", empty_name.c_str(), false, {{L"G", 0, L"g.m3u", L""}}, false},
        {"names in GBK", gbk_names.c_str(), false,
         {{L"老歌", 0, L"old.m3u", L""}, kDownloads, {L"\u02AE\u5E74\u00FF", 0, L"ten.m3u", L""}}, false},
        {"unparsable", "list\n{\n    name \"unterminated\n", false, {kFavourites, kDownloads}, true},
        {"empty file", "", false, {kFavourites, kDownloads}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs once more on top of gtest's own call, because each case needs an empty library and
        // folder. The "empty name" case, for one, expects no .broken file although the case before
        // it made one.
        SetUp();
        // These three values differ from the "0" that a reset writes, so the checks below can tell
        // a kept setting from a reset one.
        config_->SetInt(L"ml.current-list", 3);
        config_->SetString(L"ml.query-rss-time", L"12345");
        config_->SetString(L"ml.notfirst", L"1");
        if (c.keep_search_results) config_->SetString(L"ml.load-search-result", L"1");
        if (c.file) WriteFileBytes(RegistryPath(), c.file);

        EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get()));

        EXPECT_EQ(Lists(), c.lists);
        // The current index goes back to 0 whenever built-ins are added, on a first run too. The
        // other two settings are reset only by damage: a first run keeps "12345" and "1".
        const bool built_ins_added = !c.file || c.damaged;
        EXPECT_EQ(Setting(L"ml.current-list"), built_ins_added ? "0" : "3");
        EXPECT_EQ(Setting(L"ml.query-rss-time"), c.damaged ? "0" : "12345");
        EXPECT_EQ(Setting(L"ml.notfirst"), c.damaged ? "0" : "1");
        EXPECT_EQ(std::filesystem::exists(RegistryPath() + ".broken"), c.damaged);
        if (c.damaged) {
            // The copy must match the damaged input byte for byte. No damaged case has a null
            // file, so the comparison has a string to read.
            EXPECT_EQ(ReadFileBytes(RegistryPath() + ".broken"), c.file);
        }
    }
}

// Damage of every kind keeps each good list (a bad entry costs only itself),
// reads no file and writes none outside the data folder, keeps the damaged
// original as mlib.conf.broken and says so; the run's save then writes the
// salvaged lists, so the next start reads whole.
TEST_F(ListRegistryTest, DamageKeepsTheGoodListsAndHeals) {
    struct Case {
        const char* what;
        // A std::string and not a char pointer, since many cases hold zero bytes, at which a C
        // string would end.
        std::string file;
        std::vector<ListRow> lists;  // before the built-ins
    };
    const ListRow a{L"A", 0, L"a.m3u", L""}, b{L"B", 0, L"b.m3u", L""}, c3{L"C", 0, L"c.m3u", L""};
    const std::string ab = Entry("A", "0", "a.m3u") + Entry("B", "0", "b.m3u");
    const std::string abc = ab + Entry("C", "0", "c.m3u");
    std::string nested_lines, nested_line;
    // Deep nesting by two routes, one block per two lines here and all blocks on a single line
    // below. A reader that called itself for each block could run out of stack on either.
    for (int i = 0; i < 200000; ++i) nested_lines += "list\n{\n";
    for (int i = 0; i < 200000; ++i) nested_line += "x { ";
    const std::string outside = "../outside.m3u";
    // The count constructor is needed: a string made from the literal "\0\0\0" would stop at the
    // first zero and be empty.
    const std::string zeros(3, '\0'), long_zeros(8192, '\0');
    // Damage inside an entry costs that entry, but a stray brace, a directive or blocks left open
    // end the reading, so the good entry after them is lost too. Cutting two bytes from abc
    // removes C's "}\n", which leaves C unfinished. The cut 20 bytes into B keeps its 18 bytes up
    // to the name line and two spaces, so B has no type.
    const std::vector<Case> cases = {
        // A crash can leave zeros where a name was; the entries after it stay.
        {"zeros in a file name", Entry("A", "0", "a.m3u") + Entry("B", "0", "list" + zeros + "3.m3u") +
                                     Entry("C", "0", "c.m3u"),
         {a, c3}},
        {"a long run of zeros in a file name",
         Entry("A", "0", "a.m3u") + Entry("B", "0", "list" + long_zeros + "3.m3u") + Entry("C", "0", "c.m3u"),
         {a, c3}},
        {"zeros in a quoted name", Entry("A", "0", "a.m3u") + Entry("\"B" + zeros + "x\"", "0", "b.m3u") +
                                       Entry("C", "0", "c.m3u"),
         {a, c3}},
        {"zeros ending an entry's closing line",
         Entry("A", "0", "a.m3u") + "list\n{\n    name B\n    type 0\n    filename b.m3u\n    id \"\"\n}" + zeros +
             "\n" + Entry("C", "0", "c.m3u"),
         {a, c3}},
        {"zeros in place of an entry's end", Entry("A", "0", "a.m3u") +
                                                 "list\n{\n    name B\n    type 0\n    filename list" + long_zeros +
                                                 Entry("C", "0", "c.m3u"),
         {a, c3}},
        {"zeros across two entries",
         Entry("A", "0", "a.m3u") + "list\n{\n    name X\n    type 0\n    filename x" + long_zeros +
             "    type 0\n    filename y.m3u\n    id \"\"\n}\n" + Entry("B", "0", "b.m3u"),
         {a, b}},
        {"zeros in two entries apart", Entry("A", "0", "a.m3u") + Entry("X", "0", "x" + zeros + ".m3u") +
                                           Entry("B", "0", "b.m3u") + Entry("Y" + zeros, "0", "y.m3u") +
                                           Entry("C", "0", "c.m3u"),
         {a, b, c3}},
        {"a line of zeros between entries", Entry("A", "0", "a.m3u") + long_zeros + "\n" + Entry("B", "0", "b.m3u"),
         {a, b}},
        {"other control bytes", Entry("A", "0", "a.m3u") + Entry("B\x01", "0", "b.m3u") +
                                    Entry("X", "0", "x.m3u", "\"id\x1b\"") + Entry("Y\x7f", "0", "y.m3u") +
                                    Entry("C", "0", "c.m3u"),
         {a, c3}},
        {"the last two bytes cut", abc.substr(0, abc.size() - 2), {a, b}},
        {"cut inside the second block", abc.substr(0, Entry("A", "0", "a.m3u").size() + 20), {a}},
        {"200,000 nested blocks", ab + nested_lines, {a, b}},
        {"200,000 blocks opened on one line", ab + nested_line + "\n" + Entry("C", "0", "c.m3u"), {a, b}},
        {"a closing brace too many", Entry("A", "0", "a.m3u") + "}\n" + Entry("B", "0", "b.m3u"), {a}},
        {"a directive", Entry("A", "0", "a.m3u") + "#include \"/etc/passwd\"\n" + Entry("B", "0", "b.m3u"), {a}},
        {"a type that is no number", Entry("A", "0", "a.m3u") + Entry("X", "four", "x.m3u") + abc.substr(ab.size()),
         {a, c3}},
        {"an entry without its type",
         Entry("A", "0", "a.m3u") + "list\n{\n    name X\n    filename x.m3u\n    id \"\"\n}\n" +
             Entry("B", "0", "b.m3u"),
         {a, b}},
        {"an absolute file name", Entry("A", "0", "a.m3u") + Entry("P", "0", "/etc/passwd") + Entry("B", "0", "b.m3u"),
         {a, b}},
        {"names leading out of the folder",
         Entry("A", "0", "a.m3u") + Entry("P", "0", "..") + Entry("Q", "0", outside) + Entry("R", "0", "sub/r.m3u") +
             Entry("S", "0", "\"..\\\\s.m3u\"") + Entry("T", "0", ".") + Entry("B", "0", "b.m3u"),
         {a, b}},
        {"an empty file", "", {}},
    };
    // The data folder sits one level below folder_, so "../outside.m3u" leads to a file that the
    // test owns and can check.
    const std::string data = folder_ + "/data";
    const std::string registry = data + "/mlib.conf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::filesystem::create_directory(data);
        config_->SetString(L"run.data", netbase::Utf8ToWide(data).c_str());
        // Stands where the entry "../outside.m3u" points. Its content must be unchanged after the
        // save below.
        WriteFileBytes(folder_ + "/outside.m3u", "/music/keep.mp3\n");
        WriteFileBytes(registry, c.file);

        RegistryDamage damage;
        // The empty braces pass no hook for download lists. The load returns true for damaged
        // input as well; the damage is told through the last argument.
        EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get(), {}, &damage));
        std::vector<ListRow> expected = c.lists;
        // No case in this table holds a built-in, so both are always expected after the salvaged
        // lists.
        expected.insert(expected.end(), {kFavourites, kDownloads});
        EXPECT_EQ(Lists(), expected);
        EXPECT_EQ(damage.file, registry);
        EXPECT_EQ(damage.copy, registry + ".broken");
        EXPECT_EQ(ReadFileBytes(registry + ".broken"), c.file);

        // The run uses and saves its lists, and a new one.
        for (unsigned i = 0; i < library_->GetCount(); ++i) {
            ComPtr<IMediaList> list;
            library_->GetList(static_cast<int>(i), list.put());
            // Each list is loaded, changed and later saved, so a list that had kept a file name
            // outside the data folder would show up as a changed or new file there.
            library_->LoadList(list.get());
            list->AppendPath(L"/music/new.mp3");
        }
        ComPtr<IMediaList> added;
        CreateMediaList(added.put());
        added->SetName(L"新");
        library_->AddList(added.get());
        library_->SaveAll(1);
        EXPECT_TRUE(SaveListRegistry(config_.get(), library_.get()));
        // The test gave the new list no file name, so the expected row takes the one the list has
        // after being added and saved.
        expected.push_back({L"新", 0, added->GetFileName(), L""});

        EXPECT_EQ(ReadFileBytes(registry + ".broken"), c.file);
        EXPECT_EQ(ReadFileBytes(folder_ + "/outside.m3u"), "/music/keep.mp3\n");
        // Looks one level deep, at what lies beside the data folder. A directory iterator promises
        // no order, hence the sort before comparing.
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            beside.push_back(entry.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"data", "outside.m3u"}));
        // The entry "sub/r.m3u" was refused, so no subfolder may have been made for it.
        EXPECT_FALSE(std::filesystem::exists(data + "/sub"));

        // The next start reads whole and says nothing.
        ClearLibrary();
        // The same damage object goes in again, still filled from the first load. The empty file
        // name expected below shows that a clean load clears it.
        EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get(), {}, &damage));
        EXPECT_EQ(Lists(), expected);
        EXPECT_EQ(damage.file, "");
        EXPECT_EQ(ReadFileBytes(registry + ".broken"), c.file);
        ClearLibrary();
        // Takes the registry, its .broken copy and the saved lists away, so that no case inherits
        // an older copy, which a load would leave alone.
        std::filesystem::remove_all(data);
    }
}

// The first damage is the one worth keeping: a later damaged read leaves an
// older copy alone (and the registry is healed all the same); a registry that
// can be neither read nor copied is left in place.
TEST_F(ListRegistryTest, AnOlderCopyAndAnUnreadableRegistryStay) {
    // The surplus brace makes the file damaged while A can still be salvaged.
    const std::string bad = Entry("A", "0", "a.m3u") + "}\n";
    WriteFileBytes(RegistryPath() + ".broken", "older damage");
    WriteFileBytes(RegistryPath(), bad);
    RegistryDamage damage;
    LoadListRegistry(config_.get(), library_.get(), {}, &damage);
    // The copy is named although this load did not write it: the field tells where a copy lies,
    // not that it holds the present damage.
    EXPECT_EQ(damage.copy, RegistryPath() + ".broken");
    EXPECT_TRUE(SaveListRegistry(config_.get(), library_.get()));
    EXPECT_EQ(ReadFileBytes(RegistryPath() + ".broken"), "older damage");
    // The healed registry must be exactly the text that ListRegistryText gives for the library,
    // with nothing left of the damaged one.
    EXPECT_EQ(ReadFileBytes(RegistryPath()), ListRegistryText(library_.get()));

    // A named pipe: never opened to wait for a writer, never replaced.
    SetUp();
    // mkfifo fails when the path already exists, so whatever lies there has to go first. Removing
    // a path that is not there is no error.
    std::filesystem::remove(RegistryPath());
    std::filesystem::remove(RegistryPath() + ".broken");
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here, so
    // a load that opened it that way would hang the test.
    ASSERT_EQ(mkfifo(RegistryPath().c_str(), 0600), 0);
    LoadListRegistry(config_.get(), library_.get(), {}, &damage);
    EXPECT_EQ(Lists(), (std::vector<ListRow>{kFavourites, kDownloads}));
    EXPECT_EQ(damage.file, RegistryPath());
    // An empty copy beside a filled file name means damage that could not be copied. The value
    // from the first half must not linger in the reused object.
    EXPECT_EQ(damage.copy, "");
    // Leaving the pipe alone still counts as a successful save, unlike the read-only registry in
    // the next test.
    EXPECT_TRUE(SaveListRegistry(config_.get(), library_.get()));
    EXPECT_TRUE(std::filesystem::is_fifo(RegistryPath()));
    EXPECT_FALSE(std::filesystem::exists(RegistryPath() + ".broken"));
}

// On POSIX, renaming a new file over an old one needs write permission on the folder, not on the
// file. The mode 0444 set here would not stop such a replacement by itself, so the save has to
// respect it and return false.
TEST_F(ListRegistryTest, AReadOnlyRegistryIsNotReplaced) {
    const std::string file = Entry("A", "0", "a.m3u");
    WriteFileBytes(RegistryPath(), file);
    std::filesystem::permissions(RegistryPath(), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
    EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get()));
    // Makes the library differ from the file. Without B, a save that did write might leave the
    // same bytes and go unnoticed.
    ComPtr<IMediaList> added;
    CreateMediaList(added.put());
    added->SetName(L"B");
    library_->AddList(added.get());
    EXPECT_FALSE(SaveListRegistry(config_.get(), library_.get()));  // a failed save, reported at exit
    EXPECT_EQ(ReadFileBytes(RegistryPath()), file);
    // The mask limits the comparison to the nine read, write and execute bits.
    EXPECT_EQ(std::filesystem::status(RegistryPath()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                  std::filesystem::perms::others_read);
}

TEST_F(ListRegistryTest, DownloadListsAreHandedToTheHook) {
    WriteFileBytes(RegistryPath(), Entry("下载管理", "4", "download.m3u") + Entry("A", "0", "a.m3u"));
    std::vector<std::wstring> hooked;
    // The hook gets a list pointer, and the name is copied at once into a string of the test's
    // own. Of the two entries only the one with type 4 reaches it; A, with type 0, is loaded
    // without a call.
    LoadListRegistry(config_.get(), library_.get(), [&](IMediaList* list) { hooked.emplace_back(list->GetName()); });
    EXPECT_EQ(hooked, std::vector<std::wstring>{L"下载管理"});
}

// Control characters in a list's name or identifier (as the music service
// could send them, or a registry holds them escaped) are left out of the
// library and the registry, so that it reads whole.
TEST_F(ListRegistryTest, ControlCharactersAreNotSaved) {
    // The doubled backslashes put escapes, not raw control bytes, into the file, so it counts as
    // whole. Reading turns them into control characters, which are then dropped: "A\a\nB" becomes
    // AB and "x\by" becomes xy. The name "\v" has nothing left and its entry is skipped like any
    // with an empty name.
    WriteFileBytes(RegistryPath(), Entry("\"A\\a\\nB\"", "0", "a.m3u", "\"x\\by\"") + Entry("\"\\v\"", "0", "v.m3u"));
    RegistryDamage damage;
    EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get(), {}, &damage));
    EXPECT_EQ(damage.file, "");
    EXPECT_EQ(Lists(), (std::vector<ListRow>{{L"AB", 0, L"a.m3u", L"xy"}}));
    ClearLibrary();

    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    list->SetName(L"推荐\x01列表\x1f\x7f\ttab");
    list->SetType(1);
    list->SetFileName(L"web1.m3u");
    list->SetId(L"rss\n-7\x1b");
    library_->AddList(list.get());
    // Stops the test on failure, since the registry written at its start would still be there and
    // the next load would read that instead.
    ASSERT_TRUE(SaveListRegistry(config_.get(), library_.get()));
    ClearLibrary();
    EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get(), {}, &damage));
    EXPECT_EQ(damage.file, "");
    // The tab is the one control character that stays in the name; 01, 1F and 7F are gone. In the
    // id both the line break and 1B are dropped, giving "rss-7".
    EXPECT_EQ(Lists(), (std::vector<ListRow>{{L"推荐列表\ttab", 1, L"web1.m3u", L"rss-7"}}));
}

TEST_F(ListRegistryTest, SaveAndLoadGiveTheSameLists) {
    // The last two rows hold quotes, a backslash, braces, a semicolon and spaces, characters that
    // mean something in the registry's syntax and must come back as plain text.
    const std::vector<ListRow> rows = {
        kFavourites, kDownloads,
        {L"带 \"引号\" 和 \\ 的名字", 0, L"list2.m3u", L""},
        {L"推荐 {1}; 列表", 1, L"网络 列表 {1}.m3u", L"id with spaces"},
    };
    for (const ListRow& row : rows) {
        ComPtr<IMediaList> list;
        CreateMediaList(list.put());
        list->SetName(row.name.c_str());
        list->SetType(row.type);
        list->SetFileName(row.file.c_str());
        list->SetId(row.id.c_str());
        library_->AddList(list.get());
    }
    // Index 2 is the third list, the one with quotes in its name. It gets two paths so that item 1
    // exists, and the save must then write both positions to the settings.
    library_->SetCurrentIndex(2);
    ComPtr<IMediaList> current;
    library_->GetList(2, current.put());
    current->AppendPath(L"/tmp/a.mp3");
    current->AppendPath(L"/tmp/b.mp3");
    current->SetCurrentIndexQuiet(1);

    EXPECT_TRUE(SaveListRegistry(config_.get(), library_.get()));
    EXPECT_EQ(Setting(L"ml.current-list"), "2");
    EXPECT_EQ(Setting(L"ml.current-item"), "1");
    // No temporary file may stay beside the registry after a successful save.
    EXPECT_FALSE(std::filesystem::exists(RegistryPath() + ".tmp"));
    // The keys in their order, readable as UTF-8.
    const std::string text = ReadFileBytes(RegistryPath());
    // A plain name is written without quotes, while the empty id needs them to be there at all.
    EXPECT_NE(text.find("list\n{\n    name 我的最爱\n    type 0\n    filename default.m3u\n    id \"\"\n}"),
              std::string::npos)
        << text;

    ClearLibrary();
    EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get()));
    EXPECT_EQ(Lists(), rows);
    EXPECT_EQ(Setting(L"ml.current-list"), "2");  // untouched by a good registry
}

// A data folder and a list file named in GBK (copied from another system)
// keep their bytes: the registry is written in that folder, and the list
// still names its file after a load.
TEST_F(ListRegistryTest, NamesThatAreNoUtf8SurviveSaveAndLoad) {
    const std::string data = folder_ + "/\xD2\xF4\xC0\xD6";  // GBK bytes, no UTF-8
    std::filesystem::create_directories(data);
    // The conversion has to carry bytes that are not UTF-8 through the wide string and back,
    // otherwise the registry would be looked for in a folder of another name.
    config_->SetString(L"run.data", netbase::Utf8ToWide(data).c_str());
    const ListRow row{L"旧列表", 0, netbase::Utf8ToWide("\xC1\xD0\xB1\xED.m3u"), L""};
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    list->SetName(row.name.c_str());
    list->SetType(row.type);
    list->SetFileName(row.file.c_str());
    library_->AddList(list.get());

    ASSERT_TRUE(SaveListRegistry(config_.get(), library_.get()));
    const std::string text = ReadFileBytes(data + "/mlib.conf");
    // Looks for the original bytes in the file itself. Comparing lists after the load would not
    // notice a name that was changed in the file and changed back on reading.
    EXPECT_NE(text.find("filename \xC1\xD0\xB1\xED.m3u"), std::string::npos) << text;
    ClearLibrary();
    EXPECT_TRUE(LoadListRegistry(config_.get(), library_.get()));
    EXPECT_EQ(Lists(), std::vector<ListRow>{row});
}

TEST_F(ListRegistryTest, SaveWithoutListsKeepsTheOldRegistry) {
    // The content is no valid registry and is never loaded here; it only shows whether the save
    // touched the file.
    WriteFileBytes(RegistryPath(), "old");
    // With no current list the save still records the index, as "-1", but has no list to take an
    // item from, so the 7 set below stays.
    library_->SetCurrentIndex(-1);
    config_->SetInt(L"ml.current-item", 7);
    EXPECT_TRUE(SaveListRegistry(config_.get(), library_.get()));
    EXPECT_EQ(ReadFileBytes(RegistryPath()), "old");
    EXPECT_EQ(Setting(L"ml.current-list"), "-1");
    EXPECT_EQ(Setting(L"ml.current-item"), "7");
}

TEST_F(ListRegistryTest, UnwritableFolderLeavesNothingBehind) {
    ComPtr<IMediaList> list;
    CreateMediaList(list.put());
    // The list is needed for the save to fail: with an empty library it writes no registry and
    // returns true, as the test above shows.
    list->SetName(L"A");
    list->SetFileName(L"a.m3u");
    library_->AddList(list.get());
    // Neither "missing" nor "deeper" exists. The save must report failure and not create the
    // folders on its way.
    config_->SetString(L"run.data", netbase::Utf8ToWide(folder_ + "/missing/deeper").c_str());
    EXPECT_FALSE(SaveListRegistry(config_.get(), library_.get()));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/missing"));
}

}  // namespace
