/*
 * Checks the theme loader from the bottom up: first how lookup keys are packed, then the parsers
 * for single attribute values, then whole files loaded into a ThemeData. ThemeDir supplies bitmaps
 * and writes the XML, LoadThemeFile fills styles, layouts and the bitmap cache, and FindArea and
 * FindColor read the tables back with keys from MakeSkinKey. A failed load keeps what it had
 * already read, so some tests look into the tables after a false result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "skin/skin_scheme.h"
#include "skin/theme_loader.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

using namespace platform;
using namespace Skin;

namespace {

// A folder with a 16 x 8 bitmap "parts.bmp" (and one in "img/") for themes.
class ThemeDir {
public:
    // Entries 0 to 7 are the left half of the top row, which turns green; the rest stays magenta,
    // the key colour that kTheme names.
    explicit ThemeDir(const std::string& name) : dir_(orvo_test::TempDir(name)) {
        std::vector<uint32_t> px(16 * 8, 0xFF00FF);
        for (int i = 0; i < 8; ++i) px[i] = 0x00FF00;
        const std::string bmp = orvo_test::MakeBmp(16, 8, 24, px);
        orvo_test::WriteFileBytes(dir_ + "/parts.bmp", bmp);
        std::filesystem::create_directories(dir_ + "/img");
        orvo_test::WriteFileBytes(dir_ + "/img/other.bmp", orvo_test::MakeBmp(4, 4, 24, std::vector<uint32_t>(16, 0)));
    }
    std::string Write(const std::string& file, const std::string& xml) const {
        orvo_test::WriteFileBytes(dir_ + "/" + file, xml);
        return dir_ + "/" + file;
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// A missing style yields a shared empty table, so a lookup in it finds nothing and the check fails
// cleanly instead of dereferencing the end iterator.
const StyleTable& Style(const ThemeData& t, const std::string& name) {
    static const StyleTable empty;
    auto it = t.styles.find(name);
    return it == t.styles.end() ? empty : *it->second;
}

// The irregular entries are there to be checked: a colour ahead of any style, margins left out or
// 0, state 48, a repeated control id, the id FF and a rectangle of three numbers. Every area fits
// into the 16 x 8 bitmap, so clipping plays no part here.
const char* kTheme = R"(<?xml version="1.0" encoding="UTF-8"?>
<theme name="测试" image_file="parts.bmp" transcolor="#FF00FF">
 <color state="0" prop="1" value="7"/>
 <style name="default">
  <class id="9"><part id="0">
   <area state="1" rc="0,0,8,4" step_left="2" step_top="1"/>
   <area state="2" rc="0, 4, 8, 8" step_left="2" step_right="0" step_top="1" step_bottom="3"/>
   <color state="1" prop="3803" value="#402010"/>
   <color prop="3802" value="255"/>
  </part></class>
  <class id="30">
   <part id="21"><area state="48" rc="8 0 10 4"/></part>
   <part id="22"><color state="0" prop="3803" value="0x00C86426"/></part>
  </class>
 </style>
 <layout>
  <window id="30">
   <control id="0" place="200, 120, 530, 250"/>
   <control type="ShapeImage" id="4" place="306,4,320,18" tip="关闭" name="x" acckey="p" style="0x50010000">
    <area state="1" rc="0,0,4,4"/>
    <color state="2" prop="3803" value="#00FF00"/>
   </control>
   <control type="ShapeImage" id="4" place="1,2,3,4"/>
   <control type="Edit" id="FF" place="1,2,3"/>
  </window>
 </layout>
</theme>
)";

}  // namespace

// From the top, a key has 6 bits of owner, 6 of part, 4 of state and 16 of property. The fields
// are joined with OR and not masked: state 48 is 3 << 4, so its 3 lands on the part, and 21 | 3 is
// 23. Adding would give 24.
TEST(ThemeKey, ComponentsAndTheirSpill) {
    EXPECT_EQ(MakeSkinKey(30, 10, 1), ((30u << 6 | 10u) << 4 | 1u) << 16);
    EXPECT_EQ(MakeSkinKey(9, 0, 1, 3803), (9u << 26) | (1u << 16) | 3803u);
    // An LED character state such as 48 spills into the part bits.
    EXPECT_EQ(MakeSkinKey(30, 21, 48), MakeSkinKey(30, 23, 0));
    // A colour without a state (-1) fills everything above the property.
    EXPECT_EQ(MakeSkinKey(9, 0, -1, 3802), 0xFFFF0000u | 3802u);
    // Only the low 6 bits of the owner survive.
    EXPECT_EQ(MakeSkinKey(64 + 30, 1, 1), MakeSkinKey(30, 1, 1));
}

// Hex text is taken as a COLORREF as it stands, so #C86426 has red 0x26. Plain numbers are
// decimal, trailing letters end them, and values too large stop at 0x7FFFFFFF. A prefix without
// digits after it succeeds with 0, while empty or null text fails.
TEST(ThemeParsers, ColourValues) {
    struct Case {
        const char* text;
        bool ok;
        COLORREF value;
    } cases[] = {
        {"#FF00FF", true, 0x00FF00FF},   {"#C86426", true, 0x00C86426}, {"0x0000FF", true, 0xFF},
        {"0XFF", true, 0xFF},            {"255", true, RGB(255, 0, 0)}, {"#FFFFFFFF", true, 0x7FFFFFFF},
        {"-1", true, 0xFFFFFFFF},        {"  12abc", true, 12},         {"#zz", true, 0},
        {"99999999999", true, 0x7FFFFFFF}, {"", false, 0x12345678},    {nullptr, false, 0x12345678},
    };
    for (const Case& c : cases) {
        // The preset value shows that a failed parse leaves the output alone.
        COLORREF v = 0x12345678;
        EXPECT_EQ(ParseColorValue(c.text, &v), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(v, c.value) << (c.text ? c.text : "null");
    }
}

// Text without a usable number gives 0, so a caller cannot tell it from a real 0. In 12abc the
// leading 1 drops out and the rest is read as hex. A value too large for an int also gives 0,
// whereas ParseColorValue stops at the maximum.
TEST(ThemeParsers, IntDecOrHex) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"30", 30},   {"0x50010000", 0x50010000}, {"0X10", 16}, {"FF", 0},  {"", 0},
                 {" 7", 7},    {"12abc", 0x2abc},          {"-5", -5},   {"0x", 0},  {"0xFFFFFFFF", 0}};
    for (const Case& c : cases) EXPECT_EQ(ParseIntDecOrHex(c.text), c.value) << c.text;
}

// The flag is needed because the ranges overlap: F1 is virtual key 0x70, which is also the code of
// 'p'. Names outside F1 to F12 or with extra characters fall back to 'F'. The last case is a
// signed char: 0xE4 is 228 - 256 = -28.
TEST(ThemeParsers, AcceleratorKeys) {
    // Function keys by name become virtual keys; anything else is its first character.
    const struct {
        const char* text;
        int value;
    } cases[] = {{"F2", kAccVirtualKey | 0x71}, {"F1", kAccVirtualKey | 0x70}, {"F12", kAccVirtualKey | 0x7B},
                 {"p", 'p'},  {"F", 'F'},  {"F0", 'F'}, {"F13", 'F'}, {"F2x", 'F'}, {"", 0}, {"\xE4", -28}};
    for (const auto& c : cases) EXPECT_EQ(ParseAccKey(c.text), c.value) << c.text;
}

TEST(ThemeParsers, RectLists) {
    struct Case {
        const char* text;
        bool ok;
        RECT rc;
    } cases[] = {
        {"1,2,3,4", true, {1, 2, 3, 4}},    {"1, 2, 3, 4", true, {1, 2, 3, 4}}, {"1 2 3 4", true, {1, 2, 3, 4}},
        {"-1,0,5,6,", true, {-1, 0, 5, 6}}, {"1,2,3", false, {9, 9, 9, 9}},    {"1,2,3,4,5", false, {9, 9, 9, 9}},
        {"1,,3,4", false, {9, 9, 9, 9}},    {"a,b,c,d", false, {9, 9, 9, 9}},  {"1,2,3,4x", false, {9, 9, 9, 9}},
        {"", false, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        // Commas, blanks and one trailing comma are accepted. The nines show that a failure writes
        // nothing, not even the numbers read before the error.
        RECT rc{9, 9, 9, 9};
        EXPECT_EQ(ParseRectList(c.text, &rc), c.ok) << c.text;
        EXPECT_EQ(rc, c.rc) << c.text;
    }
}

TEST(ThemeLoader, FillsStylesLayoutsAndTheCache) {
    ThemeDir dir("theme_full");
    ThemeData theme;
    ASSERT_TRUE(LoadThemeFile(theme, dir.Write("t.conf", kTheme).c_str()));
    EXPECT_EQ(theme.image_file, "parts.bmp");
    EXPECT_EQ(theme.transcolor, 0x00FF00FFu);
    ASSERT_TRUE(theme.cache && theme.cache->bitmap());
    EXPECT_EQ(theme.cache->size(), (SIZE{16, 8}));
    EXPECT_EQ(theme.cache->transcolor(), 0x00FF00FFu);

    // Before any style: style "".
    EXPECT_EQ(FindColor(Style(theme, ""), MakeSkinKey(-1, -1, 0, 1)), COLORREF{7});
    const StyleTable& def = Style(theme, "default");
    // Margins: right and bottom take left and top when 0.
    const AreaRecord* face = FindArea(def, MakeSkinKey(9, 0, 1));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(*face, (AreaRecord{{0, 0, 8, 4}, 2, 2, 1, 1}));
    const AreaRecord* hot = FindArea(def, MakeSkinKey(9, 0, 2));
    ASSERT_NE(hot, nullptr);
    // The fields after the rectangle are left, right, top and bottom. The right margin is written
    // as 0 and still takes 2 from the left; the bottom margin of 3 stands.
    EXPECT_EQ(*hot, (AreaRecord{{0, 4, 8, 8}, 2, 2, 1, 3}));
    EXPECT_EQ(FindColor(def, MakeSkinKey(9, 0, 1, 3803)), COLORREF{0x00402010});
    // A state of -1 sets all the bits above the property, so this key is the same for every class
    // and part in the style.
    EXPECT_EQ(FindColor(def, MakeSkinKey(9, 0, -1, 3802)), RGB(255, 0, 0));
    // A lookup of the wrong kind finds nothing.
    EXPECT_FALSE(FindColor(def, MakeSkinKey(9, 0, 1)).has_value());
    EXPECT_NE(FindArea(def, MakeSkinKey(30, 23, 0)), nullptr);  // the LED character's spilled key
    EXPECT_EQ(FindColor(def, MakeSkinKey(30, 22, 0, 3803)), COLORREF{0x00C86426});
    // Inside the layout an area is keyed by (window, control); a colour by
    // the control too, since the control makes them current.
    EXPECT_NE(FindArea(def, MakeSkinKey(30, 4, 1)), nullptr);
    EXPECT_EQ(FindColor(def, MakeSkinKey(30, 4, 2, 3803)), COLORREF{0x0000FF00});

    // The count comes first because operator[] would insert an empty list for a missing window and
    // hide the failure.
    ASSERT_EQ(theme.layouts.count(30), 1u);
    const auto& controls = theme.layouts[30];
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].id, 0);
    EXPECT_EQ(controls[0].place, (RECT{200, 120, 530, 250}));
    EXPECT_EQ(controls[0].type, "");
    EXPECT_EQ(controls[1].type, "ShapeImage");
    EXPECT_EQ(controls[1].id, 4);
    EXPECT_EQ(controls[1].tip, "关闭");
    EXPECT_EQ(controls[1].name, "x");
    EXPECT_EQ(controls[1].acckey, 'p');
    EXPECT_EQ(controls[1].style, 0x50010000u);
    EXPECT_EQ(controls[1].place, (RECT{306, 4, 320, 18}));
    EXPECT_EQ(controls[2].id, 4);  // duplicates stay, in file order
    EXPECT_EQ(controls[2].place, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(controls[3].id, 0);  // "FF" reads as 0
    EXPECT_EQ(controls[3].place, RECT{});  // a short rectangle is ignored
}

TEST(ThemeLoader, BitmapPathIsRelativeToTheThemeOrAbsolute) {
    ThemeDir dir("theme_paths");
    // One ThemeData goes through all these loads, so each size check shows that the cache follows
    // the newest theme.
    ThemeData theme;
    ASSERT_TRUE(LoadThemeFile(theme, dir.Write("a.conf", R"(<theme image_file="img/other.bmp"/>)").c_str()));
    EXPECT_EQ(theme.cache->size(), (SIZE{4, 4}));
    const std::string abs = dir.dir() + "/parts.bmp";
    ASSERT_TRUE(LoadThemeFile(theme, dir.Write("b.conf", "<theme image_file=\"" + abs + "\"/>").c_str()));
    EXPECT_EQ(theme.cache->size(), (SIZE{16, 8}));
    // Names are UTF-8, folders included.
    std::filesystem::create_directories(dir.dir() + "/皮肤");
    orvo_test::WriteFileBytes(dir.dir() + "/皮肤/图片.bmp", orvo_test::MakeBmp(3, 2, 24, std::vector<uint32_t>(6, 0)));
    // The bitmap name is resolved against the folder of the theme file itself, here the subfolder,
    // which has to exist before Write.
    ASSERT_TRUE(LoadThemeFile(theme, dir.Write("皮肤/主题.conf", R"(<theme image_file="图片.bmp"/>)").c_str()));
    EXPECT_EQ(theme.cache->size(), (SIZE{3, 2}));
    // A theme that names neither keeps the previous bitmap name and key colour.
    theme.transcolor = RGB(1, 2, 3);
    ASSERT_TRUE(LoadThemeFile(theme, dir.Write("c.conf", "<theme image_file=\"" + abs + "\"/>").c_str()));
    // This load can succeed only with the bitmap name kept from the one before, since the file
    // names none.
    ASSERT_TRUE(LoadThemeFile(theme, dir.Write("d.conf", "<theme/>").c_str()));
    EXPECT_EQ(theme.image_file, abs);
    EXPECT_EQ(theme.cache->transcolor(), RGB(1, 2, 3));
}

// Areas are intersected with the 16 x 8 bitmap: -5,2,40,6 becomes 0,2,16,6. State 2 has its left
// edge at 8 and its right at 2, so nothing of it remains. The largest int must be clipped without
// overflowing.
TEST(ThemeLoader, RectanglesOutsideTheBitmapAreCutOrDropped) {
    ThemeDir dir("theme_rects");
    ThemeData theme;
    ASSERT_TRUE(LoadThemeFile(theme, dir.Write("t.conf", R"(<theme image_file="parts.bmp"><style name="s">
      <class id="1"><part id="1">
        <area state="0" rc="-5,2,40,6"/>
        <area state="1" rc="100,100,200,200"/>
        <area state="2" rc="8,4,2,6"/>
        <area state="3" rc="0,0,2147483647,2147483647"/>
      </part></class></style></theme>)").c_str()));
    const StyleTable& s = Style(theme, "s");
    const AreaRecord* cut = FindArea(s, MakeSkinKey(1, 1, 0));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->rc, (RECT{0, 2, 16, 6}));
    EXPECT_EQ(FindArea(s, MakeSkinKey(1, 1, 1)), nullptr);  // wholly outside
    EXPECT_EQ(FindArea(s, MakeSkinKey(1, 1, 2)), nullptr);  // inside out
    ASSERT_NE(FindArea(s, MakeSkinKey(1, 1, 3)), nullptr);
    EXPECT_EQ(FindArea(s, MakeSkinKey(1, 1, 3))->rc, (RECT{0, 0, 16, 8}));
}

TEST(ThemeLoader, FailuresAreReported) {
    ThemeDir dir("theme_fail");
    ThemeData theme;
    EXPECT_FALSE(LoadThemeFile(theme, (dir.dir() + "/missing.conf").c_str()));
    EXPECT_FALSE(LoadThemeFile(theme, nullptr));
    // A read error (a folder opens but cannot be read) fails the load.
    EXPECT_FALSE(LoadThemeFile(theme, dir.dir().c_str()));

    // Malformed XML: false, and what came before the error stays.
    ThemeData broken;
    // The second part is closed by the wrong tag. The class before it was complete, so its colour
    // is already in the table.
    EXPECT_FALSE(LoadThemeFile(broken, dir.Write("bad.conf", R"(<theme image_file="parts.bmp"><style name="s">
      <class id="1"><part id="1"><color state="0" prop="5" value="9"/></part></class>
      <class id="2"><part id="1"></class></style></theme>)").c_str()));
    EXPECT_EQ(FindColor(Style(broken, "s"), MakeSkinKey(1, 1, 0, 5)), COLORREF{9});
    // An unclosed document is malformed too.
    EXPECT_FALSE(LoadThemeFile(broken, dir.Write("open.conf", R"(<theme image_file="parts.bmp">)").c_str()));
    // A number that is not one fails the load.
    for (const char* xml : {R"(<theme image_file="parts.bmp"><class id="1"><part id="1"><area state="a" rc="0,0,1,1"/></part></class></theme>)",
                            R"(<theme image_file="parts.bmp"><class id="1x"/></theme>)",
                            R"(<theme image_file="parts.bmp"><class id="1"><part id="1"><area state="1" step_left="4 "/></part></class></theme>)",
                            R"(<theme image_file="parts.bmp"><color state="" prop="1"/></theme>)"}) {
        // A fresh object keeps one case from leaning on another. These attributes must be numbers
        // from end to end, so even the blank in "4 " fails, unlike control ids, where FF quietly
        // reads as 0.
        ThemeData t;
        EXPECT_FALSE(LoadThemeFile(t, dir.Write("num.conf", xml).c_str())) << xml;
    }
    // A missing or broken bitmap fails the load (the caller can fall back to
    // its default theme); the tables read so far stay, the cache has no bitmap.
    ThemeData nobmp;
    EXPECT_FALSE(LoadThemeFile(nobmp, dir.Write("nobmp.conf", R"(<theme image_file="gone.bmp"><color state="0" prop="1" value="3"/></theme>)").c_str()));
    EXPECT_EQ(FindColor(Style(nobmp, ""), MakeSkinKey(-1, -1, 0, 1)), COLORREF{3});
    ASSERT_TRUE(nobmp.cache);
    EXPECT_EQ(nobmp.cache->bitmap(), nullptr);
    // The file starts with the BMP signature but holds no valid header, so the decoder has to
    // reject it. The next case names a folder as the bitmap.
    orvo_test::WriteFileBytes(dir.dir() + "/junk.bmp", "BMjunk");
    EXPECT_FALSE(LoadThemeFile(nobmp, dir.Write("junk.conf", R"(<theme image_file="junk.bmp"/>)").c_str()));
    EXPECT_FALSE(LoadThemeFile(nobmp, dir.Write("dir.conf", R"(<theme image_file="img"/>)").c_str()));
}

TEST(ThemeLoader, FilesOfExactlyOneChunkAndMore) {
    ThemeDir dir("theme_chunks");
    for (size_t size : {4095u, 4096u, 4097u, 3 * 4096u}) {
        std::string head = R"(<theme image_file="parts.bmp"><color state="0" prop="1" value="5"/><!--)";
        const std::string tail = "--></theme>";
        // The padding sits in an XML comment and changes nothing in the theme. The closing tag
        // comes last, so losing even the final byte of a chunk would leave the document unclosed
        // and fail the load.
        std::string xml = head + std::string(size - head.size() - tail.size(), 'x') + tail;
        ASSERT_EQ(xml.size(), size);
        ThemeData theme;
        EXPECT_TRUE(LoadThemeFile(theme, dir.Write("c.conf", xml).c_str())) << size;
        EXPECT_EQ(FindColor(Style(theme, ""), MakeSkinKey(-1, -1, 0, 1)), COLORREF{5}) << size;
    }
}

// What is no theme file is refused without waiting or reading without end:
// a named pipe (no writer comes), a device, and a file beyond the largest
// theme; a theme of exactly that size still loads.
TEST(ThemeLoader, SpecialAndOversizedFilesAreRefusedAtOnce) {
    ThemeDir dir("theme_special");
    // Opening a pipe for reading normally blocks until a writer appears, so the loader must turn
    // it away without waiting.
    ASSERT_EQ(::mkfifo((dir.dir() + "/pipe.conf").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir.dir() + "/zero.conf");
    const std::string head = R"(<theme image_file="parts.bmp"><!--)", tail = "--></theme>";
    const std::string largest = head + std::string(kMaxThemeFileBytes - head.size() - tail.size(), 'x') + tail;
    dir.Write("largest.conf", largest);
    // White space after the root element is legal XML, so this file can be refused only for being
    // one byte too long.
    dir.Write("larger.conf", largest + " ");
    struct Case {
        const char* file;
        bool loads;
    };
    for (const Case& c : {Case{"pipe.conf", false}, Case{"zero.conf", false}, Case{"larger.conf", false},
                          Case{"largest.conf", true}}) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.dir() + "/" + c.file;
        // The load runs through the guarded child helper because a loader that hung or read
        // without end would otherwise take the whole test run with it. The outcome comes back as 1
        // or 0.
        EXPECT_EQ(orvo_test::GuardedChildResult([&] {
                      ThemeData theme;
                      return LoadThemeFile(theme, path.c_str()) ? 1 : 0;
                  }),
                  c.loads ? 1 : 0);
    }
}
