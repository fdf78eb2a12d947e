/*
 * Cuts a strip of pixels into an image list with a mask colour, draws its pictures onto a white
 * bitmap under a shifted origin, and compares the result as character art. A single test takes the
 * list from creation to destruction.
 */
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_list.h"
#include "tests/platform/gdi/gdi_test_util.h"

using namespace platform;
using orvo_test::MemDC;
using orvo_test::ToArt;

namespace {

const COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kWhite = RGB(255, 255, 255), kKey = RGB(255, 0, 255);
const std::vector<std::pair<char, COLORREF>> kLegend = {
    {'.', 0}, {'r', kRed}, {'g', kGreen}, {'w', kWhite}, {'m', kKey}};

}  // namespace

TEST(ImageList, CutsAStripAndDrawsMaskedPixelsAsTransparentOrBlack) {
    // Two 2x2 pictures and a partial third column, which is dropped.
    MemDC strip(5, 2, {kRed, kKey, kGreen, kGreen, kRed,  //
                       kKey, kRed, kKey, kGreen, kRed});
    HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32 | ILC_MASK, 2, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_AddMasked(list, strip.bitmap(), kKey), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);

    MemDC dc(5, 3);
    dc.Fill(kWhite);
    // Logical coordinates: the origin moves the picture.
    SetViewportOrgEx(dc.dc(), 1, 1, nullptr);
    // Picture 0 is r m over m r and lands at device (1,1); its key pixels leave the white.
    EXPECT_TRUE(ImageList_Draw(list, 0, dc.dc(), 0, 0, ILD_TRANSPARENT));
    // Picture 1 is g g over m g. Logical (2,-1) is device (3,0), and ILD_NORMAL turns its key
    // pixel at (3,1) black.
    EXPECT_TRUE(ImageList_Draw(list, 1, dc.dc(), 2, -1, ILD_NORMAL));
    // Indexes count from 0, so 2 is past the end.
    EXPECT_FALSE(ImageList_Draw(list, 2, dc.dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(ToArt(dc.Pixels(), dc.width(), kLegend), (std::vector<std::string>{"wwwgg",  //
                                                                                  "wrw.g",  //
                                                                                  "wwrww"}));
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_Create(0, 13, 0, 1, 0), nullptr);
}
