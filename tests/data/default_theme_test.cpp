// The default theme, loaded through the real loader, gives every window the
// controls, areas and colours its frame looks up, of the kind it needs: a
// missing key would otherwise fail silently (nothing drawn, no error).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/gdi/bitmap_file.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/region.h"
#include "skin/region_routines.h"
#include "skin/skin_scheme.h"
#include "skin/theme_loader.h"

using namespace platform;
using namespace Skin;

namespace {

// Loads the default theme once for the whole suite and compares what the loader produced with what
// the windows look up. SetUp ends a test early when the load failed, so the static helpers can
// turn window, control and state numbers into records and sizes without checking the theme itself.
// The tests only read the shared theme, so their order does not matter. Some go around the loader
// and search the raw text of the file, others read pixels from the theme's bitmap. The two tests
// at the end use no theme data: they load bitmap files straight from disk.
class DefaultTheme : public ::testing::Test {
protected:
    // The result is only stored here; SetUp asserts it before each test, so a failed load is
    // reported with the path by every test that depends on it.
    static void SetUpTestSuite() {
        theme_ = new ThemeData;
        loaded_ = LoadThemeFile(*theme_, ORVO_DEFAULT_THEME);
    }
    static void TearDownTestSuite() {
        delete theme_;
        theme_ = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test body. Style() relies on that: its
    // at("default") would throw if the style were absent.
    void SetUp() override {
        ASSERT_TRUE(loaded_) << ORVO_DEFAULT_THEME;
        ASSERT_TRUE(theme_->styles.count("default"));
    }
    static const StyleTable& Style() { return *theme_->styles.at("default"); }
    // The key combines an owner (a window or a class of controls), a part (a control id, or 0 for
    // the owner itself) and a state. The result is null when the theme has no such area, and one
    // test relies on that to prove an area absent.
    static const AreaRecord* Area(int owner, int part, int state) {
        return FindArea(Style(), MakeSkinKey(owner, part, state));
    }
    // A missing area counts as 0 by 0, so comparing it with a real control's place fails without a
    // null check in each test.
    static SIZE AreaSize(int owner, int part, int state) {
        const AreaRecord* a = Area(owner, part, state);
        return a ? SIZE{a->rc.right - a->rc.left, a->rc.bottom - a->rc.top} : SIZE{0, 0};
    }
    // Returns the first record with this id, or null for an unknown window or id. The pointer
    // leads into theme_->layouts, so it is good only while the theme lives and its layouts stay
    // unchanged.
    static const ControlRecord* Control(int window, int id) {
        auto it = theme_->layouts.find(window);
        if (it == theme_->layouts.end()) return nullptr;
        for (const ControlRecord& c : it->second)
            if (c.id == id) return &c;
        return nullptr;
    }
    static SIZE PlaceSize(const ControlRecord& c) {
        return {c.place.right - c.place.left, c.place.bottom - c.place.top};
    }

    // Static because googletest builds a new fixture object for each test, while the theme has to
    // outlast them all.
    static ThemeData* theme_;
    static bool loaded_;
};
ThemeData* DefaultTheme::theme_ = nullptr;
bool DefaultTheme::loaded_ = false;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which the callers notice because they expect to find something in it.
std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ShapeImageEx is left out on purpose: the table of kinds asks for it by its own name, so it does
// not pass as an ordinary clickable control.
bool IsClickable(const std::string& type) { return type == "ShapeImage" || type == "ShapeButton"; }

TEST_F(DefaultTheme, NameComesFirstInTheThemeTagAndTheKeyIsMagenta) {
    // The theme menu reads the name from the raw line, not through the loader.
    EXPECT_NE(ReadText(ORVO_DEFAULT_THEME).find("<theme name=\""), std::string::npos);
    // A COLORREF holds blue, green and red from high to low, so this is red 255, green 0, blue
    // 255. Magenta reads the same in either byte order.
    EXPECT_EQ(theme_->transcolor, COLORREF(0x00FF00FF));
    EXPECT_EQ(theme_->cache->size().cx > 0, true);
}

TEST_F(DefaultTheme, EveryRectangleInTheFileLiesInsideTheBitmap) {
    // The loader cuts rectangles to the bitmap, so read them from the text.
    const std::string text = ReadText(ORVO_DEFAULT_THEME);
    // The leading space keeps the pattern from matching an attribute whose name merely ends in rc.
    // Only unsigned numbers separated by bare commas match.
    const std::regex rc(R"re( rc="(\d+),(\d+),(\d+),(\d+)")re");
    const SIZE bmp = theme_->cache->size();
    int count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), rc); it != std::sregex_iterator(); ++it, ++count) {
        // Right and bottom are exclusive, so they may equal the bitmap's size: in a bitmap 100
        // wide, 90 to 100 is allowed and 90 to 101 is not. Empty rectangles fail too, since l < r
        // and t < b are strict.
        const int l = std::stoi((*it)[1]), t = std::stoi((*it)[2]), r = std::stoi((*it)[3]), b = std::stoi((*it)[4]);
        EXPECT_TRUE(0 <= l && l < r && r <= bmp.cx && 0 <= t && t < b && b <= bmp.cy) << it->str();
        // This rectangle switches a slider's thumb to per-pixel alpha.
        EXPECT_FALSE(l == 174 && t == 744 && r == 430 && b == 749);
    }
    // Without a minimum the test would pass on an unreadable file or a changed attribute format,
    // because the loop would then check nothing.
    EXPECT_GT(count, 100);
}

