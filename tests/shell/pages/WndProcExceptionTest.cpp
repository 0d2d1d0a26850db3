// A fatal JPEG library error that leaves a page's handler: the framework shows its text with the
// stop icon, ends the wait cursor and the window goes on.
#include "engine/JpegException.h"
#include "framework/CmdTarget.h"
#include "framework/Wnd.h"
#include "tests/framework/ModalDriver.h"

#include <gtest/gtest.h>

namespace {

const UINT WM_TEST_JPEG_FAILURE = WM_APP + 10;

class CFailingWnd : public CWnd {
public:
    LRESULT OnJpegFailure(WPARAM, LPARAM) {
        BeginWaitCursor();
        throw new CJPEGException(42, "Bogus marker length");
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFailingWnd, CWnd)
ON_MESSAGE(WM_TEST_JPEG_FAILURE, OnJpegFailure)
END_MESSAGE_MAP()

} // namespace

TEST(WndProcExceptionTest, AJpegFailureIsShownWithTheStopIcon) {
    CFailingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, L"STATIC", L"", WS_POPUP, CRect(0, 0, 10, 10), NULL, 0));
    MessageBoxRecorder boxes;
    EXPECT_EQ(0, wnd.SendMessage(WM_TEST_JPEG_FAILURE));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_STREQ(L"Bogus marker length", boxes.Boxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONSTOP), boxes.Boxes()[0].type);
    EXPECT_EQ(0, AfxGetWaitCursorCount());
    EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    wnd.DestroyWindow();
}
