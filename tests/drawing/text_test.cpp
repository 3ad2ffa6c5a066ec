// Fonts and text: the Korean face from an added file, alignment and vertical
// centring by the ink drawn, word breaking and clipping, the '&' prefix,
// measuring.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "drawing_fixtures.h"
#include "platform/text.h"

using namespace drawing_test;

namespace {

// The test suite reads the bold Nanum Gothic file from this system location; without it, setup
// fails.
constexpr const char* NANUM_BOLD = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";
// The background colour against which Ink measures. Tests refill with the black stock brush before
// a second draw so the earlier text does not count.
constexpr std::uint32_t BLACK = 0xFF000000;

class TextTest : public ::testing::Test {
protected:
    // Runs once for all TextTest tests, so the font is added a single time and stays added between
    // tests.
    static void SetUpTestSuite()
    {
        // The font file lies where the terminal keeps it, under the device
        // root, and is added the way the launcher adds it.
        s_pRoot = new TempRoot;
        std::ifstream in(NANUM_BOLD, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // ASSERT in a static setup only returns from this function; the message names the package
        // that supplies the file.
        ASSERT_FALSE(bytes.empty()) << "fonts-nanum is needed";
        s_pRoot->Write("\\Residentflash\\TavoCall\\NanumGothicBold.ttf", bytes);
        // The count returned is kept so a later test can compare it with a repeated add of the
        // same file.
        s_nAdded = AddFontResourceW(u"\\Residentflash\\TavoCall\\NanumGothicBold.ttf");
    }
    static void TearDownTestSuite()
    {
        delete s_pRoot;
        s_pRoot = nullptr;
    }

    void SetUp() override
    {
        // Each test gets a 400 by 200 surface with white text on a transparent background, so only
        // glyph pixels differ from black.
        m_hDC = CreateSurfaceDC(400, 200);
        // Requested by its Korean face name at a cell height of 30.
        m_hFont = MakeFont(u"나눔고딕", 30);
        ASSERT_NE(m_hFont, nullptr);
        SelectObject(m_hDC, m_hFont);
        SetTextColor(m_hDC, RGB(255, 255, 255));
        SetBkMode(m_hDC, TRANSPARENT);
    }
    void TearDown() override
    {
        DeleteDC(m_hDC);
        DeleteObject(m_hFont);
    }

    int Width(const std::u16string& str)
    {
        SIZE size{};
        // A maximum extent of 0 with null fit and per-character outputs asks only for the total
        // size.
        GetTextExtentExPointW(m_hDC, str.c_str(), static_cast<int>(str.size()), 0, nullptr, nullptr, &size);
        return size.cx;
    }
    int LineHeight()
    {
        SIZE size{};
        GetTextExtentExPointW(m_hDC, u"가", 1, 0, nullptr, nullptr, &size);
        return size.cy;
    }
    // Measures ink against black, over the whole surface unless a narrower area is given.
    RECT Ink(const RECT& area = RECT{0, 0, 400, 200}) { return InkBox(m_hDC, BLACK, area); }

    static TempRoot* s_pRoot;
    static int s_nAdded;
    HDC m_hDC = nullptr;
    HFONT m_hFont = nullptr;
};

TempRoot* TextTest::s_pRoot = nullptr;
int TextTest::s_nAdded = 0;

} // namespace

TEST_F(TextTest, KoreanFaceNameResolvesToNanumGothic)
{
    // The font file added in the suite setup must have yielded at least one font.
    EXPECT_GE(s_nAdded, 1);
    std::string strFamily, strFile;
    ASSERT_TRUE(GetFontResolvedFace(m_hFont, &strFamily, &strFile));
    // The Korean face name must resolve to the family added from the file, not to a fallback.
    EXPECT_EQ(strFamily, "NanumGothic");
    EXPECT_EQ(std::filesystem::path(strFile).filename(), "NanumGothicBold.ttf");
    // Adding the same file again adds nothing new.
    EXPECT_EQ(AddFontResourceW(u"\\Residentflash\\TavoCall\\NanumGothicBold.ttf"), s_nAdded);
    EXPECT_EQ(AddFontResourceW(u"\\Residentflash\\TavoCall\\missing.ttf"), 0);
}

TEST_F(TextTest, CellHeightIsTheRequestedHeight)
{
    // A positive height is the cell height, so one line measures 30 give or take a pixel.
    EXPECT_NEAR(LineHeight(), 30, 1);
    HFONT hSmall = MakeFont(u"나눔고딕", -20);
    SelectObject(m_hDC, hSmall);
    // A negative height is the character height: the cell is taller.
    EXPECT_GT(LineHeight(), 20);
    EXPECT_LT(LineHeight(), 30);
    SelectObject(m_hDC, m_hFont);
    DeleteObject(hSmall);
}

TEST_F(TextTest, UnknownFaceFallsBackAndIsReportedOnce)
{
    // Constructed before the fonts are made, so any report of an unknown face lands in m_lines.
    CapturedDebug debug;
    HFONT hFirst = MakeFont(u"NoSuchFaceAnywhere", 24);
    HFONT hSecond = MakeFont(u"NoSuchFaceAnywhere", 30);
    ASSERT_NE(hFirst, nullptr);
    ASSERT_NE(hSecond, nullptr);
    // Two fonts with the same unknown face at different heights give exactly one report, which
    // names the face.
    ASSERT_EQ(debug.m_lines.size(), 1u);
    EXPECT_NE(debug.m_lines[0].find(u"NoSuchFaceAnywhere"), std::u16string::npos);
    // The default face still draws text.
    SelectObject(m_hDC, hFirst);
    RECT rect = {0, 0, 400, 100};
    EXPECT_GT(DrawTextW(m_hDC, u"가나다 abc", -1, &rect, DT_SINGLELINE), 0);
    // Some pixel differs from black, so the fallback face really drew glyphs.
    EXPECT_GT(Ink().right, 0);
    SelectObject(m_hDC, m_hFont);
    DeleteObject(hFirst);
    DeleteObject(hSecond);
    // A known face says nothing.
    HFONT hKnown = MakeFont(u"NanumGothic", 24);
    // A known face adds no further report.
    EXPECT_EQ(debug.m_lines.size(), 1u);
    DeleteObject(hKnown);
}

TEST_F(TextTest, SingleLinesLandWhereTheirFlagsPutThem)
{
    // The rectangle's centre is (200, 80), which the centred cases are measured against.
    const RECT rect = {50, 40, 350, 120};
    const int nCentreX = (rect.left + rect.right) / 2;
    const int nCentreY = (rect.top + rect.bottom) / 2;
    struct Case {
        const char* pszName;
        UINT uFlags;
    } cases[] = {
        {"left, top", DT_SINGLELINE},
        {"left, vertically centred", DT_LEFT | DT_VCENTER | DT_SINGLELINE},      // 36
        {"centred, vertically centred", DT_CENTER | DT_VCENTER | DT_SINGLELINE}, // 37
        {"right, vertically centred", DT_RIGHT | DT_VCENTER | DT_SINGLELINE},    // 38
        {"right, bottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        RECT all = {0, 0, 400, 200};
        FillRect(m_hDC, &all, GetStockObject(BLACK_BRUSH));
        RECT draw = rect;
        DrawTextW(m_hDC, u"12:34 확인", -1, &draw, c.uFlags);
        RECT ink = Ink();
        // Placement is judged by the drawn ink, not the cell. The ink must be non-empty and lie
        // wholly inside the rectangle.
        ASSERT_GT(ink.right, ink.left);
        int nInkWidth = ink.right - ink.left;
        EXPECT_GE(ink.left, rect.left);
        EXPECT_LE(ink.right, rect.right);
        EXPECT_GE(ink.top, rect.top);
        EXPECT_LE(ink.bottom, rect.bottom);
        if (c.uFlags & DT_CENTER) {
            EXPECT_NEAR((ink.left + ink.right) / 2, nCentreX, 3);
        } else if (c.uFlags & DT_RIGHT) {
            EXPECT_NEAR(ink.right, rect.right, 4);
        } else {
            EXPECT_NEAR(ink.left, rect.left, 4);
        }
        // More than 100 pixels of ink shows the whole string was drawn, not clipped to a sliver.
        EXPECT_GT(nInkWidth, 100);
        if (c.uFlags & DT_VCENTER) {
            // Vertical centring is judged by the middle of the ink, within 4 pixels of y = 80.
            // Bottom and top placement allow 10 pixels, since glyphs sit inside the cell.
            EXPECT_NEAR((ink.top + ink.bottom) / 2, nCentreY, 4);
        } else if (c.uFlags & DT_BOTTOM) {
            EXPECT_NEAR(ink.bottom, rect.bottom, 10);
        } else {
            EXPECT_NEAR(ink.top, rect.top, 10);
        }
    }
}

TEST_F(TextTest, SingleLineIsCutAtTheRectangleUnlessNoClip)
{
    RECT rect = {20, 20, 80, 60};
    DrawTextW(m_hDC, u"아주 긴 한 줄의 글자", -1, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    RECT ink = Ink();
    // Without DT_NOCLIP the long line is cut exactly at the rectangle's right edge, x = 80.
    EXPECT_EQ(ink.right, 80);
    RECT all = {0, 0, 400, 200};
    FillRect(m_hDC, &all, GetStockObject(BLACK_BRUSH));
    DrawTextW(m_hDC, u"아주 긴 한 줄의 글자", -1, &rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    // With DT_NOCLIP the same line runs well past the rectangle.
    EXPECT_GT(Ink().right, 150);
}

TEST_F(TextTest, WordWrappedTextIsClippedAtTheBottom)
{
    const int nLine = LineHeight();
    // Room for two and a half lines of a text that needs many more.
    RECT rect = {10, 10, 250, 10 + nLine * 5 / 2};
    const char16_t* pszText =
        u"택시 호출 프로그램을 실행할 수 없습니다. 잠시 후에 다시 시도하여 주십시오. 문제가 계속되면 "
        u"관리자에게 문의하십시오.";
    DrawTextW(m_hDC, pszText, -1, &rect, DT_WORDBREAK);
    RECT ink = Ink();
    EXPECT_GE(ink.left, rect.left);
    EXPECT_LE(ink.right, rect.right);
    // The third line is cut: ink reaches the bottom edge and stops there.
    EXPECT_EQ(ink.bottom, rect.bottom);
    RECT all = {0, 0, 400, 200};
    FillRect(m_hDC, &all, GetStockObject(BLACK_BRUSH));
    DrawTextW(m_hDC, pszText, -1, &rect, DT_WORDBREAK | DT_NOCLIP);
    // Unclipped, the text reaches more than a line below the rectangle.
    EXPECT_GT(Ink().bottom, rect.bottom + nLine);
    // Measured without drawing: the full height of every line.
    RECT calc = rect;
    int nHeight = DrawTextW(m_hDC, pszText, -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    // DT_CALCRECT returns a whole number of lines, at least four for this text, and moves
    // calc.bottom to top plus that height. The width stays within the rectangle's.
    EXPECT_EQ(nHeight % nLine, 0);
    EXPECT_GE(nHeight / nLine, 4);
    EXPECT_EQ(calc.bottom, rect.top + nHeight);
    EXPECT_LE(calc.right, rect.right);
}

TEST_F(TextTest, WordsBreakAtSpacesNotBetweenSyllables)
{
    const int nFirst = Width(u"가나");
    const int nBoth = Width(u"가나 다라마바");
    // Wide enough for "가나 다라" but not for both words whole.
    const int nWidth = Width(u"가나 다라") + 2;
    ASSERT_LT(nWidth, nBoth);
    RECT rect = {0, 0, nWidth, 200};
    int nHeight = DrawTextW(m_hDC, u"가나 다라마바", -1, &rect, DT_WORDBREAK);
    // The break falls at the space, giving two lines: "가나" and then "다라마바" whole.
    EXPECT_EQ(nHeight, 2 * LineHeight());
    // The first line holds "가나" alone: its ink stops near that word's width.
    RECT firstLine = Ink(RECT{0, 0, 400, LineHeight()});
    // The first line's ink ends near the width of "가나" alone, so no syllable of the second word
    // joined it.
    EXPECT_LE(firstLine.right, nFirst + 1);
    RECT secondLine = Ink(RECT{0, LineHeight(), 400, 2 * LineHeight()});
    // The second line's ink goes well past the first word's width, so the second word moved down
    // intact.
    EXPECT_GT(secondLine.right, nFirst + 10);
}

TEST_F(TextTest, WordWiderThanTheLineIsSplitBetweenSyllables)
{
    const std::u16string strWord = u"가나다라마바사아자차카타";
    // A third of the word's width plus one. Twelve syllables split between syllables then need
    // three lines, or four when rounding leaves one over.
    const int nWidth = Width(strWord) / 3 + 1;
    RECT calc = {0, 0, nWidth, 0};
    int nHeight = DrawTextW(m_hDC, strWord.c_str(), -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(nHeight / LineHeight(), 3);
    EXPECT_LE(nHeight / LineHeight(), 4);
    EXPECT_LE(calc.right, nWidth);
    // A word that fits is moved whole to the next line first.
    RECT rect = {0, 0, nWidth, 200};
    // With "가 " in front, "가" takes a line of its own and the long word breaks as before, one line
    // further down.
    int nTwo = DrawTextW(m_hDC, (u"가 " + strWord).c_str(), -1, &rect, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(nTwo, nHeight + LineHeight());
}

TEST_F(TextTest, LineBreaksInTheTextStartNewLines)
{
    // The notices begin with a line break: the first line stays empty.
    RECT rect = {0, 0, 400, 200};
    // The leading CR LF gives an empty first line. The result is two lines and no ink above the
    // second.
    int nHeight = DrawTextW(m_hDC, u"\r\nDMB를 실행할 수 없습니다.", -1, &rect, DT_WORDBREAK);
    EXPECT_EQ(nHeight, 2 * LineHeight());
    RECT ink = Ink();
    EXPECT_GE(ink.top, LineHeight());
    // On a single line they are ignored.
    RECT calc = {0, 0, 400, 0};
    // With DT_SINGLELINE the CR and LF characters are dropped, so the measured width equals that
    // of "abc".
    EXPECT_EQ(DrawTextW(m_hDC, u"a\r\nb\nc", -1, &calc, DT_SINGLELINE | DT_CALCRECT), LineHeight());
    EXPECT_EQ(calc.right, Width(u"abc"));
}

TEST_F(TextTest, AmpersandPrefixRule)
{
    struct Case {
        const char16_t* pszText;
        UINT uFlags;
        const char16_t* pszShown;
    } cases[] = {
        {u"&File", 0, u"File"},          {u"A&&B", 0, u"A&B"}, {u"end&", 0, u"end"}, {u"&File", DT_NOPREFIX, u"&File"},
        {u"A&&B", DT_NOPREFIX, u"A&&B"},
    };
    for (const Case& c : cases) {
        RECT calc = {0, 0, 400, 0};
        DrawTextW(m_hDC, c.pszText, -1, &calc, DT_SINGLELINE | DT_CALCRECT | c.uFlags);
        // Measured widths are compared with the shown text's width; the UTF-8 form of the input
        // names the failing case.
        EXPECT_EQ(calc.right, Width(c.pszShown)) << WideToUtf8(c.pszText);
    }
    // The prefixed character is underlined: ink below the plain text's ink.
    RECT rect = {0, 0, 200, 60};
    DrawTextW(m_hDC, u"a", -1, &rect, DT_SINGLELINE);
    RECT plain = Ink();
    RECT all = {0, 0, 400, 200};
    FillRect(m_hDC, &all, GetStockObject(BLACK_BRUSH));
    DrawTextW(m_hDC, u"&a", -1, &rect, DT_SINGLELINE);
    // A prefixed "a" reaches lower than a plain "a", since the prefix underline lies below the
    // glyph.
    EXPECT_GT(Ink().bottom, plain.bottom);
}

TEST_F(TextTest, OpaqueBackgroundFillsBehindTheText)
{
    SetBkColor(m_hDC, RGB(0, 0, 255));
    SetBkMode(m_hDC, OPAQUE);
    RECT rect = {10, 10, 300, 100};
    DrawTextW(m_hDC, u"확인", -1, &rect, DT_SINGLELINE);
    // In opaque mode the background colour fills the text's cell, so a pixel at the top-left of
    // the text reads blue.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 11, 11), 0xFF0000FFu);
    // Two pixels past the text's width the surface is still black: the fill covers the text
    // extent, not the whole rectangle.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 10 + Width(u"확인") + 2, 11), BLACK);
    SetBkMode(m_hDC, TRANSPARENT);
    DrawTextW(m_hDC, u"확인", -1, &rect, DT_SINGLELINE | DT_RIGHT);
    // Back in transparent mode, a right-aligned draw leaves the top-right pixel black, so no
    // background fill is made.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 299, 11), BLACK);
}

TEST_F(TextTest, ReturnValueIsTheHeightOfTheText)
{
    RECT rect = {0, 0, 300, 100};
    EXPECT_EQ(DrawTextW(m_hDC, u"확인", -1, &rect, DT_SINGLELINE), LineHeight());
    // Vertically placed: measured from the rectangle's top.
    int nTop = (100 - LineHeight()) / 2;
    // With DT_VCENTER the return value counts from the rectangle's top. A 30-pixel line in 100
    // pixels gives 35 + 30 = 65.
    EXPECT_EQ(DrawTextW(m_hDC, u"확인", -1, &rect, DT_SINGLELINE | DT_VCENTER), nTop + LineHeight());
    // Even with a count of zero, one line's height is returned.
    EXPECT_EQ(DrawTextW(m_hDC, u"확인", 0, &rect, DT_SINGLELINE), LineHeight());
}

TEST_F(TextTest, ExtentsPerCharacterAndFit)
{
    const std::u16string str = u"가나다ab";
    int dx[5] = {};
    int nFit = -1;
    SIZE size{};
    // dx receives cumulative extents, so the last entry equals the total width and the entries
    // rise strictly.
    ASSERT_TRUE(GetTextExtentExPointW(m_hDC, str.c_str(), 5, 1000, &nFit, dx, &size));
    EXPECT_EQ(nFit, 5);
    EXPECT_EQ(dx[4], size.cx);
    for (int i = 1; i < 5; ++i) EXPECT_GT(dx[i], dx[i - 1]);
    EXPECT_EQ(dx[0], Width(u"가"));
    EXPECT_NEAR(dx[2], Width(u"가나다"), 1);
    // With the maximum set to the end of the third character, exactly three fit.
    ASSERT_TRUE(GetTextExtentExPointW(m_hDC, str.c_str(), 5, dx[2], &nFit, nullptr, nullptr));
    EXPECT_EQ(nFit, 3);
    // One pixel short of the first character's width, none fit.
    ASSERT_TRUE(GetTextExtentExPointW(m_hDC, str.c_str(), 5, dx[0] - 1, &nFit, nullptr, nullptr));
    EXPECT_EQ(nFit, 0);
    // A character outside the basic plane: both halves end where it ends.
    const std::u16string strPair = u"a\U0001F600b";
    int pairDx[4] = {};
    ASSERT_TRUE(GetTextExtentExPointW(m_hDC, strPair.c_str(), 4, 1000, &nFit, pairDx, &size));
    EXPECT_EQ(pairDx[1], pairDx[2]);
    EXPECT_EQ(pairDx[3], size.cx);
}

TEST_F(TextTest, RepeatedDrawsGiveTheSamePixels)
{
    RECT rect = {0, 0, 300, 60};
    // The same centred text drawn twice must give identical pixels over the 300 by 60 area.
    DrawTextW(m_hDC, u"12:34", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    std::vector<std::uint32_t> first;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) first.push_back(GetSurfacePixel(m_hDC, x, y));
    RECT all = {0, 0, 400, 200};
    FillRect(m_hDC, &all, GetStockObject(BLACK_BRUSH));
    DrawTextW(m_hDC, u"12:34", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    std::size_t i = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(GetSurfacePixel(m_hDC, x, y), first[i++]);
    // A changed font must not reuse the first font's layout.
    HFONT hSmall = MakeFont(u"나눔고딕", 12);
    SelectObject(m_hDC, hSmall);
    FillRect(m_hDC, &all, GetStockObject(BLACK_BRUSH));
    DrawTextW(m_hDC, u"12:34", -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // After switching to a 12-pixel font, the ink must be under 14 pixels tall. A layout kept from
    // the 30-pixel font would be taller.
    EXPECT_LT(Ink().bottom - Ink().top, 14);
    SelectObject(m_hDC, m_hFont);
    DeleteObject(hSmall);
}