TEST_F(DefaultTheme, EveryWindowStartsWithItsPlacementAndUsesNoCharacterAcceleratorsOrPrefixes) {
    for (int window = 30; window <= 35; ++window) {
        SCOPED_TRACE(window);
        ASSERT_TRUE(theme_->layouts.count(window));
        const auto& controls = theme_->layouts.at(window);
        ASSERT_FALSE(controls.empty());
        // The record with id 0 and no type holds the placement of the window itself; other tests
        // fetch it with Control(window, 0).
        EXPECT_EQ(controls.front().id, 0);
        EXPECT_TRUE(controls.front().type.empty());
        std::set<int> ids;
        for (const ControlRecord& c : controls) {
            // A character would fire while the user types in an edit box.
            EXPECT_TRUE(c.acckey == 0 || (c.acckey > 0 && (c.acckey & kAccVirtualKey))) << c.id;
            // Win32 text drawing takes an ampersand as the mark of a mnemonic and does not show it
            // unless prefixes are turned off.
            EXPECT_EQ(c.name.find('&'), std::string::npos) << c.id;
            EXPECT_NE(c.id, 60) << "a drag area would block dragging";
            // insert() reports false for an id already seen. Control() stops at the first match,
            // so a second record with the same id could never be reached through it.
            EXPECT_TRUE(ids.insert(c.id).second) << "id " << c.id << " twice";
        }
        // Fixed windows take their size from the background.
        const SIZE bg = AreaSize(window, 0, 0);
        EXPECT_GT(bg.cx, 0);
        EXPECT_GT(bg.cy, 0);
    }
    // The mini lyrics window is at most 22 pixels high.
    const ControlRecord* mini_lyrics = Control(35, 0);
    EXPECT_LE(mini_lyrics->place.bottom - mini_lyrics->place.top, 22);
}

TEST_F(DefaultTheme, TheWindowTogglesTakeTheFunctionKeysTheMenuShows) {
    // The low byte is the Win32 virtual-key code, 0x71 being F2. The flag sets it apart from a
    // character code: 0x71 without it would be the letter q.
    constexpr int kF2 = kAccVirtualKey | 0x71, kF3 = kAccVirtualKey | 0x72, kF4 = kAccVirtualKey | 0x73;
    const struct {
        int window, id, key;
    } cases[] = {{30, 51, kF2}, {30, 52, kF3}, {30, 53, kF4}, {34, 51, kF2}};
    for (const auto& c : cases) {
        const ControlRecord* control = Control(c.window, c.id);
        ASSERT_NE(control, nullptr) << c.window << " " << c.id;
        EXPECT_EQ(control->acckey, c.key) << c.window << " " << c.id;
    }
}

// Controls of one window that need the same type. The kind is compared with the record's type
// exactly, except for "click", which goes through IsClickable; an empty kind demands a record with
// an empty type.
struct KindCase {
    int window;
    std::vector<int> ids;
    const char* kind;  // "click" for an image or a captioned button
};

