/*
 * Drives the settings store through IConfig: reading and writing its file, typed access, change
 * notices, failed saves and sharing between threads. GetConfig hands out one shared store while
 * anybody holds a reference, so LoadText and the save tests first empty it with an empty prefix.
 * Load never overrides a value that is already set, which is why a round trip must also empty the
 * store between Save and Load. File tests work on bytes in a temporary folder, so line ends and
 * encoding are checked exactly.
 */
#include "core/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/string_conversions.h"
#include "core/event_dispatch.h"
#include "tests/support/test_support.h"

using namespace orvo;
using orvo_test::ReadFileBytes;
using orvo_test::TempDir;
using orvo_test::WriteFileBytes;

namespace {

// Asks the accessor on every call, so the result is the existing store, values included, if
// another reference still keeps it alive.
ComPtr<IConfig> Store() {
    ComPtr<IConfig> config;
    EXPECT_EQ(GetConfig(config.put()), S_OK);
    return config;
}

std::wstring W(const std::string& s) { return netbase::Utf8ToWide(s); }

// GetString answers null for an absent key, which cannot be made into a std::wstring. The
// placeholder also keeps absent apart from empty: "k=" gives L"", while "k#=v" gives L"<absent>".
std::wstring Get(IConfig* config, const wchar_t* key) {
    const wchar_t* value = config->GetString(key);
    return value ? value : L"<absent>";
}

// Loads `text` as a settings file into a fresh store.
ComPtr<IConfig> LoadText(const std::string& text, const std::string& name) {
    const std::string path = TempDir(name) + "/orvo.ini";
    WriteFileBytes(path, text);
    auto config = Store();
    // The empty prefix matches every key. Without this, a value left in a shared store would win
    // over the one in the file.
    config->RemovePrefix(L"");
    EXPECT_EQ(config->Load(W(path).c_str()), S_OK);
    return config;
}

// As the first line of a file this switches the reader to quoted values: font="SimSun" then reads
// as SimSun, where the plain format keeps the quotes. It includes its line feed, so cases can
// append settings directly; the CR case cuts that last character off.
const std::string kMarker = "# orvo: values in double quotes are escaped\n";

// A section name is joined to its keys with a dot unless it already ends in one, and blanks inside
// the brackets stay: "[ p ]" with "k=v" gives " p .k". In the plain format a # cuts the value even
// between quotes, leaving "  C with its opening quote. A byte that is not UTF-8 becomes 0xDC00
// plus the byte, so 0xFF reads as U+DCFF.
TEST(Config, ReadingTheSettingsFile) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> expect;
    } cases[] = {
        {"section prefix, first occurrence wins",
         "[main]\nstartup-play=1\nother=x\nmain.startup-play=0\n",
         {{L"main.startup-play", L"1"}, {L"main.other", L"x"}, {L"startup-play", L"<absent>"}}},
        {"spaces around = and a trailing comment", "  ui.skin  =  a.conf   # the theme\r\n",
         {{L"ui.skin", L"a.conf"}}},
        {"section name ending with a dot", "[lyrics.]\nfont=x\n[ p ]\nk=v\n",
         {{L"lyrics.font", L"x"}, {L" p .k", L"v"}}},
        {"lines without = and comment lines skipped", "# comment\nnot a setting\n#a=b\nk=v\n",
         {{L"k", L"v"}, {L"#a", L"<absent>"}, {L"not a setting", L"<absent>"}}},
        {"comment before = hides the pair", "k#=v\n", {{L"k", L"<absent>"}}},
        {"value with = in it", "url=http://h/?a=b\n", {{L"url", L"http://h/?a=b"}}},
        {"empty value", "k=\n", {{L"k", L""}}},
        {"CR LF lines and a last line without end", "a=1\r\nb=2", {{L"a", L"1"}, {L"b", L"2"}}},
        {"CR lines", "a=1\rb=2\r[main]\rc=3\r", {{L"a", L"1"}, {L"b", L"2"}, {L"main.c", L"3"}}},
        {"CR, LF and CR LF mixed, blank lines between", "a=1\r\r\nb=2\n\rc=3\r\n\nd=4",
         {{L"a", L"1"}, {L"b", L"2"}, {L"c", L"3"}, {L"d", L"4"}}},
        {"own file with CR lines", kMarker.substr(0, kMarker.size() - 1) + "\rfont=\"SimSun\"\r",
         {{L"font", L"SimSun"}}},
        // Quotes are part of the value in the plain format.
        {"quotes kept", "font=\"SimSun\"\nq=\"x\\\\y\"\n", {{L"font", L"\"SimSun\""}, {L"q", L"\"x\\\\y\""}}},
        {"quoted # still starts a comment", "k=\"  C# \"  # note\n", {{L"k", L"\"  C"}}},
        // Our own files say so on their first line; their quoted values are
        // unquoted and unescaped.
        {"own file: quoted value with # and blanks", kMarker + "k=\"  C# \"  # note\n", {{L"k", L"  C# "}}},
        {"own file: quoted escapes", kMarker + "k=\"a\\\"b\\\\c\\nd\\re\\q\"\n", {{L"k", L"a\"b\\c\nd\re\\q"}}},
        {"own file with CR LF", "# orvo: values in double quotes are escaped\r\nfont=\"SimSun\"\r\n", {{L"font", L"SimSun"}}},
        {"own file: unclosed quote read as plain text", kMarker + "k=\"abc # x\n", {{L"k", L"\"abc"}}},
        {"own file: text after the closing quote: plain", kMarker + "k=\"a\" b\n", {{L"k", L"\"a\" b"}}},
        {"marker only counts on the first line", "a=1\n" + kMarker + "font=\"SimSun\"\n", {{L"font", L"\"SimSun\""}}},
        {"chinese", "p.title=月亮代表我的心\n", {{L"p.title", L"月亮代表我的心"}}},
        // A byte that is no UTF-8 (a GBK folder name, say) is kept, escaped.
        {"invalid UTF-8 does not stop the file", "a=\xFF\nb=2\n", {{L"a", L"\xDCFF"}, {L"b", L"2"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The number gives each case a folder of its own, so none reads another's file.
        auto config = LoadText(c.file, "config-read-" + std::to_string(n++));
        for (const auto& [key, value] : c.expect) EXPECT_EQ(Get(config.get(), key), value) << c.what;
    }
}

// A file the store cannot read whole is copied beside before anything can
// replace it; a good one is not. The first damage is the one kept: a later
// damaged read leaves an older copy as it was.
TEST(Config, ADamagedFileIsKeptAsBroken) {
    struct Case {
        const char* what;
        std::string file;
        bool damaged;
    };
    // The good case mixes line ends, a section, a comment and a blank line, none of which may
    // count as damage. The binary case needs its length because it begins with a zero byte; the 8
    // takes in the literal's closing zero.
    const std::vector<Case> cases = {
        {"good", kMarker + "[main]\n# note\n\na=1\r\nb=\"x\"\r", false},
        {"a line that is no setting", "a=1\ngarbage\nb=2\n", true},
        {"bytes that are not UTF-8", "a=\xFF\n", true},
        {"binary", std::string("\0\x01\x02\x89PNG", 8), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = TempDir("config-broken-" + std::to_string(n++)) + "/orvo.ini";
        WriteFileBytes(path, c.file);
        auto config = Store();
        config->RemovePrefix(L"");
        // Damage does not fail the load; the copy beside the file is the only sign checked here.
        EXPECT_EQ(config->Load(W(path).c_str()), S_OK) << c.what;
        EXPECT_EQ(std::filesystem::exists(path + ".broken"), c.damaged) << c.what;
        if (c.damaged) {
            EXPECT_EQ(ReadFileBytes(path + ".broken"), c.file) << c.what;
        }
        EXPECT_EQ(ReadFileBytes(path), c.file) << c.what;

        const std::string later = "later=1\nmore garbage\n";
        WriteFileBytes(path, later);
        EXPECT_EQ(config->Load(W(path).c_str()), S_OK) << c.what;
        // The second file is damaged in every case. After a good first file no copy exists yet, so
        // this one is kept; otherwise the first copy must stay.
        EXPECT_EQ(ReadFileBytes(path + ".broken"), c.damaged ? c.file : later) << c.what;
    }
}

TEST(Config, ValuesSurviveSaveAndLoad) {
    // Values that a plain key=value line would alter or could confuse: outer blanks, #, quotes,
    // backslashes, line breaks and escaped raw bytes. L"\\n is not a break" checks that a literal
    // backslash followed by n does not come back as a line break.
    const std::vector<std::wstring> values = {
        L"",        L"plain",       L"C:\\music\\new",    L"C# and F#", L"  spaces  ", L"\ttab",
        L"\"quoted\"", L"a\"b",     L"line\nbreak\r\n",   L"back\\",     L"#",          L"[x]",
        L"月亮 ",   L"\U0001F3B5", L"\\n is not a break", L"= sign",     L"\" ",
        L"/music/\xDCB3\xDCBF\xDCB9\xDCE2",  // a folder named in GBK, its bytes escaped
    };
    const std::string path = TempDir("config-roundtrip") + "/orvo.ini";
    auto config = Store();
    config->RemovePrefix(L"");
    for (size_t i = 0; i < values.size(); ++i)
        config->SetString((L"k." + std::to_wstring(i)).c_str(), values[i].c_str());
    ASSERT_EQ(config->Save(W(path).c_str()), S_OK);
    // Without emptying the store, Load would keep the values in memory and the comparison would
    // pass whatever the file held.
    config->RemovePrefix(L"");
    ASSERT_EQ(config->Load(W(path).c_str()), S_OK);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(Get(config.get(), (L"k." + std::to_wstring(i)).c_str()), values[i]) << i;
}

// A key from a section named "[x" and a value ending in "]" make a line that
// looks like a section line unless the value is quoted.
TEST(Config, AKeyAndValueThatLookLikeASectionSurvive) {
    const std::string path = TempDir("config-section-like") + "/orvo.ini";
    auto config = Store();
    config->RemovePrefix(L"");
    // Unquoted, this would be written as [x.k=v], which opens and closes like a section line.
    config->SetString(L"[x.k", L"v]");
    // Whitespace before the bracket must not hide the likeness: the reader skips it, so the choice
    // to quote cannot rest on the key's first character alone.
    config->SetString(L"\r [y.k", L"w]");
    ASSERT_EQ(config->Save(W(path).c_str()), S_OK);
    config->RemovePrefix(L"");
    ASSERT_EQ(config->Load(W(path).c_str()), S_OK);
    EXPECT_EQ(Get(config.get(), L"[x.k"), L"v]");
    // The reader trims the key; the value still comes back whole.
    EXPECT_EQ(Get(config.get(), L"[y.k"), L"w]");
}

TEST(Config, FixtureRoundTripsByteForByte) {
    // The fixture must already be in the writer's own form, with the same key order, quoting and
    // line ends. A change to what Save writes needs the same change there.
    const std::string fixture = std::string(ORVO_SOURCE_DIR) + "/tests/core/fixtures/orvo.ini";
    const std::string path = TempDir("config-fixture") + "/orvo.ini";
    auto config = Store();
    config->RemovePrefix(L"");
    ASSERT_EQ(config->Load(W(fixture).c_str()), S_OK);
    // The # and the blank at the end survive only because the value is quoted and the file carries
    // the marker line.
    EXPECT_EQ(Get(config.get(), L"main.save-dir"), L"/home/歌迷/C# 音乐 ");
    EXPECT_EQ(Get(config.get(), L"lyrics.font-face"), L"文泉驿微米黑");
    ASSERT_EQ(config->Save(W(path).c_str()), S_OK);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(fixture));
}

TEST(Config, WriterOmitsRunKeysAndSortsKeys) {
    const std::string path = TempDir("config-writer") + "/orvo.ini";
    auto config = Store();
    config->RemovePrefix(L"");
    config->SetString(L"run.data", L"/tmp/x");
    config->SetString(L"main.hide-startup", L"1");
    // Left out as well, so "run." is not matched only at the start of a key.
    config->SetString(L"x.run.y", L"2");
    config->SetInt(L"a.volume", -35);
    ASSERT_EQ(config->Save(W(path).c_str()), S_OK);
    // The marker line is missing because none of these values needs quotes.
    EXPECT_EQ(ReadFileBytes(path), "a.volume=-35\nmain.hide-startup=1\n");
    // Save only skips the run keys; they stay in the store.
    EXPECT_EQ(Get(config.get(), L"run.data"), L"/tmp/x");
}

TEST(Config, SetAndGet) {
    auto config = Store();
    config->RemovePrefix(L"");
    EXPECT_EQ(config->GetString(L"missing"), nullptr);
    EXPECT_EQ(config->GetString(nullptr), nullptr);
    // A null key or value is accepted and ignored: S_OK comes back and no key is made.
    // RemovePrefix differs and rejects null with E_INVALIDARG.
    EXPECT_EQ(config->SetString(nullptr, L"v"), S_OK);
    EXPECT_EQ(config->SetString(L"k", nullptr), S_OK);
    EXPECT_EQ(config->GetString(L"k"), nullptr);
    EXPECT_EQ(config->SetInt(nullptr, 1), S_OK);

    // Only "1" and "true" in any letter case count as true. The value is compared whole and
    // untrimmed, so " 1" and "truex" are false.
    const struct {
        const wchar_t* value;
        bool expect;
    } bools[] = {{L"1", true}, {L"true", true}, {L"TrUe", true}, {L"TRUE", true}, {L"0", false},
                 {L"yes", false}, {L" 1", false}, {L"1 ", false}, {L"truex", false}, {L"", false}};
    for (const auto& b : bools) {
        config->SetString(L"flag", b.value);
        EXPECT_EQ(config->GetBool(L"flag"), b.expect) << netbase::WideToUtf8(b.value);
    }
    EXPECT_FALSE(config->GetBool(L"missing"));

    config->SetString(L"ui.place-main", L"1 2 3 4");
    config->SetString(L"ui.show-eq", L"1");
    // Prefixes are matched by case, so removing "ui." must leave this key.
    config->SetString(L"UI.other", L"x");
    config->SetString(L"main.x", L"y");
    EXPECT_EQ(config->RemovePrefix(nullptr), E_INVALIDARG);
    EXPECT_EQ(config->RemovePrefix(L"ui."), S_OK);
    EXPECT_EQ(config->GetString(L"ui.place-main"), nullptr);
    EXPECT_EQ(config->GetString(L"ui.show-eq"), nullptr);
    EXPECT_EQ(Get(config.get(), L"UI.other"), L"x");
    EXPECT_EQ(Get(config.get(), L"main.x"), L"y");
}

TEST(Config, LoadKeepsValuesSetBeforeAndFailsOnMissingFile) {
    const std::string dir = TempDir("config-load");
    WriteFileBytes(dir + "/orvo.ini", "a=file\nb=file\n");
    auto config = Store();
    config->RemovePrefix(L"");
    // Set before the load, so it outlasts the file's a=file, while b, which is unset, is filled
    // from the file.
    config->SetString(L"a", L"set");
    EXPECT_EQ(config->Load(W(dir + "/orvo.ini").c_str()), S_OK);
    EXPECT_EQ(Get(config.get(), L"a"), L"set");
    EXPECT_EQ(Get(config.get(), L"b"), L"file");
    EXPECT_EQ(config->Load(W(dir + "/none.ini").c_str()), E_FAIL);
    // A folder can exist and still not be read as a settings file, so it fails like a missing one.
    EXPECT_EQ(config->Load(W(dir).c_str()), E_FAIL);
    EXPECT_EQ(config->Load(nullptr), E_INVALIDARG);
}

// Writes each notice as tag:key=value into a log it does not own. Sinks sharing one log show the
// order in which they were told; the log must outlive them.
class Sink : public detail::SimplyEventReceiver<IConfigSink, IID_IConfigSink> {
public:
    Sink(std::vector<std::wstring>* log, std::wstring tag) : log_(log), tag_(std::move(tag)) {}
    void OnChanged(const wchar_t* key, const wchar_t* value) override {
        log_->push_back(tag_ + L":" + key + L"=" + value);
    }

private:
    std::vector<std::wstring>* log_;
    std::wstring tag_;
};

TEST(Config, SinksAreToldOfEachSetInAdviseOrder) {
    auto config = Store();
    std::vector<std::wstring> log;
    Sink first(&log, L"1"), second(&log, L"2");
    // The sink tagged 2 is advised first, so it leads each pair in the log: the order follows
    // Advise, not declaration.
    ASSERT_TRUE(second.Advise(config.get()));
    ASSERT_TRUE(first.Advise(config.get()));
    config->SetString(L"k", L"v");
    config->SetString(L"k", L"v");  // unchanged: told again
    config->SetInt(L"n", 7);
    config->RemovePrefix(L"k");  // tells nobody
    config->SetString(nullptr, L"x");
    // Three sets told to two sinks make six entries. The integer arrives as text, and the call
    // with a null key adds none.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"2:k=v", L"1:k=v", L"2:k=v", L"1:k=v", L"2:n=7", L"1:n=7"}));
}

// The settings file saved through a symbolic link, over a file its owner
// made read-only, and after a save that was killed midway.
TEST(Config, SaveKeepsLinksHonoursReadOnlyFilesAndClearsStaleTemporaries) {
    namespace fs = std::filesystem;
    const std::string dir = TempDir("config-save-cases");
    auto config = Store();
    config->RemovePrefix(L"");
    config->SetString(L"main.x", L"1");

    fs::create_directory(dir + "/real");
    WriteFileBytes(dir + "/real/orvo.ini", "main.x=0\n");
    fs::create_symlink(dir + "/real/orvo.ini", dir + "/orvo.ini");
    EXPECT_EQ(config->Save(W(dir + "/orvo.ini").c_str()), S_OK);
    // Replacing the file by renaming over the path would turn the link into a plain file; the save
    // has to go to the link's target.
    EXPECT_TRUE(fs::is_symlink(dir + "/orvo.ini"));
    EXPECT_NE(ReadFileBytes(dir + "/real/orvo.ini").find("main.x=1"), std::string::npos);

    const std::string locked = dir + "/locked.ini";
    WriteFileBytes(locked, "main.x=0\n");
    fs::permissions(locked, fs::perms::owner_read);
    // Cleared so that the EACCES checked below cannot be left over from an earlier call.
    errno = 0;
    // Renaming a new file over this one would need write permission on the folder only, so the
    // save has to respect the file's own mode.
    EXPECT_EQ(config->Save(W(locked).c_str()), E_FAIL);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ReadFileBytes(locked), "main.x=0\n");

    // Each character takes three bytes in UTF-8, so the file would be about 300,000 bytes, far
    // beyond the 4096 given to KilledMidway. The save is therefore cut off while still writing.
    config->SetString(L"main.long", std::wstring(100000, L'歌').c_str());
    ASSERT_TRUE(orvo_test::KilledMidway([&] { config->Save(W(dir + "/real/orvo.ini").c_str()); }, 4096));
    EXPECT_EQ(orvo_test::FolderEntries(dir + "/real").size(), 2u);  // the cut-off temporary
    // A later complete save must also remove what the killed one left, bringing the folder back
    // from two entries to one.
    EXPECT_EQ(config->Save(W(dir + "/real/orvo.ini").c_str()), S_OK);
    EXPECT_EQ(orvo_test::FolderEntries(dir + "/real"), std::vector<std::string>{"orvo.ini"});
}

TEST(Config, FailedSaveReportsAndKeepsTheOldFile) {
    const std::string dir = TempDir("config-save-fail");
    auto config = Store();
    config->RemovePrefix(L"");
    // 3000 bytes in UTF-8, well over the 512-byte limit set further down.
    config->SetString(L"main.x", std::wstring(1000, L'歌').c_str());

    // The target is a folder, the folder is missing, the folder is a file.
    std::filesystem::create_directory(dir + "/orvo.ini");
    WriteFileBytes(dir + "/orvo.ini/keep", "kept");
    EXPECT_EQ(config->Save(W(dir + "/orvo.ini").c_str()), E_FAIL);
    EXPECT_EQ(ReadFileBytes(dir + "/orvo.ini/keep"), "kept");
    EXPECT_EQ(config->Save(W(dir + "/missing/orvo.ini").c_str()), E_FAIL);
    WriteFileBytes(dir + "/file", "x");
    EXPECT_EQ(config->Save(W(dir + "/file/orvo.ini").c_str()), E_FAIL);
    EXPECT_EQ(config->Save(nullptr), E_INVALIDARG);

    // The disk refuses the bytes part-way (a file-size limit holds even for
    // root): the old file stays whole and no temporary file is left.
    const std::string path = dir + "/old.ini";
    WriteFileBytes(path, "main.x=old\n");
    // The default action of this signal ends the process. When it is ignored, a write past the
    // limit returns an error that Save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
    // privileges.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is held until the limit is restored, so that the test's own output and later
    // files are not cut off by it.
    const HRESULT hr = config->Save(W(path).c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(ReadFileBytes(path), "main.x=old\n");
    size_t files = 0;
    // Counts regular files directly in the folder; orvo.ini is a directory here, so neither it nor
    // the file inside adds to the sum.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u);  // old.ini and file
}

TEST(Config, AccessorKeepsOneStoreWhileReferenced) {
    EXPECT_EQ(GetConfig(nullptr), E_POINTER);
    auto a = Store();
    auto b = Store();
    EXPECT_EQ(a.get(), b.get());
    a->SetString(L"k", L"v");
    // Both references have to go: the store lasts until the last one is released, and only then
    // does the next call make a fresh one.
    a = nullptr;
    b = nullptr;
    auto c = Store();
    EXPECT_EQ(c->GetString(L"k"), nullptr);  // a new, empty store
}

// Settings read and set from several threads while the store comes and goes.
TEST(Config, SafeFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                // Scoped to one round, so the reference is dropped each time. Whenever no other
                // thread holds one, the store is destroyed and the next GetConfig creates it
                // again, racing with the others.
                ComPtr<IConfig> config;
                ASSERT_EQ(GetConfig(config.put()), S_OK);
                // Seven keys per thread, so rounds overwrite earlier values as well as add new
                // ones.
                const std::wstring key = L"t" + std::to_wstring(t) + L"." + std::to_wstring(i % 7);
                config->SetInt(key.c_str(), i);
                config->GetBool(L"ml.allow-repeat");
                // The prefix covers the keys of all four threads, so this removes entries others
                // may be setting. That is why no value is checked here: what a key holds at a
                // given moment depends on timing.
                if (i % 50 == 0) config->RemovePrefix(L"t");
            }
        });
    }
    for (auto& t : threads) t.join();
}

}  // namespace
