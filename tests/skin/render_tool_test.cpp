// The render tool turns a theme written here into a PNG showing the same
// behaviour the routine tests assert: corners keyed in the nine-grid, key
// pixels kept when simply stretched, the notch cut from the region.
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/bmp_writer.h"
#include "tests/support/test_support.h"

namespace {

std::string RunCommand(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    *status = pclose(p);
    return out;
}

}  // namespace

TEST(RenderTool, DrawsATestThemeIntoAPng) {
    const std::string dir = orvo_test::TempDir("render_tool");
    // 24 x 12: a button face (magenta corner pixels, border, centre) and a
    // window background with a 3 x 3 magenta notch at its top-right corner.
    std::vector<uint32_t> px(24 * 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x) {
            uint32_t c;
            if (x < 12) {
                const bool corner = (x == 0 || x == 11) && (y == 0 || y == 11);
                const bool border = x < 3 || x > 8 || y < 3 || y > 8;
                c = corner ? 0xFF00FF : border ? 0x2040A0 : 0xE0E0E0;
            } else {
                c = (x >= 21 && y < 3) ? 0xFF00FF : 0x30A050;
            }
            px[y * 24 + x] = c;
        }
    orvo_test::WriteFileBytes(dir + "/parts.bmp", orvo_test::MakeBmp(24, 12, 24, px));
    orvo_test::WriteFileBytes(dir + "/test.conf", R"(<?xml version="1.0" encoding="UTF-8"?>
<theme name="测试" image_file="parts.bmp" transcolor="#FF00FF">
 <style name="default">
  <class id="9"><part id="0">
   <area state="1" rc="0,0,12,12" step_left="3" step_top="3"/>
   <color state="1" prop="3803" value="#402010"/>
  </part></class>
  <class id="30"><part id="0"><area state="0" rc="12,0,24,12"/></part></class>
 </style>
</theme>
)");
    const std::string png = dir + "/out.png";
    int status = -1;
    const std::string out = RunCommand(std::string(ORVO_SKIN_RENDER) + " " + dir + "/test.conf " + png +
                                    " --region --part 9:0:1 48 24 --part 30:0:0 36 12",
                                &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("area rc=(0,0,12,12) steps left 3 right 3 top 3 bottom 3"), std::string::npos) << out;
    EXPECT_NE(out.find("colour prop 3803 = 0x00402010"), std::string::npos) << out;
    EXPECT_NE(out.find("region 12x12 stretched to 36x12"), std::string::npos) << out;

    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    // Layout: columns 96 wide from x 8, gap 8; tiles under 16-pixel labels,
    // 48 pixels apart (the tallest tile, 24, plus label and gap), the first
    // at y 32; the checker's first square is white.
    auto at = [&](int x, int y) { return img.pixel(x, y) & 0xFFFFFF; };
    const int col1 = 8, col2 = 8 + 96 + 8, stretched = 32, grid = 80, keyed = 128, region = 176;
    EXPECT_EQ(at(col1, stretched), 0xFF00FFu);  // simply stretched: the key colour shows
    EXPECT_EQ(at(col1, grid), 0xFFFFFFu);       // nine-grid corner: keyed, the checker shows
    EXPECT_EQ(at(col1 + 1, grid + 1), 0x2040A0u);
    EXPECT_EQ(at(col1 + 20, grid + 12), 0xE0E0E0u);  // the centre, stretched
    EXPECT_EQ(at(col2 + 35, keyed), 0xFFFFFFu);      // notch of the keyed background: checker
    EXPECT_EQ(at(col2, keyed), 0x30A050u);
    EXPECT_EQ(at(col2 + 34, region + 1), 0xFFFFFFu);  // the notch stays 3 x 3 at the new corner
    EXPECT_EQ(at(col2 + 32, region + 1), 0x285AA0u);
    EXPECT_EQ(at(col2 + 34, region + 3), 0x285AA0u);
}

// Every seed theme of the theme fuzzer renders with its regions, over a
// bitmap that is all key colour (regions without a single rectangle) and
// over one with a few opaque pixels; under the sanitizers nothing may trip.
TEST(RenderTool, EverySeedThemeRendersWithItsRegions) {
    namespace fs = std::filesystem;
    const fs::path seeds = fs::path(ORVO_SOURCE_DIR) / "tests/skin/fuzz-seeds/theme";
    const std::regex area(R"re(<class id="(\d+)"><part id="(\d+)"><area state="(\d+)")re");
    int themes = 0;
    for (const auto& entry : fs::directory_iterator(seeds)) {
        if (entry.path().extension() != ".conf") continue;
        const std::string text = orvo_test::ReadFileBytes(entry.path().string());
        std::string parts;
        for (std::sregex_iterator it(text.begin(), text.end(), area), end; it != end; ++it)
            parts += " --part " + (*it)[1].str() + ":" + (*it)[2].str() + ":" + (*it)[3].str() + " 24 16";
        ASSERT_FALSE(parts.empty()) << entry.path();
        ++themes;
        for (const bool all_key : {true, false}) {
            SCOPED_TRACE(entry.path().filename().string() + (all_key ? " over key colour" : " over a mixed bitmap"));
            const std::string dir = orvo_test::TempDir("render_tool_seed");
            std::vector<uint32_t> px(8 * 8, 0xFF00FF);
            if (!all_key) px[0] = px[9] = px[63] = 0x2040A0;
            orvo_test::WriteFileBytes(dir + "/parts.bmp", orvo_test::MakeBmp(8, 8, 24, px));
            fs::copy_file(entry.path(), dir + "/seed.conf");
            int status = -1;
            const std::string out = RunCommand(std::string(ORVO_SKIN_RENDER) + " " + dir + "/seed.conf " + dir +
                                                   "/out.png --region" + parts + " 2>&1",
                                               &status);
            EXPECT_EQ(status, 0) << out;
        }
    }
    EXPECT_GT(themes, 0);
}