// The table repeats the ids that the window code uses, so a control added or renumbered there
// needs its entry here. An absent control is a fatal failure and ends the test, leaving later
// entries unchecked until it is put right.
TEST_F(DefaultTheme, EveryControlTheFramesAddressHasTheKindTheyNeed) {
    const KindCase cases[] = {
        {30, {3, 4, 5, 6, 10, 11, 12, 13, 14, 51, 52, 53, 54}, "click"},
        {30, {15}, "ShapeImageEx"},
        {30, {20, 25}, "ShapeSlider"},
        {30, {21}, "ShapeLed"},
        {30, {22, 23, 24}, "ShapeLabel"},
        {30, {26}, ""},
        {34, {3, 4, 6, 10, 11, 12, 13, 14, 51}, "click"},
        {34, {15}, "ShapeImageEx"},
        {34, {24}, "ShapeLabel"},
        {34, {25}, "ShapeSlider"},
        {31, {10, 11, 13, 15, 16, 17}, "ShapeButton"},
        {31, {4}, "click"},
        {32, {51}, ""},
        {32, {4}, "click"},
        {33, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 53, 55}, "ShapeSlider"},
        {33, {4, 50, 51, 52}, "click"},
        {35, {51}, ""},
    };
    for (const KindCase& k : cases) {
        for (int id : k.ids) {
            SCOPED_TRACE(testing::Message() << "window " << k.window << " control " << id);
            const ControlRecord* c = Control(k.window, id);
            ASSERT_NE(c, nullptr);
            // The conversion to std::string makes this a comparison of text; two char pointers
            // would be compared by address.
            if (std::string(k.kind) == "click")
                EXPECT_TRUE(IsClickable(c->type)) << c->type;
            else
                EXPECT_EQ(c->type, k.kind);
        }
    }
    // The play-list window's child windows are real windows of a class.
    for (int id : {14, 51, 52}) {
        const ControlRecord* c = Control(31, id);
        ASSERT_NE(c, nullptr);
        // With position 0, rfind can match only at the very start, so npos means that the type
        // does not begin with "Shape".
        EXPECT_EQ(c->type.rfind("Shape", 0), std::string::npos) << c->type;
        // This bit is WS_CHILD.
        EXPECT_NE(c->style & 0x40000000u, 0u) << "a child window";
    }
}

// Each state's face must have exactly the width and height of the control's place. A face that is
// missing altogether measures 0 by 0 and fails the same comparison.
TEST_F(DefaultTheme, ImagesHaveTheirFacesAtTheirOwnSize) {
    for (int window : {30, 31, 32, 33, 34}) {
        for (const ControlRecord& c : theme_->layouts.at(window)) {
            if (c.type != "ShapeImage" && c.type != "ShapeImageEx") continue;
            SCOPED_TRACE(testing::Message() << "window " << window << " control " << c.id);
            std::vector<int> states = {1, 2, 3};
            // The Ex type has a second set of three faces, numbered 5 to 7; state 4 is not
            // required.
            if (c.type == "ShapeImageEx") states.insert(states.end(), {5, 6, 7});
            for (int state : states) {
                const SIZE s = AreaSize(window, c.id, state);
                EXPECT_EQ(s.cx, PlaceSize(c).cx) << "state " << state;
                EXPECT_EQ(s.cy, PlaceSize(c).cy) << "state " << state;
            }
        }
    }
}

// In a slider's areas, states 1 to 3 are the thumb's faces and state 5 is the track. Only
// horizontal sliders are held to a track.
TEST_F(DefaultTheme, SlidersHaveThumbsAndHorizontalOnesATrackOfTheirWidth) {
    for (int window : {30, 33, 34}) {
        for (const ControlRecord& c : theme_->layouts.at(window)) {
            if (c.type != "ShapeSlider") continue;
            SCOPED_TRACE(testing::Message() << "window " << window << " control " << c.id);
            const SIZE place = PlaceSize(c);
            const SIZE thumb = AreaSize(window, c.id, 1);
            // All thumb faces must match state 1, so the checks on its size below hold for the
            // other two as well.
            for (int state : {2, 3}) {
                EXPECT_EQ(AreaSize(window, c.id, state).cx, thumb.cx);
                EXPECT_EQ(AreaSize(window, c.id, state).cy, thumb.cy);
            }
            // The shape of the place decides the direction, and a square one counts as vertical. A
            // place of 100 by 10 needs a thumb 10 high and a track 100 wide and at most 10 high.
            if (place.cx > place.cy) {
                // Drawn at y 0, so the slider is as high as its thumb.
                EXPECT_EQ(thumb.cy, place.cy);
                EXPECT_EQ(AreaSize(window, c.id, 5).cx, place.cx);
                EXPECT_LE(AreaSize(window, c.id, 5).cy, place.cy);
            } else {
                EXPECT_EQ(thumb.cx, place.cx);
                // A thumb as tall as the place would have no room to travel.
                EXPECT_LT(thumb.cy, place.cy);
            }
        }
    }
}

