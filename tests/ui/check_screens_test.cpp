// The configuration check's screen warnings: pictures missing or undecodable,
// face paths too long, items off the screen or over each other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/check_screens.h"
#include "tests/ui/screens_fixture.h"

namespace screens_test {
namespace {

class CheckScreensTest : public ScreensTest {
protected:
    // Flattens each warning to "item problem detail". The detail is narrowed from UTF-16 one unit
    // per char, which is only faithful for ASCII. The title is left out.
    std::vector<std::string> Problems()
    {
        std::vector<std::string> problems;
        for (const ScreenWarning& warning : CheckScreens(*m_pSettings)) {
            problems.push_back(std::to_string(warning.nItem) + " " + warning.strProblem + " " +
                               std::string(warning.strDetail.begin(), warning.strDetail.end()));
        }
        return problems;
    }
    // Writes straight into the item table the settings point at, so the next CheckScreens call
    // sees the new place.
    void SetPlace(int nItem, int x, int y, int w, int h)
    {
        m_items[nItem].x = x;
        m_items[nItem].y = y;
        m_items[nItem].w = w;
        m_items[nItem].h = h;
    }
};

TEST_F(CheckScreensTest, CompleteDeviceHasNoWarnings) { EXPECT_THAT(Problems(), ::testing::IsEmpty()); }

TEST_F(CheckScreensTest, PicturesMissingOrUndecodable)
{
    // Built-in pictures report item -1, and an item's picture reports that item's number.
    RemoveDevicePath("\\Residentflash\\TavoCall\\Launcher\\res\\Img\\antenna_lv3.bmp");
    WriteDeviceFile("\\Residentflash\\TavoCall\\Launcher\\res\\Img\\popup_bg.bmp", "BM not a picture");
    RemoveDevicePath("\\Residentflash\\Items\\item2_sel.png");
    // A blank face path produces no warning, as the expected list shows: it is not treated as a
    // missing picture.
    m_items[1].respath3[0] = 0; // a blank face on purpose
    EXPECT_THAT(Problems(), ::testing::UnorderedElementsAre(
                                "-1 missing picture \\Residentflash\\TavoCall\\Launcher\\res\\Img\\antenna_lv3.bmp",
                                "-1 undecodable picture \\Residentflash\\TavoCall\\Launcher\\res\\Img\\popup_bg.bmp",
                                "2 missing picture \\Residentflash\\Items\\item2_sel.png"));
}

TEST_F(CheckScreensTest, FacePathTooLongForAButton)
{
    // The path is 21 + 110 + 4 = 135 UTF-16 units long.
    const std::u16string strLong = u"\\Residentflash\\Items\\" + std::u16string(110, u'x') + u".png";
    // copy does not write a terminator, so the next line adds one; respath1 has to hold 136 units.
    strLong.copy(m_items[3].respath1, strLong.size());
    m_items[3].respath1[strLong.size()] = 0;
    EXPECT_THAT(Problems(), ::testing::ElementsAre("3 path too long " + std::string(strLong.begin(), strLong.end())));
}

struct PlaceCase {
    const char* pszName;
    Place place; // of item 3
    std::vector<std::string> problems;
};

class ItemPlaceTest : public CheckScreensTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ItemPlaceTest, OffScreenAndOverlaps)
{
    const Place& place = GetParam().place;
    // The case's nWidth and nHeight become the item's w and h.
    SetPlace(3, place.x, place.y, place.nWidth, place.nHeight);
    EXPECT_EQ(Problems(), GetParam().problems);
}

// On the 800x480 screen, 630+170 and 360+120 land exactly on the edges and fit, while one pixel
// more is off screen. A zero width counts as off screen. A width of 0x7FFFFFFF would overflow
// 600+w, and it must still be reported rather than wrap around. Ending at x 600 shares an edge
// with item 2, but x 579 overlaps it. The overlap is reported on item 2, with item 3 and its title
// in the detail. Off-screen warnings have an empty detail, hence the trailing space.
INSTANTIATE_TEST_SUITE_P(
    Places, ItemPlaceTest,
    ::testing::Values(PlaceCase{"TouchingTheEdges", {630, 360, 170, 120}, {}},
                      PlaceCase{"PastTheRightEdge", {631, 100, 170, 120}, {"3 off screen "}},
                      PlaceCase{"PastTheBottom", {600, 361, 170, 120}, {"3 off screen "}},
                      PlaceCase{"NegativeLeft", {-1, 300, 10, 10}, {"3 off screen "}},
                      PlaceCase{"Empty", {600, 300, 0, 10}, {"3 off screen "}},
                      PlaceCase{"HugeWidthDoesNotWrap", {600, 300, 0x7FFFFFFF, 10}, {"3 off screen "}},
                      PlaceCase{"SharingAnEdgeIsNoOverlap", {580, 100, 20, 120}, {}},
                      PlaceCase{"OverItem2", {579, 100, 20, 120}, {"2 overlap item 3 Item3"}}),
    [](const ::testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.pszName); });

// In the text report, item -1 prints as "built-in" and a numbered item prints with its title. The
// JSON output escapes backslashes and double quotes.
TEST(CheckScreensText, ReportLines)
{
    const std::vector<ScreenWarning> warnings = {{-1, u"", "missing picture", u"\\a.bmp"},
                                                 {2, u"Gini", "overlap", u"item 3 \"x\""}};
    EXPECT_EQ(ScreenWarningsText(warnings),
              "[screens] 2 warnings\n  built-in: missing picture \\a.bmp\n  item 2 Gini: overlap item 3 \"x\"\n");
    EXPECT_EQ(ScreenWarningsJson(warnings),
              "[{\"item\": -1, \"title\": \"\", \"problem\": \"missing picture\", \"detail\": \"\\\\a.bmp\"}, "
              "{\"item\": 2, \"title\": \"Gini\", \"problem\": \"overlap\", \"detail\": \"item 3 \\\"x\\\"\"}]");
}

} // namespace
} // namespace screens_test
