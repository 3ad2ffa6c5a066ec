// Invalidation and paint of the own window.
#include <vector>

#include "platform/drawing.h"
#include "tests/testplatform/own_window.h"

namespace {

// Compares all four fields exactly.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class PaintTest : public OwnWindowTest {
protected:
    // Paints like the launcher: BeginPaint, note what it got, EndPaint.
    void PaintByBeginPaint(LRESULT lEraseResult = 0)
    {
        // The script records WM_TEST_A and WM_PAINT in m_order and answers WM_ERASEBKGND with the
        // given value. Other messages go to DefWindowProcW.
        OnMessage([this, lEraseResult](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (uMsg == WM_ERASEBKGND) return lEraseResult;
            if (uMsg == WM_TEST_A) {
                m_order.push_back(uMsg);
                return 0;
            }
            if (uMsg != WM_PAINT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
            m_order.push_back(uMsg);
            PAINTSTRUCT paint{};
            EXPECT_NE(BeginPaint(hWnd, &paint), nullptr);
            // The PAINTSTRUCT is kept after BeginPaint has filled it, so tests can check rcPaint
            // and fErase.
            m_paints.push_back(paint);
            EndPaint(hWnd, &paint);
            return 0;
        });
    }

    std::vector<PAINTSTRUCT> m_paints;
    std::vector<UINT> m_order;
};

// Posted messages are all handled before the paint. The two rectangles merge into their bounding
// box: left min(10,100)=10, top min(20,5)=5, right max(30,120)=120, bottom max(40,25)=40.
TEST_F(PaintTest, PaintComesOnlyWhenTheQueueIsEmptyAndCoalesces)
{
    PaintByBeginPaint();
    Create();
    // The first pump handles the paint that comes from creating the window; clearing the records
    // afterwards leaves only the paint under test.
    PumpMessages();
    m_paints.clear();
    m_order.clear();

    const RECT rcFirst{10, 20, 30, 40};
    const RECT rcSecond{100, 5, 120, 25};
    PostMessageW(m_hWnd, WM_TEST_A, 0, 0);
    InvalidateRect(m_hWnd, &rcFirst, FALSE);
    PostMessageW(m_hWnd, WM_TEST_A, 0, 0);
    InvalidateRect(m_hWnd, &rcSecond, FALSE);
    PumpMessages();

    EXPECT_EQ(m_order, (std::vector<UINT>{WM_TEST_A, WM_TEST_A, WM_PAINT}));
    ASSERT_EQ(m_paints.size(), 1u);
    EXPECT_TRUE(SameRect(m_paints[0].rcPaint, RECT{10, 5, 120, 40}));
    EXPECT_FALSE(m_paints[0].fErase);
    // After EndPaint nothing is left invalid.
    EXPECT_FALSE(Own().NeedsPaint());
}

TEST_F(PaintTest, EraseFlagIsRememberedAcrossInvalidations)
{
    PaintByBeginPaint();
    Create();
    PumpMessages();
    Own().ClearEvents();
    const RECT rcErase{0, 0, 10, 10};
    const RECT rcKeep{50, 50, 60, 60};
    // Once one invalidation has asked for erase, a later FALSE does not drop it.
    InvalidateRect(m_hWnd, &rcErase, TRUE);
    InvalidateRect(m_hWnd, &rcKeep, FALSE);
    PumpMessages();
    ASSERT_EQ(Own().Paints().size(), 2u);
    EXPECT_TRUE(Own().Paints().back().bErase);
    EXPECT_EQ(Own().Count(WM_ERASEBKGND), 1);
    // WM_ERASEBKGND returned 0, so fErase stays set for the painter.
    EXPECT_TRUE(m_paints.back().fErase) << "WM_ERASEBKGND returned 0: the painter must erase";
}

TEST_F(PaintTest, EraseHandledByTheWindowClearsThePaintFlag)
{
    // Returning 1 from WM_ERASEBKGND marks the background as erased, so fErase is clear.
    PaintByBeginPaint(1);
    Create();
    PumpMessages();
    ASSERT_EQ(m_paints.size(), 1u);
    EXPECT_FALSE(m_paints[0].fErase);
}

// A hidden window gets no paint while invalid. Once shown, the whole client area of the default
// 800x480 size is painted.
TEST_F(PaintTest, HiddenWindowIsPaintedWhenShown)
{
    PaintByBeginPaint();
    Create(0);
    InvalidateRect(m_hWnd, nullptr, FALSE);
    PumpMessages();
    EXPECT_TRUE(m_paints.empty());
    // ShowWindow returns the visibility from before the call.
    EXPECT_FALSE(ShowWindow(m_hWnd, SW_SHOW)) << "it was hidden before";
    EXPECT_TRUE(IsWindowVisible(m_hWnd));
    PumpMessages();
    ASSERT_EQ(m_paints.size(), 1u);
    EXPECT_TRUE(SameRect(m_paints[0].rcPaint, RECT{0, 0, 800, 480}));
}

// UpdateWindow paints at once without a pump. The second call finds nothing invalid and does not
// paint again.
TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndOnlyWhenNeeded)
{
    PaintByBeginPaint();
    Create();
    EXPECT_TRUE(UpdateWindow(m_hWnd));
    EXPECT_EQ(m_paints.size(), 1u);
    EXPECT_TRUE(UpdateWindow(m_hWnd));
    EXPECT_EQ(m_paints.size(), 1u);
}

// A rectangle wholly outside the 800x480 window is dropped. One crossing the edge is cut to
// {790,470,800,480}.
TEST_F(PaintTest, InvalidationIsClippedToTheWindow)
{
    PaintByBeginPaint();
    Create();
    PumpMessages();
    m_paints.clear();
    const RECT rcOutside{900, 0, 1000, 10};
    InvalidateRect(m_hWnd, &rcOutside, TRUE);
    PumpMessages();
    EXPECT_TRUE(m_paints.empty());
    const RECT rcEdge{790, 470, 900, 600};
    InvalidateRect(m_hWnd, &rcEdge, FALSE);
    PumpMessages();
    ASSERT_EQ(m_paints.size(), 1u);
    EXPECT_TRUE(SameRect(m_paints[0].rcPaint, RECT{790, 470, 800, 480}));
}

// Filling on the BeginPaint DC changes the window's surface. (150,120) lies inside
// {100,100,200,150} and (50,50) lies outside it.
TEST_F(PaintTest, PaintedPixelsAreReadBackFromTheWindowSurface)
{
    OnMessage([](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg != WM_PAINT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
        PAINTSTRUCT paint{};
        HDC hDC = BeginPaint(hWnd, &paint);
        HBRUSH hBrush = CreateSolidBrush(RGB(255, 0, 0));
        const RECT rc{100, 100, 200, 150};
        FillRect(hDC, &rc, hBrush);
        DeleteObject(hBrush);
        EndPaint(hWnd, &paint);
        return 0;
    });
    Create();
    PumpMessages();
    HDC hSurface = Windows().SurfaceDC(m_hWnd);
    ASSERT_NE(hSurface, nullptr);
    EXPECT_EQ(GetSurfacePixel(hSurface, 150, 120), 0xFFFF0000u);
    EXPECT_NE(GetSurfacePixel(hSurface, 50, 50), 0xFFFF0000u);
    EXPECT_EQ(GetDC(m_hWnd), hSurface) << "GetDC draws on the same surface";
}

} // namespace