// The LED's areas use the character code as their state, so '0' is looked up as state 48.
TEST_F(DefaultTheme, TheTimeLedHasEveryCharacterAtOnePitch) {
    const ControlRecord* led = Control(30, 21);
    ASSERT_NE(led, nullptr);
    const SIZE zero = AreaSize(30, 21, '0');
    ASSERT_GT(zero.cx, 0);
    // In ASCII the colon directly follows '9', so this range covers the ten digits and the colon
    // and nothing else.
    for (int ch = '0'; ch <= ':'; ++ch) {
        EXPECT_EQ(AreaSize(30, 21, ch).cx, zero.cx) << char(ch);
        EXPECT_EQ(AreaSize(30, 21, ch).cy, PlaceSize(*led).cy) << char(ch);
    }
    // With characters 9 pixels wide, the five of them need a place at least 45 wide.
    EXPECT_GE(PlaceSize(*led).cx, 5 * zero.cx) << "room for 00:00";
}

TEST_F(DefaultTheme, TheVisualisationBackgroundFillsItsPlace) {
    const ControlRecord* place = Control(30, 26);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(AreaSize(30, 26, 0).cx, PlaceSize(*place).cx);
    EXPECT_EQ(AreaSize(30, 26, 0).cy, PlaceSize(*place).cy);
    EXPECT_GE(PlaceSize(*place).cx, 4);
    EXPECT_LE(PlaceSize(*place).cx, 1027);
}

// The button class stands where a window number usually does, with part 0, so one set of faces
// serves the buttons in common.
TEST_F(DefaultTheme, ButtonFacesAreSharedAndLeaveButtonsRectangular) {
    for (int state : {1, 2, 3}) {
        EXPECT_NE(Area(kButtonClass, 0, state), nullptr) << state;
        // The state is part of the colour's key as well, so each face needs a colour entry of its
        // own.
        EXPECT_TRUE(FindColor(Style(), MakeSkinKey(kButtonClass, 0, state, 3803)).has_value()) << state;
    }
    // A state-0 area would clip every button to its size.
    EXPECT_EQ(Area(kButtonClass, 0, 0), nullptr);
}

// Only the presence of each colour is checked, not its value. Entries with part 0 belong to a
// whole class; the others name a label by window and control id, such as 30 and 22.
TEST_F(DefaultTheme, ListEditLyricsAndLabelColoursAreAllThere) {
    struct Need {
        int owner, part;
        std::vector<int> props;
    };
    const Need needs[] = {
        {21, 0, {3802, 3803, 3823}},
        {22, 0, {3802, 3803, 3804, 3805, 3806, 3807, 3808, 3809, 3810}},
        {23, 0, {3802, 3803, 3804, 3805}},
        {30, 22, {3803}}, {30, 23, {3803}}, {30, 24, {3803}}, {34, 24, {3803}},
    };
    for (const Need& n : needs)
        for (int prop : n.props)
            EXPECT_TRUE(FindColor(Style(), MakeSkinKey(n.owner, n.part, 0, prop)).has_value())
                << n.owner << "," << n.part << " prop " << prop;
}

TEST_F(DefaultTheme, ThePlayListWindowHasItsCaptionsAndRoomForTheSplitterAndTheEditBorder) {
    const std::pair<int, const char*> captions[] = {{10, "添加"}, {11, "删除"}, {13, "模式"},
                                                    {16, "列表"}, {15, "搜索"}, {17, "播放"}};
    // Names are compared byte for byte, so this source must be compiled in the same encoding the
    // loader stores names in.
    for (const auto& [id, caption] : captions) {
        const ControlRecord* c = Control(31, id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->name, caption) << id;
    }
    const ControlRecord* tree = Control(31, 51);
    const ControlRecord* list = Control(31, 52);
    const ControlRecord* edit = Control(31, 14);
    ASSERT_TRUE(tree && list && edit);
    EXPECT_EQ(tree->type, "SysTreeView32");
    EXPECT_EQ(list->type, "SysListView32");
    EXPECT_EQ(edit->type, "Edit");
    // The splitter fills the gap between the tree and the list, which share top and bottom.
    EXPECT_EQ(list->place.left - tree->place.right, 5);
    EXPECT_EQ(list->place.top, tree->place.top);
    EXPECT_EQ(list->place.bottom, tree->place.bottom);
    // The frame draws a rectangle one pixel outside the edit: nothing else may lie there.
    const RECT around{edit->place.left - 1, edit->place.top - 1, edit->place.right + 1, edit->place.bottom + 1};
    for (const ControlRecord& c : theme_->layouts.at(31)) {
        // The window's own placement and the edit itself would both overlap the border by nature.
        if (c.id == 0 || c.id == 14) continue;
        // Two rectangles are apart if one ends before the other begins on either axis. With the
        // edit starting at x 100, the border is at 99: a control whose right is 99 passes, one
        // whose right is 100 fails.
        const bool apart = c.place.right <= around.left || c.place.left >= around.right ||
                           c.place.bottom <= around.top || c.place.top >= around.bottom;
        EXPECT_TRUE(apart) << "control " << c.id;
    }
}

