// Device contexts: surfaces, memory contexts and bitmaps, brushes, copies and
// the handle rules that keep stale handles harmless.
#include <gtest/gtest.h>

#include <cstdlib>

#include "drawing_fixtures.h"

using namespace drawing_test;

namespace {

// Opaque ARGB words, as GetSurfacePixel reports them.
constexpr std::uint32_t BLACK = 0xFF000000;
constexpr std::uint32_t WHITE = 0xFFFFFFFF;
constexpr std::uint32_t RED = 0xFFFF0000;
constexpr std::uint32_t GREEN = 0xFF00FF00;

// Creates a solid brush, fills with it and deletes it at once, so no test leaks a brush.
void Fill(HDC hDC, RECT rect, COLORREF color)
{
    HBRUSH hBrush = CreateSolidBrush(color);
    FillRect(hDC, &rect, hBrush);
    DeleteObject(hBrush);
}

} // namespace

TEST(SurfaceDC, StartsOpaqueBlackAndReportsItsPixels)
{
    HDC hDC = CreateSurfaceDC(800, 480);
    ASSERT_NE(hDC, nullptr);
    const std::uint8_t* pData = nullptr;
    int nStride = 0, nWidth = 0, nHeight = 0;
    ASSERT_TRUE(GetSurfacePixels(hDC, &pData, &nStride, &nWidth, &nHeight));
    EXPECT_EQ(nWidth, 800);
    EXPECT_EQ(nHeight, 480);
    // Each row holds at least four bytes per pixel, but may be wider, so pixel addresses must use
    // the stride.
    EXPECT_GE(nStride, 800 * 4);
    EXPECT_EQ(GetSurfacePixel(hDC, 799, 479), BLACK);
    Fill(hDC, RECT{10, 20, 11, 21}, RGB(0x12, 0x34, 0x56));
    // The documented layout: native 32-bit words 0xAARRGGBB, rows stride apart.
    std::uint32_t word = *reinterpret_cast<const std::uint32_t*>(pData + 20 * nStride + 10 * 4);
    EXPECT_EQ(word, 0xFF123456u);
    EXPECT_EQ(GetSurfacePixel(hDC, 10, 20), 0xFF123456u);
    // Outside the surface the read gives 0, not opaque black, so an out-of-range read can be told
    // apart from a black pixel.
    EXPECT_EQ(GetSurfacePixel(hDC, -1, 0), 0u);
    EXPECT_EQ(GetSurfacePixel(hDC, 800, 0), 0u);
    DeleteDC(hDC);
}

TEST(SurfaceDC, RefusesImpossibleSizes)
{
    EXPECT_EQ(CreateSurfaceDC(0, 10), nullptr);
    EXPECT_EQ(CreateSurfaceDC(10, -1), nullptr);
    // Width, height and total size have upper limits as well as a lower one: 1 << 20 columns and a
    // 100000 by 100000 bitmap are both refused.
    EXPECT_EQ(CreateSurfaceDC(1 << 20, 10), nullptr);
    HDC hDC = CreateSurfaceDC(10, 10);
    EXPECT_EQ(CreateCompatibleBitmap(hDC, 0, 5), nullptr);
    EXPECT_EQ(CreateCompatibleBitmap(hDC, 100000, 100000), nullptr);
    DeleteDC(hDC);
}

