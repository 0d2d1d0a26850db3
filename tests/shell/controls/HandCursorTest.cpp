// The links' hand cursor is the program's own 32 x 32 monochrome drawing, pointing with the tip of
// its index finger.
#include <windows.h>

#include "res/resource.h"

#include <gtest/gtest.h>

TEST(HandCursorTest, MonochromeWithHotSpotAtTheFingerTip) {
    HCURSOR hCursor = LoadCursorW(GetModuleHandleW(NULL), MAKEINTRESOURCEW(IDC_HAND_CURSOR));
    ASSERT_NE(hCursor, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(hCursor, &info)) << GetLastError();
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 6u);
    EXPECT_EQ(info.yHotspot, 0u);
    EXPECT_EQ(info.hbmColor, nullptr); // monochrome: one mask holds AND and XOR halves
    BITMAP mask = {};
    ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof(mask), &mask));
    EXPECT_EQ(mask.bmWidth, 32);
    EXPECT_EQ(mask.bmHeight, 64);
    DeleteObject(info.hbmMask);
    if (info.hbmColor != NULL)
        DeleteObject(info.hbmColor);
}
