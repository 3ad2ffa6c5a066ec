// Picture widgets: the format chosen from the path, loading, and drawing
// scaled into the rectangle, at the origin too.
#include <gtest/gtest.h>

#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

// One call to ImageFormatForPath: the type code, the path and the decoder format expected.
struct FormatCase {
    std::int32_t nType;
    std::u16string strPath;
    std::uint32_t nExpected;
};

class FormatChoiceTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatChoiceTest, FirstSubstringInOrderWins)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(ImageFormatForPath(c.nType, c.strPath), c.nExpected);
}

// For the auto type the search ignores case and looks for substrings anywhere in the path, in a
// fixed order: BMP, then JPEG or JPG, then PNG. A directory name can therefore decide the format,
// and a name that matches none, or an empty path, stays auto. At the limit, 251 + 4 = 255
// characters keep ".png" inside the window, while 252 + 4 = 256 pushes the final "g" out, so the
// format stays auto.
INSTANTIATE_TEST_SUITE_P(Paths, FormatChoiceTest,
                         ::testing::Values(
                             // ".BMP" is looked for first, anywhere in the path.
                             FormatCase{IMAGE_TYPE_AUTO, u"\\x\\a.bmp.png", KIT_FORMAT_BMP},
                             FormatCase{IMAGE_TYPE_AUTO, u"\\dir.BMP\\face.png", KIT_FORMAT_BMP},
                             FormatCase{IMAGE_TYPE_AUTO, u"\\IMG.JPEG", KIT_FORMAT_JPEG},
                             FormatCase{IMAGE_TYPE_AUTO, u"\\a\\photo.Jpg", KIT_FORMAT_JPEG},
                             FormatCase{IMAGE_TYPE_AUTO, u"\\a\\pic.pNg", KIT_FORMAT_PNG},
                             FormatCase{IMAGE_TYPE_AUTO, u"logo.gif", KIT_FORMAT_AUTO},
                             FormatCase{IMAGE_TYPE_AUTO, u"", KIT_FORMAT_AUTO},
                             // Given formats pass straight on; the unused code 2 chooses by name.
                             FormatCase{IMAGE_TYPE_JPEG, u"\\a.bmp", KIT_FORMAT_JPEG},
                             FormatCase{IMAGE_TYPE_PNG, u"\\a.bmp", KIT_FORMAT_PNG},
                             FormatCase{IMAGE_TYPE_BMP, u"\\a.png", KIT_FORMAT_BMP},
                             FormatCase{2, u"\\a.png", KIT_FORMAT_PNG},
                             // Only the first 255 characters are looked at.
                             FormatCase{IMAGE_TYPE_AUTO, std::u16string(251, u'a') + u".png", KIT_FORMAT_PNG},
                             FormatCase{IMAGE_TYPE_AUTO, std::u16string(252, u'a') + u".png", KIT_FORMAT_AUTO}));

class ImageWidgetTest : public TestPlatform {
protected:
    // WritePicture always saves PNG data, so this file named .bmp holds a PNG: a white frame one
    // pixel wide around a 0xC80000 fill of 18 by 8.
    ImageWidgetTest() { WritePicture(*this, "\\Img\\red.bmp", 20, 10, 0xC80000); }
};

// A failed load leaves Draw returning false and the surface untouched, even when the widget is
// visible and has a rectangle.
TEST_F(ImageWidgetTest, MissingFileLeavesTheWidgetBlank)
{
    ImageWidget image;
    EXPECT_FALSE(image.LoadFile(IMAGE_TYPE_AUTO, u"\\Img\\missing.bmp"));
    image.SetRect(0, 0, 10, 10);
    image.SetVisible(true);
    const HDC hDC = CreateSurfaceDC(20, 20);
    EXPECT_FALSE(image.Draw(hDC));
    EXPECT_EQ(Rgb(hDC, 5, 5), 0x000000u);
    DeleteDC(hDC);
}