TEST(FillRectTest, CoversLeftTopButNotRightBottom)
{
    HDC hDC = CreateSurfaceDC(20, 20);
    Fill(hDC, RECT{2, 3, 5, 7}, RGB(255, 0, 0));
    EXPECT_EQ(GetSurfacePixel(hDC, 2, 3), RED);
    EXPECT_EQ(GetSurfacePixel(hDC, 4, 6), RED);
    // Right and bottom edges are exclusive: the rectangle 2, 3 to 5, 7 covers columns 2 to 4 and
    // rows 3 to 6.
    EXPECT_EQ(GetSurfacePixel(hDC, 5, 6), BLACK);
    EXPECT_EQ(GetSurfacePixel(hDC, 4, 7), BLACK);
    EXPECT_EQ(GetSurfacePixel(hDC, 1, 3), BLACK);
    // Stock brushes, and the null brush that paints nothing.
    RECT all = {0, 0, 20, 20};
    EXPECT_EQ(FillRect(hDC, &all, GetStockObject(WHITE_BRUSH)), 1);
    EXPECT_EQ(GetSurfacePixel(hDC, 0, 0), WHITE);
    // The null brush reports success but leaves the pixels unchanged.
    EXPECT_EQ(FillRect(hDC, &all, GetStockObject(NULL_BRUSH)), 1);
    EXPECT_EQ(GetSurfacePixel(hDC, 0, 0), WHITE);
    EXPECT_EQ(FillRect(hDC, &all, GetStockObject(BLACK_BRUSH)), 1);
    EXPECT_EQ(GetSurfacePixel(hDC, 19, 19), BLACK);
    DeleteDC(hDC);
}

TEST(MemoryDC, DrawsIntoTheSelectedBitmapAndCopiesOut)
{
    HDC hWindow = CreateSurfaceDC(100, 50);
    HDC hMemory = CreateCompatibleDC(hWindow);
    HBITMAP hBitmap = CreateCompatibleBitmap(hWindow, 30, 20);
    // Returns the bitmap the context held before, which must be handed back before the context is
    // deleted.
    HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
    ASSERT_NE(hOld, nullptr);
    Fill(hMemory, RECT{0, 0, 30, 20}, RGB(0, 255, 0));
    Fill(hMemory, RECT{10, 5, 12, 7}, RGB(255, 0, 0));
    // Copy a part of the bitmap (from 10, 5) to 40, 30 of the window.
    ASSERT_TRUE(BitBlt(hWindow, 40, 30, 5, 4, hMemory, 10, 5, SRCCOPY));
    EXPECT_EQ(GetSurfacePixel(hWindow, 40, 30), RED);
    EXPECT_EQ(GetSurfacePixel(hWindow, 41, 31), RED);
    EXPECT_EQ(GetSurfacePixel(hWindow, 42, 30), GREEN);
    EXPECT_EQ(GetSurfacePixel(hWindow, 44, 33), GREEN);
    EXPECT_EQ(GetSurfacePixel(hWindow, 45, 33), BLACK);
    EXPECT_EQ(GetSurfacePixel(hWindow, 44, 34), BLACK);
    // Selecting the old bitmap back hands ours back.
    EXPECT_EQ(SelectObject(hMemory, hOld), hBitmap);
    EXPECT_TRUE(DeleteObject(hBitmap));
    EXPECT_TRUE(DeleteDC(hMemory));
    EXPECT_FALSE(BitBlt(hWindow, 0, 0, 5, 5, hWindow, 0, 0, 0x00EE0086)); // only copies are offered
    DeleteDC(hWindow);
}

TEST(MemoryDC, CopyWithinOneSurfaceMovesTheOriginalPixels)
{
    HDC hDC = CreateSurfaceDC(20, 4);
    for (int x = 0; x < 10; ++x) Fill(hDC, RECT{x, 0, x + 1, 4}, RGB(x * 20, 0, 0));
    // Overlapping source and destination.
    ASSERT_TRUE(BitBlt(hDC, 2, 0, 10, 4, hDC, 0, 0, SRCCOPY));
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(GetSurfacePixel(hDC, x + 2, 1), 0xFF000000u | (static_cast<std::uint32_t>(x * 20) << 16)) << x;
    }
    DeleteDC(hDC);
}