TEST_F(DefaultTheme, ResizableWindowsHaveMarginsAndThePlayListASplitterFace) {
    // This is the width of the gap that the play-list test demands between controls 51 and 52, so
    // the two numbers must change together.
    EXPECT_EQ(AreaSize(31, 53, 0).cx, 5);
    for (int window : {31, 32, 35}) {
        const AreaRecord* bg = Area(window, 0, 0);
        ASSERT_NE(bg, nullptr) << window;
        EXPECT_GT(bg->step_left, 0) << window;
    }
}

TEST_F(DefaultTheme, TheMainWindowsAreShapedByKeyColouredCorners) {
    for (int window : {30, 34}) {
        SCOPED_TRACE(window);
        const AreaRecord* bg = Area(window, 0, 0);
        ASSERT_NE(bg, nullptr);
        // The region covers the pixels that are not the key colour. Its coordinates start at 0,0
        // for the top left of the background, not of the whole bitmap, as the point checks below
        // assume. The test owns the handle.
        HRGN region = BitmapToRegion(theme_->cache->bitmap(), theme_->transcolor, 0, &bg->rc);
        ASSERT_NE(region, nullptr);
        const int w = bg->rc.right - bg->rc.left, h = bg->rc.bottom - bg->rc.top;
        RECT box;
        // The bounding box is the smallest rectangle around the region. Equal sizes show that the
        // shape still touches all four sides although its corners are cut.
        GetRgnBox(region, &box);
        EXPECT_EQ(box.right - box.left, w);
        EXPECT_EQ(box.bottom - box.top, h);
        for (POINT corner : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}})
            EXPECT_FALSE(PtInRegion(region, corner.x, corner.y)) << corner.x << "," << corner.y;
        EXPECT_TRUE(PtInRegion(region, w / 2, h / 2));
        EXPECT_TRUE(PtInRegion(region, w / 2, 0));
        DeleteObject(region);
    }
}

// Smoothing that blends an outline into the key colour leaves pinkish pixels
// that survive the cut: next to a keyed pixel, red and blue both stand well
// above green only in such a blend (no colour of the theme is like that).
bool KeyTinted(COLORREF c) {
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    // A grey of 128 blended half and half with magenta gives about 191, 64, 191, so the result is
    // 127 and it counts. Greys give 0, and so does pure red, because the smaller of red and blue
    // is used.
    return std::min(r, b) - g > 40;
}

TEST_F(DefaultTheme, NothingPinkIsLeftBesideTheKeyColour) {
    HDC dc = theme_->cache->dc();
    const SIZE size = theme_->cache->size();
    const COLORREF key = theme_->transcolor;
    // Positions outside the bitmap count as not keyed, so pixels on its edge need no special case.
    auto keyed = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size.cx && y < size.cy && GetPixel(dc, x, y) == key;
    };
    int tinted = 0;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            // The colour test comes first because it rules out nearly every pixel before the four
            // neighbours have to be read.
            if (c == key || !KeyTinted(c)) continue;
            if (keyed(x - 1, y) || keyed(x + 1, y) || keyed(x, y - 1) || keyed(x, y + 1)) {
                // The post-increment counts every hit but prints only the first five positions;
                // the final check shows the total.
                if (tinted++ < 5) ADD_FAILURE() << "pink beside the key at " << x << "," << y;
            }
        }
    EXPECT_EQ(tinted, 0);
}

TEST_F(DefaultTheme, WindowsShownTogetherStartWithoutCoveringEachOther) {
    // The full mode's four windows; the mini controller with its lyrics strip.
    const std::vector<std::vector<int>> groups = {{30, 31, 32, 33}, {34, 35}};
    // Starting j after i compares each pair once: four windows make six pairs.
    for (const auto& group : groups)
        for (size_t i = 0; i < group.size(); ++i)
            for (size_t j = i + 1; j < group.size(); ++j) {
                const RECT a = Control(group[i], 0)->place, b = Control(group[j], 0)->place;
                // Windows that share an edge count as apart, since right and bottom are exclusive.
                const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
                EXPECT_TRUE(apart) << group[i] << " and " << group[j];
            }
}

