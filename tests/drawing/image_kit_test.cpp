// The image kit over files: format choice, retry by content, drawing scaled
// and blended into a device context, and the kept scaled copy.
#include <gtest/gtest.h>

#include "drawing_fixtures.h"
#include "platform/image.h"

using namespace drawing_test;

namespace {

// Fully opaque colours in the 0xAARRGGBB form that GetSurfacePixel returns.
constexpr std::uint32_t RED = 0xFFFF0000;
constexpr std::uint32_t GREEN = 0xFF00FF00;
constexpr std::uint32_t BLUE = 0xFF0000FF;

class ImageKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test draws on a 100 by 60 surface filled red. Any pixel still reading RED was not
        // touched by the image.
        m_hDC = CreateSurfaceDC(100, 60);
        HBRUSH hRed = CreateSolidBrush(RGB(255, 0, 0));
        RECT all = {0, 0, 100, 60};
        FillRect(m_hDC, &all, hRed);
        DeleteObject(hRed);
    }
    void TearDown() override { DeleteDC(m_hDC); }

    TempRoot m_root;
    HDC m_hDC = nullptr;
};

// Left half one colour, right half another.
Pixels TwoHalves(int nWidth, int nHeight, std::uint32_t left, std::uint32_t right)
{
    // Columns below nWidth / 2 take the left colour. A width of 8 gives columns 0 to 3 left and 4
    // to 7 right; an odd width gives the right colour the extra column.
    Pixels p{nWidth, nHeight, {}};
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) p.argb.push_back(x < nWidth / 2 ? left : right);
    }
    return p;
}

} // namespace

TEST_F(ImageKitTest, LoadsEachFormatByCodeAndByContent)
{
    Pixels picture = TwoHalves(8, 4, GREEN, BLUE);
    struct Case {
        const char* pszName;
        std::vector<std::uint8_t> bytes;
        std::uint32_t nCode;
    } cases[] = {
        {"\\Res\\a.bmp", EncodeBmp24(picture), KIT_FORMAT_BMP},
        {"\\Res\\a.jpg", EncodeJpeg(picture, 95), KIT_FORMAT_JPEG},
        {"\\Res\\a.png", EncodePng(picture), KIT_FORMAT_PNG},
    };
    for (const Case& c : cases) {
        std::u16string strPath = m_root.Write(c.pszName, c.bytes);
        // Each file is loaded with its own format code, with automatic detection, and with a third
        // literal code. Every load must succeed and report the 8 by 4 size.
        for (std::uint32_t nCode : {c.nCode, KIT_FORMAT_AUTO, 2u}) {
            KitImage image;
            EXPECT_TRUE(image.Load(strPath, nCode)) << c.pszName << " code " << nCode;
            EXPECT_EQ(image.GetWidth(), 8);
            EXPECT_EQ(image.GetHeight(), 4);
        }
    }
}

TEST_F(ImageKitTest, WrongCodeRetriesWithTheContent)
{
    // The content is PNG, while both the requested code and the first extension say BMP. Loading
    // must still succeed, so the kit falls back to the content.
    std::u16string strPath = m_root.Write("\\x\\a.bmp.png", EncodePng(TwoHalves(4, 2, GREEN, BLUE)));
    KitImage image;
    ASSERT_TRUE(image.Load(strPath, KIT_FORMAT_BMP));
    // Drawn at the picture's own 4 by 2 size, so the corners can be checked pixel for pixel.
    ASSERT_TRUE(image.Draw(m_hDC, RECT{0, 0, 4, 2}));
    EXPECT_EQ(GetSurfacePixel(m_hDC, 0, 0), GREEN);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 3, 1), BLUE);
}

TEST_F(ImageKitTest, BadFilesAreNotValid)
{
    std::vector<std::uint8_t> bmp = EncodeBmp24(TwoHalves(8, 4, GREEN, BLUE));
    // 60 bytes hold the 54-byte headers and six bytes of pixel data, far short of the 96 bytes
    // four 24-byte rows need.
    std::vector<std::uint8_t> cut(bmp.begin(), bmp.begin() + 60);
    struct Case {
        const char* pszName;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"\\empty.bmp", {}},
        {"\\cut.bmp", cut},
        {"\\text.png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"\\gif.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        KitImage image;
        // The cases cover an empty file, a truncated bitmap, text under a picture extension, and a
        // GIF header; automatic detection must reject each.
        EXPECT_FALSE(image.Load(m_root.Write(c.pszName, c.bytes), KIT_FORMAT_AUTO)) << c.pszName;
        EXPECT_FALSE(image.IsValid());
        // Drawing an invalid image reports failure.
        EXPECT_FALSE(image.Draw(m_hDC, RECT{0, 0, 10, 10}));
    }
    KitImage missing;
    // A path that does not exist and an empty path both fail.
    EXPECT_FALSE(missing.Load(u"\\no\\such.png", KIT_FORMAT_PNG));
    EXPECT_FALSE(missing.Load(u"", KIT_FORMAT_AUTO));
}

