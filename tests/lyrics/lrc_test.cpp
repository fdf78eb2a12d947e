/*
 * Checks the lyrics code from the scanner up to the lookup of a line by time. Tables of cases pair
 * an input with the callbacks it should cause, written as one string, and a Recorder passed as the
 * callback table collects the real ones. The same Recorder serves lrc_run_parser, which reports
 * tags and text in file order, and lrc_walk, which reports the finished document. The file tests
 * then write bytes to a temporary folder and compare the decoded, sorted lines that load_lrc_lines
 * gives back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lyrics/lrc.h"
#include "lyrics/lyric_line.h"

using namespace lyrics;
using namespace std::string_literals;

namespace {

// Records every call of the scanner as one line of text, so a case reads as
// the sequence of reports it makes.
struct Recorder {
    // Has to stay the first member: R() turns a pointer to the table back into a pointer to the
    // Recorder.
    LrcParserCallbacks table;
    std::vector<std::string> calls;
};

Recorder* R(LrcParserCallbacks* t) { return reinterpret_cast<Recorder*>(t); }

// The lambdas capture nothing and find their Recorder through the pointer they are called with, so
// returning it by value is fine.
Recorder MakeRecorder() {
    Recorder r;
    r.table.begin = [](LrcParserCallbacks* t, const char*) { R(t)->calls.push_back("begin"); return 0; };
    r.table.id_tag = [](LrcParserCallbacks* t, const char* k, size_t kl, const char* v, size_t vl) {
        R(t)->calls.push_back("id " + std::string(k, kl) + "=" + std::string(v, vl));
        return 0;
    };
    r.table.time_tag = [](LrcParserCallbacks* t, uint32_t h) { R(t)->calls.push_back("time " + std::to_string(h)); return 0; };
    r.table.text = [](LrcParserCallbacks* t, const char* s, size_t n) { R(t)->calls.push_back("text " + std::string(s, n)); return 0; };
    r.table.end = [](LrcParserCallbacks* t) { R(t)->calls.push_back("end"); return 0; };
    return r;
}

// Puts "|" between calls, so {"time 100", "text a"} becomes "time 100|text a"; an empty list gives
// an empty string.
std::string Joined(const std::vector<std::string>& calls) {
    std::string out;
    for (const auto& c : calls) out += (out.empty() ? "" : "|") + c;
    return out;
}

struct ScanCase {
    const char* what;
    std::string text;
    std::string calls;  // between begin and end
};

// Times are hundredths of a second: 01:02.50 is 62.5 seconds, so 6250. They are computed in single
// precision and cut, which is why 00:00.53 gives 52. 715827 minutes are 4294962000 hundredths, for
// which the nearest such number is 4294961920; one minute more passes 4294967295 and is no tag. In
// the case of 20 bytes the 1 of the minutes is the 21st character and is lost, which leaves 0
// minutes and 1 second.
const std::vector<ScanCase> kScanCases = {
    {"empty", "", ""},
    {"plain timed line", "[01:02.50]hello\n", "time 6250|text hello"},
    {"whole seconds", "[1:5]x", "time 6500|text x"},
    {"no fraction", "[00:12]x", "time 1200|text x"},
    {"second colon ends the seconds", "[00:12:34]x", "time 1200|text x"},
    {"no colon is no tag", "[12]x", "text x"},
    {"dot is no colon", "[01.02]x", "text x"},
    {"empty value is no tag", "[ar:]x", "text x"},
    {"empty brackets", "[]x", "text x"},
    {"id tag", "[ar: Some One ]\n", "id ar=Some One"},
    {"empty key", "[:v]", "id =v"},
    {"blanks inside a time tag", "[ 01 : 02.5 ]hello", "time 6250|text hello"},
    {"single precision", "[00:00.53]a", "time 52|text a"},
    {"three fraction digits", "[00:12.345]a", "time 1234|text a"},
    {"fields read from 20 bytes", "[000000000000000000001:00000000000000000001.5]a", "time 100|text a"},
    {"negative seconds are no tag", "[00:-1]a", "text a"},
    {"infinite seconds are no tag", "[00:inf]a", "text a"},
    {"not a number is no tag", "[00:nan]a", "text a"},
    {"beyond 32 bits is no tag", "[99999999:00]a", "text a"},
    {"largest minutes that fit", "[715827:00]a", "time 4294961920|text a"},
    {"just beyond 32 bits", "[715828:00]a", "text a"},
    {"unclosed tag ends the scan", "[00:01 x\nmore", ""},
    {"unclosed bracket without colon", "[abc", ""},
    {"text stops at a bracket", "[00:01]Hello [world] bye", "time 100|text Hello|text bye"},
    {"trailing blanks trimmed", "[00:01]a b \t\n", "time 100|text a b"},
    {"CR LF keeps the CR in the text", "[00:01]a\r\n[00:02]b\r\n", "time 100|text a\r|time 200|text b\r"},
    {"lone CR ends a line", "[ti:x]\r[00:01]a\r[00:02]b\r", "id ti=x|time 100|text a|time 200|text b"},
    {"time tag alone on a CR line", "[00:01]\r[00:02]b\r", "time 100|time 200|text b"},
    {"stray bracket skipped", "]]a", "text a"},
    {"nul ends the scan", "[00:01]a\0[00:02]b"s, "time 100|text a"},
    {"word timing kept in text", "[00:01]<00:01.50>la", "time 100|text <00:01.50>la"},
};

TEST(Lrc, ScannerTable) {
    for (const auto& c : kScanCases) {
        Recorder r = MakeRecorder();
        LrcSource* source = lrc_source_from_buffer(c.text.c_str());
        ASSERT_EQ(lrc_run_parser(source, &r.table), 0) << c.what;
        lrc_source_free(source);
        // Guards the range below, which leaves out the first and last call and would be invalid
        // with fewer than two.
        ASSERT_GE(r.calls.size(), 2u) << c.what;
        EXPECT_EQ(r.calls.front(), "begin") << c.what;
        EXPECT_EQ(r.calls.back(), "end") << c.what;
        EXPECT_EQ(Joined({r.calls.begin() + 1, r.calls.end() - 1}), c.calls) << c.what;
    }
}

// A missing source or table returns 1 and makes no call, not even begin. A table with empty slots
// is a valid one and returns 0.
TEST(Lrc, NullSourceOrTableCallsNothing) {
    Recorder r = MakeRecorder();
    EXPECT_EQ(lrc_run_parser(nullptr, &r.table), 1);
    EXPECT_EQ(lrc_source_from_buffer(nullptr), nullptr);
    LrcSource* source = lrc_source_from_buffer("[00:01]a");
    EXPECT_EQ(lrc_run_parser(source, nullptr), 1);
    lrc_source_free(source);
    EXPECT_TRUE(r.calls.empty());
    LrcParserCallbacks empty;  // no slot filled: the scan still completes
    source = lrc_source_from_buffer("[ar:x][00:01]a");
    EXPECT_EQ(lrc_run_parser(source, &empty), 0);
    lrc_source_free(source);
}

struct BuildCase {
    const char* what;
    std::string text;
    std::string walk;  // what lrc_walk reports
};

// The walk reports id tags first, the newest in front, then the lines by time, with no begin or
// end around them. A text belongs to each time tag still waiting for one, so [00:05.00] alone on
// its line shares "next" with the tag after it.
const std::vector<BuildCase> kBuildCases = {
    {"two tags share a text", "[00:20.00][00:10.00]chorus", "time 1000|text chorus|time 2000|text chorus"},
    {"pending tag takes the next text", "[00:05.00]\n[00:06.00]next\n", "time 500|text next|time 600|text next"},
    {"trailing tag makes no line", "[00:01]a\n[00:02]\n", "time 100|text a"},
    {"text before any time tag dropped", "intro\n[ar:x]\nlost\n[00:01]a", "id ar=x|time 100|text a"},
    {"sorted, equal times keep file order", "[00:03]c\n[00:01]a1\n[00:02]b\n[00:01]a2\n",
     "time 100|text a1|time 100|text a2|time 200|text b|time 300|text c"},
    {"newest tag first", "[ti:t]\n[ar:a]\n[offset:+500]\n", "id offset=+500|id ar=a|id ti=t"},
};

TEST(Lrc, BuilderAndWalkTable) {
    for (const auto& c : kBuildCases) {
        LrcDocument* document = lrc_parse_buffer(c.text.c_str());
        ASSERT_NE(document, nullptr) << c.what;
        Recorder r = MakeRecorder();
        EXPECT_EQ(lrc_walk(document, &r.table), 0) << c.what;
        EXPECT_EQ(Joined(r.calls), c.walk) << c.what;
        lrc_free(document);
    }
    // A null document is an empty walk, not an error, and the table is not needed for it.
    EXPECT_EQ(lrc_walk(nullptr, nullptr), 0);
}

// The document stays with the builder until it is taken, so release() has to free it. The input
// ends in a time tag without text, so a tag is still pending at that point.
TEST(Lrc, BuilderReleasedWithoutTakingFreesTheDocument) {
    LrcParserCallbacks* builder = lrc_builder_new();
    EXPECT_EQ(lrc_builder_take_document(builder), nullptr);  // nothing scanned yet
    LrcSource* source = lrc_source_from_buffer("[00:01]a\n[00:02]");
    ASSERT_EQ(lrc_run_parser(source, builder), 0);
    lrc_source_free(source);
    builder->release(builder);  // the leak checker sees the document go
}

// A folder of files written by the test.
class LrcFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("orvo-lrc-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that was killed before TearDown may have left under the same name.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        // The temporary stream closes at the end of the statement, so the bytes are written before
        // the path is used. Binary mode keeps CR and LF as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path dir_;
};

struct FileCase {
    const char* what;
    std::string bytes;
    std::vector<std::pair<double, std::wstring>> lines;
};

TEST_F(LrcFiles, LoadTable) {
    // Lines hold seconds, not hundredths. In "cr lf" the blank of "a " survives because the CR
    // stood after it when trailing blanks were trimmed; the CR itself is gone from the loaded
    // text. In the UTF-16 case \000 is a complete escape, so the 0 after it is the digit, and the
    // s suffix keeps the NUL bytes in the string.
    const std::vector<FileCase> cases = {
        {"gbk", "[ti:\xB8\xE8]\n[00:01.50]\xD6\xD0\xCE\xC4\n[00:03]\xB8\xE8\xB4\xCA\n",
         {{1.5, L"中文"}, {3.0, L"歌词"}}},
        {"utf-8 without bom", "[00:01.50]\xE4\xB8\xAD\xE6\x96\x87\n", {{1.5, L"中文"}}},
        {"utf-8 with bom", "\xEF\xBB\xBF[00:02]\xE6\xAD\x8C\n", {{2.0, L"歌"}}},
        // One invalid sequence makes the whole file GBK, including the ASCII.
        {"decided once per file", "[00:01]abc\n[00:02]\xD6\xD0\n", {{1.0, L"abc"}, {2.0, L"中"}}},
        {"cr lf", "[ar:x]\r\n[00:01]a \r\n[00:02]b\r\n", {{1.0, L"a "}, {2.0, L"b"}}},
        {"cr only", "[ti:x]\r[00:01]a\r[00:02]\r[00:03]c\r", {{1.0, L"a"}, {2.0, L"c"}, {3.0, L"c"}}},
        {"times in seconds", "[01:02.50]x", {{62.5, L"x"}}},
        {"utf-16 loads nothing", "\xFF\xFE[\0000\0"s, {}},
        {"empty", "", {}},
        {"tags only", "[ti:a]\n[ar:b]\n", {}},
    };
    for (const auto& c : cases) {
        // The old line must vanish even when nothing is loaded.
        std::deque<LyricLine> lines = {{9, L"stale"}};
        const bool loaded = load_lrc_lines(Write("case.lrc", c.bytes), &lines);
        EXPECT_EQ(loaded, !c.lines.empty()) << c.what;
        // Stops here on a mismatch, since the loop below indexes both lists by the same number.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_DOUBLE_EQ(lines[i].seconds, c.lines[i].first) << c.what << " " << i;
            EXPECT_EQ(lines[i].text, c.lines[i].second) << c.what << " " << i;
        }
    }
}

TEST_F(LrcFiles, WhatIsNoLyricsFileLoadsNothing) {
    std::string big(kLrcMaxFileSize + 1, 'x');
    // Replaces eight characters with eight, so the size stays one over the limit and the valid
    // line leaves size as the only reason to refuse.
    big.replace(0, 8, "[00:01]a");
    std::string fits = big.substr(0, kLrcMaxFileSize);
    std::filesystem::create_directories(dir_ / "folder.lrc");
    const std::vector<std::pair<const char*, std::string>> paths = {
        {"missing", (dir_ / "missing.lrc").string()},
        {"folder", (dir_ / "folder.lrc").string()},
        {"over the size limit", Write("big.lrc", big)},
    };
    for (const auto& [what, path] : paths) {
        std::deque<LyricLine> lines = {{1, L"stale"}};
        EXPECT_FALSE(load_lrc_lines(path, &lines)) << what;
        EXPECT_TRUE(lines.empty()) << what;
    }
    std::deque<LyricLine> lines;
    // One byte less is exactly the limit and still loads.
    EXPECT_TRUE(load_lrc_lines(Write("fits.lrc", fits), &lines));
}

TEST_F(LrcFiles, ManyLinesOutOfOrderComeBackSorted) {
    std::string text;
    for (int i = 20000; i > 0; --i) {
        // The number i is the time in hundredths: 6543 is written as [01:05.43]. Counting down
        // puts the file in reverse order, and no two lines share a time.
        char tag[32];
        std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]l%d\n", i / 6000, i / 100 % 60, i % 100, i);
        text += tag;
    }
    std::deque<LyricLine> lines;
    ASSERT_TRUE(load_lrc_lines(Write("many.lrc", text), &lines));
    ASSERT_EQ(lines.size(), 20000u);
    // Neighbours in order prove the whole list sorted; the text l1 at the front shows that texts
    // moved with their times.
    for (size_t i = 1; i < lines.size(); ++i) ASSERT_LE(lines[i - 1].seconds, lines[i].seconds);
    EXPECT_EQ(lines.front().text, L"l1");
}

TEST(Lrc, LineAtTable) {
    const std::deque<LyricLine> lines = {{1.0, L"a"}, {2.0, L"b"}, {2.0, L"b2"}, {5.0, L"c"}};
    const std::vector<std::pair<double, size_t>> cases = {
        {0.0, 0}, {1.0, 0}, {1.5, 0}, {2.0, 0}, {2.01, 2}, {5.0, 2}, {5.5, 3}, {99, 3}};
    for (const auto& [at, index] : cases) EXPECT_EQ(lyric_line_at(lines, at), index) << at;
    EXPECT_EQ(lyric_line_at({}, 3.0), 0u);
}

}  // namespace
