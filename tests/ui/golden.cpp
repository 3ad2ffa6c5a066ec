/*
 * Compares a rendered screen surface with a stored PNG. MatchesGolden rewrites the golden when
 * TAVO_UPDATE_GOLDEN is exactly "1". Otherwise it loads the golden through the image kit onto a
 * screen-sized surface and counts the pixels whose colour channels differ by more than a
 * tolerance. It fails only when that count is over a pixel budget, and then writes the actual
 * image and a red-on-grey diff under the build folder. The golden is read through the test
 * device's file system and is used only if it is exactly the screen's size.
 */
#include "tests/ui/golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/drawing.h"
#include "platform/image.h"
#include "platform/surface_png.h"
#include "ui/view_codes.h"

namespace screens_test {

namespace {

// Text edges may differ a little between font library builds; pictures and
// boxes never do.
constexpr int CHANNEL_TOLERANCE = 40;
// A screen passes with up to 200 pixels outside the tolerance.
constexpr int MAX_DIFFERING_PIXELS = 200;

// Shifts 0, 8 and 16 select the three colour bytes; the top byte is never read by Near.
int Channel(std::uint32_t argb, int nShift) { return static_cast<int>((argb >> nShift) & 0xFF); }

// Each channel must be within 40: 100 against 140 is near, while 100 against 141 is not.
bool Near(std::uint32_t a, std::uint32_t b)
{
    for (int nShift : {0, 8, 16}) {
        if (std::abs(Channel(a, nShift) - Channel(b, nShift)) > CHANNEL_TOLERANCE) return false;
    }
    return true;
}

std::filesystem::path OutputFolder() { return std::filesystem::path(TAVO_BINARY_DIR) / "screens" / "golden"; }

// The golden decoded by the image kit onto a surface of the screen's size;
// null when there is no golden.
HDC LoadGolden(TestDevice& device, const std::filesystem::path& golden)
{
    // An unreadable or absent file gives null, which the caller handles the same as an unusable
    // golden.
    std::ifstream in(golden, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes are copied into the device's file system at \golden.png so KitImage can load them
    // from a device path; each call overwrites that file.
    device.WriteDeviceFile("\\golden.png", bytes);
    KitImage image;
    // A golden that does not decode or has the wrong size counts as no golden.
    if (!image.Load(u"\\golden.png", KIT_FORMAT_PNG) || image.GetWidth() != SCREEN_WIDTH ||
        image.GetHeight() != SCREEN_HEIGHT) {
        return nullptr;
    }
    const HDC hDC = CreateSurfaceDC(SCREEN_WIDTH, SCREEN_HEIGHT);
    image.Draw(hDC, RECT{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT});
    return hDC;
}

// Checks every pixel with no early exit, so the failure message can report the full count.
int CountDiffering(HDC hActual, HDC hGolden)
{
    int nDiffering = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (!Near(GetSurfacePixel(hActual, x, y), GetSurfacePixel(hGolden, x, y))) ++nDiffering;
        }
    }
    return nDiffering;
}

// Differing pixels in red over a dimmed copy of the golden; drawn only for a
// mismatch, pixel by pixel through the drawing layer.
void DrawDiff(HDC hActual, HDC hGolden, HDC hDiff)
{
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const std::uint32_t golden = GetSurfacePixel(hGolden, x, y);
            const bool bSame = Near(GetSurfacePixel(hActual, x, y), golden);
            // Dividing the sum by 12 gives a quarter of the average, so white becomes 765 / 12 =
            // 63, a dim grey.
            const int nGrey = (Channel(golden, 0) + Channel(golden, 8) + Channel(golden, 16)) / 12;
            const COLORREF colour = bSame ? RGB(nGrey, nGrey, nGrey) : RGB(255, 0, 0);
            // One brush is created per pixel and deleted right after its fill.
            const HBRUSH hBrush = CreateSolidBrush(colour);
            const RECT rc{x, y, x + 1, y + 1};
            FillRect(hDiff, &rc, hBrush);
            DeleteObject(hBrush);
        }
    }
}

} // namespace

::testing::AssertionResult MatchesGolden(TestDevice& device, HDC hScreen, const std::string& strName)
{
    const std::filesystem::path golden =
        std::filesystem::path(TAVO_SOURCE_DIR) / "tests/ui/golden" / (strName + ".png");
    std::filesystem::create_directories(OutputFolder());
    const std::filesystem::path actual = OutputFolder() / (strName + ".actual.png");
    const char* pszUpdate = std::getenv("TAVO_UPDATE_GOLDEN");
    // Any other value, "0" included, compares against the golden instead.
    if (pszUpdate != nullptr && std::string(pszUpdate) == "1") {
        SaveSurfacePng(hScreen, golden.string());
        // The update mode always succeeds, whatever was drawn.
        return ::testing::AssertionSuccess() << "golden rewritten: " << golden;
    }
    const HDC hGolden = LoadGolden(device, golden);
    if (hGolden == nullptr) {
        // The actual image is saved so it can be inspected or stored as the new golden.
        SaveSurfacePng(hScreen, actual.string());
        return ::testing::AssertionFailure() << "no usable golden " << golden << "; the actual image is " << actual
                                             << " (TAVO_UPDATE_GOLDEN=1 stores it)";
    }
    const int nDiffering = CountDiffering(hScreen, hGolden);
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    // A screen within budget writes no files.
    if (nDiffering > MAX_DIFFERING_PIXELS) {
        const std::filesystem::path diff = OutputFolder() / (strName + ".diff.png");
        const HDC hDiff = CreateSurfaceDC(SCREEN_WIDTH, SCREEN_HEIGHT);
        DrawDiff(hScreen, hGolden, hDiff);
        SaveSurfacePng(hScreen, actual.string());
        SaveSurfacePng(hDiff, diff.string());
        DeleteDC(hDiff);
        result = ::testing::AssertionFailure()
                 << nDiffering << " pixels differ from " << golden << "; actual " << actual << ", diff " << diff;
    }
    // The golden surface is released on both the pass and the fail path.
    DeleteDC(hGolden);
    return result;
}

} // namespace screens_test