// The rectangle's edges run from 10 to 70 across and from 20 to 60 down. The 20 by 10 picture is
// stretched to 60 by 40, so the centre reads the fill, x 9 lies left of it, (69,59) is its last
// pixel and shows the stretched white frame, and (70,60) lies outside.
TEST_F(ImageWidgetTest, DrawsScaledIntoItsRectangleOnlyWhenVisible)
{
    ImageWidget image;
    // The content decides when the name's format does not decode.
    ASSERT_TRUE(image.LoadFile(IMAGE_TYPE_AUTO, u"\\Img\\red.bmp"));
    image.SetRect(10, 20, 60, 40);
    const HDC hDC = CreateSurfaceDC(100, 100);
    EXPECT_FALSE(image.Draw(hDC)) << "not visible yet";
    EXPECT_EQ(Rgb(hDC, 40, 40), 0x000000u);
    image.SetVisible(true);
    EXPECT_TRUE(image.Draw(hDC));
    EXPECT_EQ(Rgb(hDC, 40, 40), 0xC80000u);
    EXPECT_EQ(Rgb(hDC, 9, 40), 0x000000u);
    EXPECT_EQ(Rgb(hDC, 69, 59), 0xFFFFFFu) << "the frame lies on the rectangle's last pixels";
    EXPECT_EQ(Rgb(hDC, 70, 60), 0x000000u);
    DeleteDC(hDC);
}

// A rectangle of 30 by 20 at (286,2) is drawn at (0,0) with the same size. Pixel (29,19) is the
// frame's last corner, and (31,21) lies beyond it.
TEST_F(ImageWidgetTest, DrawAtOriginKeepsTheSizeAndDropsThePosition)
{
    ImageWidget image;
    ASSERT_TRUE(image.LoadFile(IMAGE_TYPE_AUTO, u"\\Img\\red.bmp"));
    image.SetRect(286, 2, 30, 20);
    image.SetVisible(true);
    const HDC hDC = CreateSurfaceDC(40, 40);
    EXPECT_TRUE(image.DrawAtOrigin(hDC));
    EXPECT_EQ(Rgb(hDC, 15, 10), 0xC80000u);
    EXPECT_EQ(Rgb(hDC, 29, 19), 0xFFFFFFu);
    EXPECT_EQ(Rgb(hDC, 31, 21), 0x000000u);
    DeleteDC(hDC);
}

// A second successful LoadFile replaces the first picture, and a failed load removes the current
// one altogether.
TEST_F(ImageWidgetTest, ReloadReplacesThePicture)
{
    WritePicture(*this, "\\Img\\blue.png", 20, 10, 0x0000C8);
    ImageWidget image;
    ASSERT_TRUE(image.LoadFile(IMAGE_TYPE_AUTO, u"\\Img\\red.bmp"));
    ASSERT_TRUE(image.LoadFile(IMAGE_TYPE_PNG, u"\\Img\\blue.png"));
    image.SetRect(0, 0, 20, 10);
    image.SetVisible(true);
    const HDC hDC = CreateSurfaceDC(20, 10);
    image.Draw(hDC);
    EXPECT_EQ(Rgb(hDC, 10, 5), 0x0000C8u);
    EXPECT_FALSE(image.LoadFile(IMAGE_TYPE_AUTO, u"\\Img\\missing.png"));
    EXPECT_FALSE(image.HasPicture()) << "a failed load leaves no older picture behind";
    DeleteDC(hDC);
}

// SetRect takes a width and height but stores right = 10 + 30 = 40 and bottom = 20 + 40 = 60.
// HitTest includes the left and top edges and excludes the right and bottom ones, so (39,59) hits
// while x 40 or y 60 misses. A new widget starts disabled and invisible.
TEST(WidgetTest, RectangleIsStoredAsEdges)
{
    ImageButton button;
    button.SetRect(10, 20, 30, 40);
    EXPECT_EQ(button.Left(), 10);
    EXPECT_EQ(button.Top(), 20);
    EXPECT_EQ(button.Width(), 30);
    EXPECT_EQ(button.Height(), 40);
    const RECT& rc = button.Rect();
    EXPECT_EQ((std::vector<LONG>{rc.left, rc.top, rc.right, rc.bottom}), (std::vector<LONG>{10, 20, 40, 60}));
    EXPECT_TRUE(button.HitTest(10, 20));
    EXPECT_TRUE(button.HitTest(39, 59));
    EXPECT_FALSE(button.HitTest(40, 30));
    EXPECT_FALSE(button.HitTest(20, 60));
    EXPECT_FALSE(button.IsEnabled());
    EXPECT_FALSE(button.IsVisible());
}

} // namespace
} // namespace screens_test
