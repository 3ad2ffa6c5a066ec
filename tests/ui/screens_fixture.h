// The fixture of the screen tests: a device tree with plain coloured pictures
// of the right sizes (drawn here, so that nothing depends on the sample
// artwork), the screen font, four launch items, and the launcher's window
// whose procedure routes paint, touches, timers and view messages to the
// view manager as the launcher's does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/launcher_settings.h"
#include "tests/support/test_platform.h"
#include "ui/ui.h"

namespace screens_test {

constexpr UINT TIMER_CLOCK_ID = 12;
constexpr UINT TIMER_HOME_READY_ID = 14;

// The colour of every fixture picture, 0xRRGGBB; each picture also has a
// one-pixel white frame so that its placement and scaling show.
namespace colour {
constexpr std::uint32_t BACKGROUND = 0x1E2846;
constexpr std::uint32_t LOGO = 0x3C3C6E;
constexpr std::uint32_t GPS_OFF = 0x781E1E;
constexpr std::uint32_t GPS_ON = 0x1E781E;
constexpr std::uint32_t LAMPS[6] = {0x0000C8, 0xC80000, 0x8C5014, 0x00AA00, 0x3C8CFF, 0x808080};
constexpr std::uint32_t ANTENNAS[7] = {0x28DC28, 0x46DC28, 0x64DC28, 0x82DC28, 0xA0DC28, 0xBEDC28, 0xDCDC28};
constexpr std::uint32_t VOLUME = 0x464646;
constexpr std::uint32_t VOLUME_MUTE = 0x960096;
constexpr std::uint32_t CALL_NORMAL[3] = {0x009696, 0x969600, 0x960050};
constexpr std::uint32_t CALL_SELECTED[3] = {0x00FAFA, 0xFAFA00, 0xFA0082};
constexpr std::uint32_t POPUP_BACKGROUND = 0x323232;
constexpr std::uint32_t POPUP_ICON = 0xC87800;
constexpr std::uint32_t OK_NORMAL = 0x005AC8;
constexpr std::uint32_t OK_SELECTED = 0x0096FF;
constexpr std::uint32_t NO_NORMAL = 0xC80000;
constexpr std::uint32_t NO_SELECTED = 0xFF5050;
constexpr std::uint32_t ITEM_NORMAL[4] = {0x5A3C28, 0x285A3C, 0x3C285A, 0x5A5A28};
constexpr std::uint32_t ITEM_SELECTED[4] = {0xB4785A, 0x5AB478, 0x785AB4, 0xB4B45A};
constexpr std::uint32_t ITEM_DISABLED[4] = {0x2D2D2D, 0x373737, 0x414141, 0x4B4B4B};
} // namespace colour

constexpr int ITEM_COUNT = 4;
// Item 0 is the navigation button "Gini", configured as not enabled.
constexpr Place ITEM_PLACES[ITEM_COUNT] = {
    {30, 100, 170, 120}, {220, 100, 170, 120}, {410, 100, 170, 120}, {600, 100, 170, 120}};

// A pixel of a surface as 0xRRGGBB (the screens are opaque).
std::uint32_t Rgb(HDC hDC, int x, int y);
// A picture file of one colour with a white frame (PNG bytes, whatever the
// name says: the image kit goes by the content when the name's format fails).
void WritePicture(TestDevice& device, const std::string& strTerminalPath, int nWidth, int nHeight, std::uint32_t rgb);
// Every picture of the home screen and the popup under the flash root
// "\Residentflash", and the four items' faces.
void WriteArtwork(TestDevice& device);
// The screen font, added once per test program.
void AddScreenFont();

class ScreensTest : public TestPlatform {
protected:
    ScreensTest();
    ~ScreensTest() override;

    void OpenHome();
    void OpenPopup(const std::u16string& strText, LPARAM lLayout = POPUP_LAYOUT_OK);
    void ClosePopup();
    void Send(WPARAM wParam, LPARAM lParam, UINT uMsg = WM_USER_VIEW_NOTIFY);
    void Touch(UINT uMsg, int x, int y);
    void Tap(int x, int y);
    // Paints whatever is invalid now.
    void Paint() { PumpMessages(); }
    void SetVolumeStep(int nStep);
    void SetTime(int nHour, int nMinute, int nSecond);

    HomeView* Home() const { return ViewManager::GetInstance()->Home(); }
    PopupView* Popup() const { return ViewManager::GetInstance()->Popup(); }
    HDC Screen() { return Windows().SurfaceDC(m_hWnd); }
    std::uint32_t At(int x, int y) { return Rgb(Screen(), x, y); }
    FakeWindow& Own() { return *Windows().Window(m_hWnd); }
    // Invalidations of the window from the last Mark on.
    void Mark() { m_nMark = Own().Invalidations().size(); }
    std::vector<PaintRecord> SinceMark()
    {
        const auto& all = Own().Invalidations();
        return std::vector<PaintRecord>(all.begin() + static_cast<std::ptrdiff_t>(std::min(m_nMark, all.size())),
                                        all.end());
    }
    // The programs started by clicks, by path.
    std::vector<std::u16string> StartedPrograms();

    HWND m_hWnd = nullptr;
    LauncherSettings* m_pSettings = nullptr;
    std::vector<LaunchItem> m_items;
    size_t m_nMark = 0;
};

} // namespace screens_test