TEST(MemoryDC, BitmapSitsInOneContextAtATime)
{
    HDC hWindow = CreateSurfaceDC(10, 10);
    HDC hFirst = CreateCompatibleDC(hWindow);
    HDC hSecond = CreateCompatibleDC(hWindow);
    HBITMAP hBitmap = CreateCompatibleBitmap(hWindow, 4, 4);
    ASSERT_NE(SelectObject(hFirst, hBitmap), nullptr);
    // A bitmap selected into one context cannot be selected into another, and the failed select
    // returns null.
    EXPECT_EQ(SelectObject(hSecond, hBitmap), nullptr);
    // A window context takes no bitmap.
    EXPECT_EQ(SelectObject(hWindow, hBitmap), nullptr);
    DeleteDC(hFirst);
    // Deleting the first context releases the bitmap, so the second can now take it.
    EXPECT_NE(SelectObject(hSecond, hBitmap), nullptr);
    DeleteDC(hSecond);
    DeleteObject(hBitmap);
    DeleteDC(hWindow);
}

TEST(MemoryDC, DeletingASelectedObjectWaitsForItsRelease)
{
    HDC hWindow = CreateSurfaceDC(10, 10);
    HDC hMemory = CreateCompatibleDC(hWindow);
    HBITMAP hBitmap = CreateCompatibleBitmap(hWindow, 4, 4);
    HGDIOBJ hOld = SelectObject(hMemory, hBitmap);
    // Deleting a selected bitmap reports success but waits until the bitmap is released.
    EXPECT_TRUE(DeleteObject(hBitmap));
    // Still usable by the context that holds it...
    Fill(hMemory, RECT{0, 0, 4, 4}, RGB(255, 0, 0));
    ASSERT_TRUE(BitBlt(hWindow, 0, 0, 4, 4, hMemory, 0, 0, SRCCOPY));
    EXPECT_EQ(GetSurfacePixel(hWindow, 3, 3), RED);
    // ...but not selectable again, and gone once released.
    HDC hOther = CreateCompatibleDC(hWindow);
    EXPECT_EQ(SelectObject(hOther, hBitmap), nullptr);
    SelectObject(hMemory, hOld);
    // Putting the old bitmap back completes the delayed delete, so the handle is now stale and a
    // second delete fails.
    EXPECT_FALSE(DeleteObject(hBitmap));
    DeleteDC(hOther);
    DeleteDC(hMemory);
    DeleteDC(hWindow);
}

TEST(Handles, StaleOrForeignHandlesFailQuietly)
{
    HDC hDC = CreateSurfaceDC(10, 10);
    HBRUSH hBrush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_TRUE(DeleteObject(hBrush));
    RECT rect = {0, 0, 5, 5};
    // A stale brush handle fails and returns 0 instead of painting.
    EXPECT_EQ(FillRect(hDC, &rect, hBrush), 0);
    EXPECT_FALSE(DeleteObject(hBrush));
    EXPECT_TRUE(DeleteDC(hDC));
    EXPECT_FALSE(DeleteDC(hDC));
    // Every call on a deleted context fails with its usual failure value: CLR_INVALID for colours,
    // 0 for modes, fills and text.
    EXPECT_EQ(SetTextColor(hDC, 0), CLR_INVALID);
    EXPECT_EQ(SetBkMode(hDC, TRANSPARENT), 0);
    EXPECT_EQ(FillRect(hDC, &rect, GetStockObject(WHITE_BRUSH)), 0);
    EXPECT_EQ(DrawTextW(hDC, u"x", 1, &rect, 0), 0);
    EXPECT_FALSE(GetSurfacePixels(hDC, nullptr, nullptr, nullptr, nullptr));
    int nLocal = 0;
    // An address that was never a handle is refused, not dereferenced as an object.
    EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(&nLocal)));
    EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&nLocal)), nullptr);
    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    HDC hOther = CreateSurfaceDC(2, 2);
    RECT one = {0, 0, 1, 1};
    EXPECT_EQ(FillRect(hOther, &one, GetStockObject(BLACK_BRUSH)), 1);
    DeleteDC(hOther);
}

