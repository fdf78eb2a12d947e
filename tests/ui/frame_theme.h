// A small theme for the frame tests, written with its 24-bit bitmap: window
// 31 (160 x 60, cut corners) with buttons 4 and 3, image 5 (accelerator "p"),
// hidden image 6, image 7 partly under image 5, slider 20, LED 21 and label 22; window 33 (300 x 40) with
// a tab strip 23. The "moved" variant puts image 5 elsewhere, leaves LED 21
// out of the layout and adds a button 30.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

namespace frame_test {

// Paints flat-coloured boxes into one bitmap and writes the same boxes as area elements into the
// theme's XML, so a test can tell from a single pixel which part and state was drawn.
// WriteFrameTheme fills the bitmap and builds the style text side by side, then saves the bitmap
// and two layouts that share it. Colours are 0xRRGGBB, and the arrays are indexed by state.
constexpr uint32_t kKey = 0xFF00FF;
constexpr uint32_t kBackground = 0x303030;
constexpr uint32_t kButton[4] = {0x2040C0, 0x2040C0, 0x4060E0, 0x102080};
constexpr uint32_t kImage[4] = {0x20A020, 0x20A020, 0x40C040, 0x106010};
// Entry 0 is a placeholder: thumb faces are painted for states 1 to 3 only.
constexpr uint32_t kThumb[4] = {0, 0xC02020, 0xE04040, 0x801010};
constexpr uint32_t kTrack = 0x808080;
constexpr uint32_t kFill = 0xE0E020;
constexpr uint32_t kTab[4] = {0, 0x6080A0, 0x80A0C0, 0x405070};
// The face of LED character c (48 to 58).
constexpr uint32_t DigitColour(int c) { return static_cast<uint32_t>(50 + (c - 48) * 15) << 16 | 0xC832; }

// Right and bottom are exclusive, so {0, 60, 20, 76} covers 20 x 16 pixels and neighbouring boxes
// can share an edge value.
struct Box {
    int l, t, r, b;
};

class ThemeBitmap {
public:
    // Starts out entirely in the key colour, which the theme names as its transcolor; the two
    // values must stay equal.
    ThemeBitmap() : px_(static_cast<size_t>(kW * kH), kKey) {}
    // There is no clipping: a box must lie within kW x kH, or the index runs into another row or
    // past the end.
    void Fill(Box box, uint32_t c) {
        for (int y = box.t; y < box.b; ++y)
            for (int x = box.l; x < box.r; ++x) px_[static_cast<size_t>(y * kW + x)] = c;
    }
    std::string Bmp() const { return orvo_test::MakeBmp(kW, kH, 24, px_); }
    static constexpr int kW = 320, kH = 120;

private:
    std::vector<uint32_t> px_;
};

inline std::string Rc(Box b) {
    return std::to_string(b.l) + "," + std::to_string(b.t) + "," + std::to_string(b.r) + "," + std::to_string(b.b);
}
inline std::string Area(int state, Box b) {
    return "<area state=\"" + std::to_string(state) + "\" rc=\"" + Rc(b) + "\"/>";
}

// Writes theme.bmp, theme.conf and moved.conf into dir; returns dir.
inline std::string WriteFrameTheme(const std::string& dir) {
    ThemeBitmap bmp;
    const Box background{0, 0, 160, 60};
    bmp.Fill(background, kBackground);
    // Cut 3-pixel corners off the window.
    for (Box corner : {Box{0, 0, 3, 3}, Box{157, 0, 160, 3}, Box{0, 57, 3, 60}, Box{157, 57, 160, 60}})
        bmp.Fill(corner, kKey);
    std::string areas;
    // Button faces (class 9), 20 x 16, states 0 to 3.
    for (int s = 0; s < 4; ++s) {
        // State 2, for example, gets 40,60,60,76. The row starts at y 60, just below the window
        // background.
        const Box b{s * 20, 60, s * 20 + 20, 76};
        bmp.Fill(b, kButton[s]);
        areas += Area(s, b);
    }
    std::string buttons = "<class id=\"9\"><part id=\"0\">" + areas;
    // State 0 gets an area but no colour entry.
    for (int s = 1; s < 4; ++s)
        buttons += "<color state=\"" + std::to_string(s) + "\" prop=\"3803\" value=\"#FFFFFF\"/>";
    buttons += "</part></class>";
    // Tab faces (class 10), 40 x 16.
    std::string tabs = "<class id=\"10\"><part id=\"0\">";
    for (int s = 0; s < 4; ++s) {
        const Box b{80 + s * 40, 60, 120 + s * 40, 76};
        // State 0 borrows the colour of state 1, so kTab[0] is never painted.
        bmp.Fill(b, kTab[s == 0 ? 1 : s]);
        tabs += Area(s, b);
    }
    tabs += "</part></class>";
    // In this class the part ids match the control ids in the layouts, with part 0 for the
    // background. Buttons and tabs take their faces from classes 9 and 10 instead.
    std::string w31 = "<class id=\"31\"><part id=\"0\">" + Area(0, background) + "</part><part id=\"5\">";
    for (int s = 0; s < 4; ++s) {
        const Box b{s * 16, 80, s * 16 + 16, 96};
        bmp.Fill(b, kImage[s]);
        w31 += Area(s, b);
    }
    // Reuses the box of image 5's state 0, so no further pixels are needed.
    w31 += "</part><part id=\"6\">" + Area(1, Box{0, 80, 16, 96}) + "</part>";
    // Image 7 lies under image 5 (made later) and shows the pressed thumb's colour.
    w31 += "<part id=\"7\">" + Area(1, Box{94, 80, 104, 90}) + Area(2, Box{94, 80, 104, 90}) + "</part>";
    w31 += "<part id=\"20\">";
    for (int s = 1; s < 4; ++s) {
        // State 1 starts at x 74 and state 3 at 94, which is the box image 7 borrows above. Its
        // pixels may be filled later because the bitmap is saved only at the end.
        const Box b{64 + s * 10, 80, 74 + s * 10, 90};
        bmp.Fill(b, kThumb[s]);
        w31 += Area(s, b);
    }
    bmp.Fill(Box{110, 80, 210, 84}, kTrack);
    bmp.Fill(Box{110, 84, 210, 88}, kFill);
    // The track is state 5 and the fill state 0, clear of the thumb's states 1 to 3.
    w31 += Area(5, Box{110, 80, 210, 84}) + Area(0, Box{110, 84, 210, 88}) + "</part><part id=\"21\">";
    for (int c = 48; c <= 58; ++c) {
        // The state is the character code itself. Code 48 lands at x 160 in 0x32C832 and code 58
        // at x 220 in 0xC8C832, right of the window background.
        const Box b{160 + (c - 48) * 6, 0, 166 + (c - 48) * 6, 10};
        bmp.Fill(b, DigitColour(c));
        w31 += Area(c, b);
    }
    // The label has a text colour but no area.
    w31 += "</part><part id=\"22\"><color state=\"0\" prop=\"3803\" value=\"#20E0E0\"/></part></class>";
    const Box bg33{0, 96, 300, 116};
    bmp.Fill(bg33, 0x202020);
    const std::string w33 = "<class id=\"33\"><part id=\"0\">" + Area(0, Box{0, 96, 300, 116}) + "</part></class>";
    // Must follow the last Fill, since Bmp encodes the pixels as they are at the call.
    orvo_test::WriteFileBytes(dir + "/theme.bmp", bmp.Bmp());

    // Captures the finished style strings by reference, so both files get the same styles and
    // window 33 and differ only in window 31's layout.
    auto write = [&](const std::string& name, const std::string& layout31) {
        const std::string xml = "<theme name=\"测试\" image_file=\"theme.bmp\" transcolor=\"#FF00FF\">"
                                "<style name=\"default\">" + buttons + tabs + w31 + w33 + "</style><layout>" +
                                layout31 +
                                "<window id=\"33\"><control id=\"0\" place=\"10,200,310,220\"/>"
                                "<control type=\"ShapeTab\" id=\"23\" place=\"0,0,300,20\"/></window>"
                                "</layout></theme>";
        orvo_test::WriteFileBytes(dir + "/" + name, xml);
    };
    // Control 0 holds the window's own rectangle, 160 x 60 at 40,30; the other places are relative
    // to it. Images 5 and 7 overlap from 14,14 to 20,20. The point 30,10, where the X11 test
    // starts its hidden-shape drag, lies in image 6.
    write("theme.conf",
          "<window id=\"31\"><control id=\"0\" place=\"40,30,200,90\"/>"
          "<control type=\"ShapeButton\" id=\"4\" name=\"x\" tip=\"关闭\" place=\"138,4,158,20\"/>"
          "<control type=\"ShapeButton\" id=\"3\" name=\"_\" tip=\"最小化\" place=\"116,4,136,20\"/>"
          "<control type=\"ShapeImage\" id=\"5\" acckey=\"p\" tip=\"播放\" place=\"4,4,20,20\"/>"
          "<control type=\"ShapeImage\" id=\"6\" style=\"0x40000000\" place=\"24,4,40,20\"/>"
          "<control type=\"ShapeImage\" id=\"7\" place=\"14,14,24,24\"/>"
          "<control type=\"ShapeSlider\" id=\"20\" place=\"4,44,104,54\"/>"
          "<control type=\"ShapeLed\" id=\"21\" place=\"4,26,70,36\"/>"
          "<control type=\"ShapeLabel\" id=\"22\" place=\"44,4,112,20\"/>"
          "</window>");
    // Image 7 is left out here as well, and button 30 starts at 4,26, where the LED stood.
    write("moved.conf",
          "<window id=\"31\"><control id=\"0\" place=\"40,30,200,90\"/>"
          "<control type=\"ShapeButton\" id=\"4\" name=\"x\" place=\"138,4,158,20\"/>"
          "<control type=\"ShapeButton\" id=\"3\" name=\"_\" place=\"116,4,136,20\"/>"
          "<control type=\"ShapeImage\" id=\"5\" acckey=\"p\" place=\"80,26,96,42\"/>"
          "<control type=\"ShapeImage\" id=\"6\" style=\"0x40000000\" place=\"24,4,40,20\"/>"
          "<control type=\"ShapeSlider\" id=\"20\" place=\"4,44,104,54\"/>"
          "<control type=\"ShapeLabel\" id=\"22\" place=\"44,4,112,20\"/>"
          "<control type=\"ShapeButton\" id=\"30\" place=\"4,26,24,42\"/>"
          "</window>");
    // Handing dir back lets a caller create the directory and fill it in one expression.
    return dir;
}

}  // namespace frame_test
