// tavo-launcher --render: integrators preview a device tree's home screen
// and popup as a PNG without a display; the preview changes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/image.h"
#include "tests/tools/tool_runner.h"

namespace fs = std::filesystem;

namespace {

// Files written here are not removed after the test, so the previews stay for inspection.
const fs::path OUTPUT_FOLDER = fs::path(TAVO_BINARY_DIR) / "screens";

// Pixels of a rendered PNG that are not black, inside a rectangle.
int InkIn(const fs::path& png, const RECT& rc)
{
    // The load gets only the file name while the device root points at the PNG's folder; the old
    // root is restored before any return.
    const std::string strRoot = GetDeviceRoot();
    SetDeviceRoot(png.parent_path().string());
    KitImage image;
    const bool bLoaded = image.Load(png.filename().u16string(), KIT_FORMAT_PNG);
    SetDeviceRoot(strRoot);
    // Returns -1 on a failed load or a size other than 800x480, so the callers' "greater than 100"
    // checks fail.
    if (!bLoaded || image.GetWidth() != 800 || image.GetHeight() != 480) return -1;
    const HDC hDC = CreateSurfaceDC(800, 480);
    image.Draw(hDC, RECT{0, 0, 800, 480});
    int nInk = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        // Masks off the top byte and counts every pixel that is not black; right and bottom are
        // exclusive.
        for (int x = rc.left; x < rc.right; ++x) nInk += (GetSurfacePixel(hDC, x, y) & 0xFFFFFF) != 0 ? 1 : 0;
    }
    DeleteDC(hDC);
    return nInk;
}

TEST(Render, SampleDeviceHomeScreenAndPopup)
{
    fs::create_directories(OUTPUT_FOLDER);
    const fs::path home = OUTPUT_FOLDER / "home.png";
    const fs::path popup = OUTPUT_FOLDER / "popup.png";
    // Old outputs are removed first so a stale file from an earlier run cannot pass the checks.
    fs::remove(home);
    fs::remove(popup);
    const std::string strDevice = Quote(TAVO_BINARY_DIR "/device");
    const std::string strCommon = " --root " + strDevice + " --time " + Quote("2026-03-05 09:05:08");

    ToolResult result =
        RunTool("tavo-launcher", "--render " + Quote(home) + strCommon + " --state " +
                                     Quote("gps=1,lamp=0,antenna=6,call=0,notice=승차 요청이 있습니다"));
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    // The clock must leave more than 100 non-black pixels in its rectangle, and so must the notice
    // text below it.
    EXPECT_GT(InkIn(home, RECT{289, 10, 412, 74}), 100) << "the clock";
    EXPECT_GT(InkIn(home, RECT{121, 358, 421, 398}), 100) << "the notice";

    result = RunTool("tavo-launcher",
                     "--render " + Quote(popup) + strCommon + " --popup " + Quote("\r\nDMB를 실행할 수 없습니다."));
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_GT(InkIn(popup, RECT{294, 115, 718, 235}), 100) << "the popup's text";
}

TEST(Render, WritesNothingUnderTheRoot)
{
    TempTree tree;
    tree.CopySampleDevice();
    const auto before = SnapshotTree(tree.Path());
    const fs::path out = tree.Path().parent_path() / (tree.Path().filename().string() + "-preview.png");
    ToolResult result = RunTool("tavo-launcher", "--render " + Quote(out) + " --root " + Quote(tree.Path()) +
                                                     " --state volume=0 --popup notice");
    EXPECT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_EQ(SnapshotTree(tree.Path()), before);
    EXPECT_TRUE(fs::exists(out));
    fs::remove(out);
}

TEST(Render, RefusesBadArgumentsAndMissingConfiguration)
{
    TempTree tree;
    const fs::path out = tree.Path() / "out.png";
    struct Case {
        std::string strArgs;
        int nStatus;
    };
    // Exit status 2 for argument errors: a bad state value, a malformed state, a date that does
    // not exist, and --render without a path. Status 1 is for a root with no configuration.
    const Case cases[] = {
        {"--render " + Quote(out) + " --state lamp=6", 2},
        {"--render " + Quote(out) + " --state gps", 2},
        {"--render " + Quote(out) + " --time " + Quote("2026-02-30 10:00:00"), 2},
        {"--render", 2},
        {"--render " + Quote(out) + " --root " + Quote(tree.Path()), 1},
    };
    for (const Case& c : cases) {
        const ToolResult result = RunTool("tavo-launcher", c.strArgs);
        EXPECT_EQ(result.nStatus, c.nStatus) << c.strArgs << "\n" << result.strErr;
        // No case may leave the output file behind.
        EXPECT_FALSE(fs::exists(out)) << c.strArgs;
    }
    EXPECT_EQ(RunTool("tavo-launcher", "--render --help").nStatus, 0);
}

} // namespace

namespace {

// Both the JSON and the text reports of the sample device must include the screens section.
TEST(CheckConfigScreens, ReportsPictureAndPlacementWarnings)
{
    TempTree tree;
    tree.CopySampleDevice();
    ToolResult result = RunTool("tavo-launcher", "--check-config --json --root " + Quote(tree.Path()));
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_NE(result.strOut.find("\"screens\": ["), std::string::npos) << result.strOut;
    result = RunTool("tavo-launcher", "--check-config --root " + Quote(tree.Path()));
    ASSERT_EQ(result.nStatus, 0) << result.strErr;
    EXPECT_NE(result.strOut.find("[screens] "), std::string::npos) << result.strOut;
}

} // namespace