TEST(SharedDC, DrawsOnTheSameSurfaceWithItsOwnState)
{
    HDC hWindow = CreateSurfaceDC(20, 20);
    SetTextColor(hWindow, RGB(1, 2, 3));
    HDC hShared = CreateSharedDC(hWindow);
    ASSERT_NE(hShared, nullptr);
    // A shared context starts from default state, black text, not from the window's RGB(1, 2, 3).
    // Its own changes stay its own.
    EXPECT_EQ(SetTextColor(hShared, RGB(9, 9, 9)), RGB(0, 0, 0));
    Fill(hShared, RECT{0, 0, 5, 5}, RGB(255, 0, 0));
    EXPECT_EQ(GetSurfacePixel(hWindow, 4, 4), RED);
    // The surface lives while either context does.
    DeleteDC(hWindow);
    Fill(hShared, RECT{5, 5, 6, 6}, RGB(0, 255, 0));
    EXPECT_EQ(GetSurfacePixel(hShared, 5, 5), GREEN);
    EXPECT_EQ(GetSurfacePixel(hShared, 0, 0), RED);
    DeleteDC(hShared);
    HDC hMemory = CreateCompatibleDC(nullptr);
    // A memory context with no surface behind it cannot be shared.
    EXPECT_EQ(CreateSharedDC(hMemory), nullptr);
    DeleteDC(hMemory);
}

TEST(SurfaceClip, LimitsEveryDrawing)
{
    HDC hDC = CreateSurfaceDC(20, 20);
    RECT clip = {5, 5, 10, 10};
    SetSurfaceClip(hDC, &clip);
    Fill(hDC, RECT{0, 0, 20, 20}, RGB(255, 0, 0));
    EXPECT_EQ(GetSurfacePixel(hDC, 5, 5), RED);
    EXPECT_EQ(GetSurfacePixel(hDC, 9, 9), RED);
    // The clip rectangle has the same exclusive right and bottom edges as fills.
    EXPECT_EQ(GetSurfacePixel(hDC, 10, 9), BLACK);
    EXPECT_EQ(GetSurfacePixel(hDC, 4, 5), BLACK);
    // A null clip removes the limit.
    SetSurfaceClip(hDC, nullptr);
    Fill(hDC, RECT{0, 0, 20, 20}, RGB(0, 255, 0));
    EXPECT_EQ(GetSurfacePixel(hDC, 0, 0), GREEN);
    DeleteDC(hDC);
}

TEST(ContextState, ModesAndColoursReturnTheirPreviousValues)
{
    HDC hDC = CreateSurfaceDC(4, 4);
    // A new context starts opaque with black text on a white background, and each setter returns
    // the previous value.
    EXPECT_EQ(SetBkMode(hDC, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(hDC, OPAQUE), TRANSPARENT);
    // An unknown mode is refused and returns 0.
    EXPECT_EQ(SetBkMode(hDC, 7), 0);
    EXPECT_EQ(SetTextColor(hDC, RGB(255, 255, 255)), RGB(0, 0, 0));
    EXPECT_EQ(SetTextColor(hDC, RGB(1, 1, 1)), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(hDC, RGB(0, 0, 0)), RGB(255, 255, 255));
    DeleteDC(hDC);
}

namespace {

// Holds a context until the process ends, as the host's window system holds
// its windows' surfaces; the exit status tells whether the delete worked.
struct ContextKeptToTheEnd {
    HDC hDC = nullptr;
    // Runs during static destruction at exit. std::_Exit skips any further teardown, so the exit
    // status reports the delete: 0 on success, 3 on failure.
    ~ContextKeptToTheEnd() { std::_Exit(DeleteDC(hDC) ? 0 : 3); }
};

// A static made before the drawing layer's first context dies after the
// layer's own statics; deleting its context then must still work, or the
// surface leaks at every exit.
TEST(Lifetime, StaticMadeBeforeTheFirstContextDeletesItsContextAtExit)
{
    // A fresh process, so that this test's static is the first one made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit(0) runs static destructors, and the destructor's std::_Exit then sets the status
    // the test checks; 4 marks a context that could not be created.
    EXPECT_EXIT(
        {
            static ContextKeptToTheEnd kept;
            kept.hDC = CreateSurfaceDC(800, 480);
            if (kept.hDC == nullptr) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