TEST_F(ImageKitTest, FailedLoadDropsThePreviousPicture)
{
    KitImage image;
    ASSERT_TRUE(image.Load(m_root.Write("\\a.png", EncodePng(TwoHalves(4, 2, GREEN, BLUE))), KIT_FORMAT_AUTO));
    // A failed load leaves the image invalid rather than keeping the picture from the earlier
    // load.
    EXPECT_FALSE(image.Load(u"\\missing.png", KIT_FORMAT_AUTO));
    EXPECT_FALSE(image.IsValid());
    ASSERT_TRUE(image.Load(m_root.Write("\\b.png", EncodePng(TwoHalves(4, 2, GREEN, BLUE))), KIT_FORMAT_AUTO));
    // Destroy also drops a good picture.
    image.Destroy();
    EXPECT_FALSE(image.IsValid());
}

TEST_F(ImageKitTest, TransparentPixelsBlendOverTheContext)
{
    // Opaque blue, half-transparent blue, fully transparent, over red.
    Pixels picture{3, 1, {BLUE, 0x800000FF, 0x00000000}};
    KitImage image;
    ASSERT_TRUE(image.Load(m_root.Write("\\t.png", EncodePng(picture)), KIT_FORMAT_PNG));
    // The destination is 3 by 1, the picture's own size, so each source pixel maps to one surface
    // pixel.
    ASSERT_TRUE(image.Draw(m_hDC, RECT{10, 10, 13, 11}));
    EXPECT_EQ(GetSurfacePixel(m_hDC, 10, 10), BLUE);
    // Alpha 0x80 is about 0.502. Red gives 255 times 0.498, about 127 = 0x7F; blue gives 255 times
    // 0.502, about 128 = 0x80. The tolerance of 1 absorbs rounding.
    EXPECT_TRUE(NearPixel(GetSurfacePixel(m_hDC, 11, 10), 0xFF7F0080, 1));
    EXPECT_EQ(GetSurfacePixel(m_hDC, 12, 10), RED);
    // x = 13 lies just past the rectangle's exclusive right edge.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 13, 10), RED);
}

TEST_F(ImageKitTest, DrawsScaledToFillTheRectangle)
{
    KitImage image;
    ASSERT_TRUE(image.Load(m_root.Write("\\s.bmp", EncodeBmp24(TwoHalves(4, 2, GREEN, BLUE))), KIT_FORMAT_BMP));
    // A 4 by 2 picture in a 40 by 20 rectangle is scaled by 10, so source columns 0 and 1 (green)
    // cover x 20 to 39 and columns 2 and 3 (blue) cover x 40 to 59.
    ASSERT_TRUE(image.Draw(m_hDC, RECT{20, 10, 60, 30}));
    // Inside: the halves stretched; the edges reach the rectangle's edges.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 20, 10), GREEN);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 30, 20), GREEN);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 50, 20), BLUE);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 59, 29), BLUE);
    // Outside: untouched.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 19, 20), RED);
    // The right and bottom edges are exclusive, so x = 60 and y = 30 lie outside and stay red.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 60, 20), RED);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 40, 9), RED);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 40, 30), RED);
}

TEST_F(ImageKitTest, KeptScaledCopyFollowsTheSize)
{
    KitImage image;
    ASSERT_TRUE(image.Load(m_root.Write("\\k.png", EncodePng(TwoHalves(4, 4, GREEN, BLUE))), KIT_FORMAT_PNG));
    // The first draw scales 4 by 4 to 40 by 20.
    ASSERT_TRUE(image.Draw(m_hDC, RECT{0, 0, 40, 20}));
    // Another size must not reuse the copy made for the first one.
    ASSERT_TRUE(image.Draw(m_hDC, RECT{50, 0, 60, 50}));
    // Row 49 lies only within the 50-pixel height. Green at x 51 and blue at x 58 show the 10 by
    // 50 copy was used: columns 50 to 54 green, 55 to 59 blue.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 51, 49), GREEN);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 58, 49), BLUE);
    // Just right of the second rectangle, still the fixture's red.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 61, 10), RED);
    // And the first size again, elsewhere.
    ASSERT_TRUE(image.Draw(m_hDC, RECT{0, 30, 40, 50}));
    // The 40 by 20 size again, now at y 30 to 50: its bottom-left is green and its top-right blue.
    EXPECT_EQ(GetSurfacePixel(m_hDC, 1, 49), GREEN);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 38, 31), BLUE);
}

TEST_F(ImageKitTest, EmptyRectangleDrawsNothing)
{
    KitImage image;
    ASSERT_TRUE(image.Load(m_root.Write("\\e.png", EncodePng(TwoHalves(4, 4, GREEN, BLUE))), KIT_FORMAT_PNG));
    // A zero-width rectangle and one whose right and bottom lie before its left and top both count
    // as success but paint nothing.
    EXPECT_TRUE(image.Draw(m_hDC, RECT{10, 10, 10, 30}));
    EXPECT_TRUE(image.Draw(m_hDC, RECT{30, 30, 20, 20}));
    EXPECT_EQ(GetSurfacePixel(m_hDC, 10, 15), RED);
    EXPECT_EQ(GetSurfacePixel(m_hDC, 25, 25), RED);
}