TEST_F(DefaultTheme, PressedFacesDifferPlainlyFromResting) {
    // Pixels that differ clearly between state 1 and state 3, of all.
    HDC dc = theme_->cache->dc();
    // Yields the share of differing pixels from 0 to 1, or -1 when either face is missing, which
    // then fails the check against 0.5.
    auto changed = [&](int owner, int part) {
        const AreaRecord* rest = Area(owner, part, 1);
        const AreaRecord* down = Area(owner, part, 3);
        if (!rest || !down) return -1.0;
        // The resting face sets the size for both. For the window toggles, the test of image faces
        // separately holds every state to one size.
        const int w = rest->rc.right - rest->rc.left, h = rest->rc.bottom - rest->rc.top;
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF a = GetPixel(dc, rest->rc.left + x, rest->rc.top + y);
                const COLORREF b = GetPixel(dc, down->rc.left + x, down->rc.top + y);
                const int d = std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                              std::abs(GetBValue(a) - GetBValue(b));
                // The sum of the three channel differences runs from 0 to 765. Grey 100 against
                // 116 gives 48 and is not counted; against 117 it gives 51 and is.
                if (d > 48) ++differ;
            }
        return double(differ) / (w * h);
    };
    // The shared button face (the equalizer's on/off) and the window toggles.
    const std::pair<int, int> faces[] = {{kButtonClass, 0}, {30, 51}, {30, 52}, {30, 53}, {34, 51}};
    for (const auto& [owner, part] : faces) EXPECT_GT(changed(owner, part), 0.5) << owner << "," << part;
}

}  // namespace

namespace {

TEST(BarPicture, IsAGradient256PixelsTallWithoutTheKeyColour) {
    const std::string path = ORVO_BAR_PICTURE;
    // Each byte of the path becomes one wide character, which requires an ASCII path. Sizes of 0
    // load the picture at its own dimensions.
    HBITMAP bars = static_cast<HBITMAP>(
        LoadImageW(nullptr, std::wstring(path.begin(), path.end()).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bars, nullptr) << path;
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(bars, sizeof info, &info));
    EXPECT_EQ(info.bmHeight, 256);
    EXPECT_GE(info.bmWidth, 3) << "a bar is 3 pixels wide";
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bars);
    int changes = 0;
    COLORREF previous = GetPixel(dc, 0, 0);
    for (int y = 0; y < info.bmHeight; ++y) {
        for (int x = 0; x < info.bmWidth; ++x) EXPECT_NE(GetPixel(dc, x, y), RGB(255, 0, 255)) << x << "," << y;
        // Only the first column is followed. Row 0 is compared with itself, so 256 rows can give
        // at most 255 changes.
        if (GetPixel(dc, 0, y) != previous) ++changes;
        previous = GetPixel(dc, 0, y);
    }
    // Bands of four equal rows would give 64 colours and 63 changes, which is too coarse to pass.
    EXPECT_GT(changes, 64) << "a gradient changes colour along its height";
    // The device context goes first, because GDI does not delete a bitmap that is still selected
    // into one.
    DeleteDC(dc);
    DeleteObject(bars);
}

}  // namespace

TEST(DefaultResources, TheSongListIconsAreThreeKeyedPicturesOfThirteenPixels) {
    HBITMAP bmp = LoadImageW(nullptr, (std::wstring(L"" ORVO_RESOURCE_DIR_W) + L"/227.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                             LR_LOADFROMFILE);
    ASSERT_NE(bmp, nullptr);
    BITMAP bm;
    ASSERT_TRUE(GetObjectW(bmp, sizeof bm, &bm));
    // Three icons of 13 pixels side by side; the loop below finds icon 2 at x 26.
    EXPECT_EQ(bm.bmWidth, 39);
    EXPECT_EQ(bm.bmHeight, 13);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int icon = 0; icon < 3; ++icon) {
        int keyed = 0, drawn = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) (GetPixel(dc, icon * 13 + x, y) == RGB(255, 0, 255) ? keyed : drawn)++;
        // Mostly background, and a picture that is more than a speck.
        EXPECT_GT(keyed, 13 * 13 / 2) << icon;
        EXPECT_GT(drawn, 13) << icon;
    }
    // Putting the old bitmap back releases ours from the device context, so that it can be
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
}
