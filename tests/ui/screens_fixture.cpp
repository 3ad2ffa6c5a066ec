/*
 * Builds a whole launcher on the test device for each screen test: it writes artwork pictures, one
 * program per item and a loaded font, fills the launcher settings with generated items, and
 * creates a window whose procedure hands paint, timer, touch and view messages to the view manager
 * singleton. Tests then drive that window through Send, Touch, Tap and Paint, and read pixels back
 * with Rgb. The constructor sets the singletons up in order and the destructor destroys them, so
 * each test starts from fresh singletons. The settings point into m_items, which the fixture owns,
 * so that pointer is cleared before the settings are destroyed.
 */
#include "tests/ui/screens_fixture.h"

#include <filesystem>
#include <random>

#include "control/program_controller.h"
#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/surface_png.h"

namespace screens_test {

namespace {

constexpr const char* NANUM_BOLD = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

// Splits 0xRRGGBB into bytes for the RGB macro; for example 0xC80000 becomes RGB(200, 0, 0).
COLORREF ToColorref(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

void Fill(HDC hDC, const RECT& rc, std::uint32_t rgb)
{
    const HBRUSH hBrush = CreateSolidBrush(ToColorref(rgb));
    FillRect(hDC, &rc, hBrush);
    DeleteObject(hBrush);
}

// Keeps only the low byte of each unit up to the terminator, which is enough for the plain ASCII
// file names used here.
std::string Narrow(const char16_t* psz)
{
    std::string str;
    for (; *psz != 0; ++psz) str += static_cast<char>(*psz);
    return str;
}

// Copies at most cchOut - 1 units and always writes a terminator, so cchOut must be at least 1.
void CopyText(WCHAR* pszOut, size_t cchOut, const std::u16string& str)
{
    const size_t n = std::min(str.size(), cchOut - 1);
    str.copy(pszOut, n);
    pszOut[n] = 0;
}

// Widens each byte by value, so only ASCII input keeps its meaning.
std::u16string Wide(const std::string& str) { return std::u16string(str.begin(), str.end()); }

// For example, item 1 with "nor" gives \Residentflash\Items\item1_nor.png.
std::string ItemFace(int nItem, const char* pszFace)
{
    return "\\Residentflash\\Items\\item" + std::to_string(nItem) + "_" + pszFace + ".png";
}

// Takes position and size from ITEM_PLACES. Item 0 is titled Gini and disabled, while every other
// item is titled ItemN and enabled, and its program, face and title names are all built from the
// index.
LaunchItem MakeItem(int nIndex)
{
    LaunchItem item{};
    const Place& place = ITEM_PLACES[nIndex];
    item.x = place.x;
    item.y = place.y;
    item.w = place.nWidth;
    item.h = place.nHeight;
    CopyText(item.title, LAUNCH_TITLE_CAPACITY, nIndex == 0 ? u"Gini" : u"Item" + Wide(std::to_string(nIndex)));
    CopyText(item.respath1, LAUNCH_PATH_CAPACITY, Wide(ItemFace(nIndex, "nor")));
    CopyText(item.respath2, LAUNCH_PATH_CAPACITY, Wide(ItemFace(nIndex, "sel")));
    CopyText(item.respath3, LAUNCH_PATH_CAPACITY, Wide(ItemFace(nIndex, "dis")));
    CopyText(item.exepath, LAUNCH_PATH_CAPACITY,
             u"\\Residentflash\\Bin\\prog" + Wide(std::to_string(nIndex)) + u".exe");
    CopyText(item.exetitle, LAUNCH_PATH_CAPACITY, u"Program" + Wide(std::to_string(nIndex)));
    CopyText(item.action, LAUNCH_ACTION_CAPACITY, u"excute");
    item.enable = nIndex == 0 ? 0 : 1;
    return item;
}

LRESULT ScreensWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    ViewManager* pViews = ViewManager::GetInstance();
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC hDC = BeginPaint(hWnd, &paint);
        pViews->Paint(hDC);
        EndPaint(hWnd, &paint);
        return 0;
    }
    // Reports the background as erased, so no default erase paints over the views.
    case WM_ERASEBKGND:
        return 1;
    case WM_TIMER:
        // The clock timer repeats. The home-ready timer is killed before the Gini button is
        // enabled, so that button is enabled only once.
        if (wParam == TIMER_CLOCK_ID) pViews->TickClock(hWnd);
        if (wParam == TIMER_HOME_READY_ID) {
            KillTimer(hWnd, TIMER_HOME_READY_ID);
            pViews->EnableGiniButton();
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_USER_VIEW_COMMAND:
    case WM_USER_VIEW_NOTIFY:
        // Returns 0 whether or not Dispatch used the message.
        pViews->Dispatch(uMsg, wParam, lParam);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

} // namespace

// Masks off the top byte, so comparisons see only 0xRRGGBB.
std::uint32_t Rgb(HDC hDC, int x, int y) { return GetSurfacePixel(hDC, x, y) & 0xFFFFFF; }

// Creates the device file first, then saves PNG data to its host path. The picture is white on its
// outer one-pixel frame and rgb inside, so a 20 by 10 picture has an 18 by 8 fill.
void WritePicture(TestDevice& device, const std::string& strTerminalPath, int nWidth, int nHeight, std::uint32_t rgb)
{
    device.WriteDeviceFile(strTerminalPath, "");
    const HDC hDC = CreateSurfaceDC(nWidth, nHeight);
    Fill(hDC, RECT{0, 0, nWidth, nHeight}, 0xFFFFFF);
    Fill(hDC, RECT{1, 1, nWidth - 1, nHeight - 1}, rgb);
    EXPECT_TRUE(SaveSurfacePng(hDC, device.HostPath(strTerminalPath))) << strTerminalPath;
    DeleteDC(hDC);
}

// Each picture is sized to its place and filled with its own colour from colour::, so a single
// pixel tells which picture is on screen. The four popup buttons all use 174 by 75.
void WriteArtwork(TestDevice& device)
{
    const std::string strRoot = "\\Residentflash";
    auto write = [&](const char16_t* pszTail, const Place& place, std::uint32_t rgb) {
        WritePicture(device, strRoot + Narrow(pszTail), place.nWidth, place.nHeight, rgb);
    };
    write(HOME_BACKGROUND_FILE, BACKGROUND_PLACE, colour::BACKGROUND);
    write(HOME_LOGO_FILE, LOGO_PLACE, colour::LOGO);
    write(GPS_PICTURE_FILES[0], GPS_PLACE, colour::GPS_OFF);
    write(GPS_PICTURE_FILES[1], GPS_PLACE, colour::GPS_ON);
    for (int i = 0; i < LAMP_COUNT; ++i) write(LAMP_PICTURE_FILES[i], LAMP_PLACE, colour::LAMPS[i]);
    for (int i = 0; i < ANTENNA_LEVELS; ++i) write(ANTENNA_PICTURE_FILES[i], ANTENNA_PLACE, colour::ANTENNAS[i]);
    write(VOLUME_NORMAL_FILE, VOLUME_PLACE, colour::VOLUME);
    write(VOLUME_MUTE_FILE, VOLUME_PLACE, colour::VOLUME_MUTE);
    for (int i = 0; i < CALL_BUTTONS; ++i) {
        write(CALL_BUTTON_SPECS[i].pszNormal, CALL_PLACE, colour::CALL_NORMAL[i]);
        write(CALL_BUTTON_SPECS[i].pszSelected, CALL_PLACE, colour::CALL_SELECTED[i]);
    }
    write(POPUP_BACKGROUND_FILE, POPUP_VIEW_PLACE, colour::POPUP_BACKGROUND);
    write(POPUP_ICON_FILE, POPUP_ICON_PLACE, colour::POPUP_ICON);
    const Place button{0, 0, 174, 75};
    write(POPUP_OK_NORMAL_FILE, button, colour::OK_NORMAL);
    write(POPUP_OK_SELECTED_FILE, button, colour::OK_SELECTED);
    write(POPUP_NO_NORMAL_FILE, button, colour::NO_NORMAL);
    write(POPUP_NO_SELECTED_FILE, button, colour::NO_SELECTED);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const Place& place = ITEM_PLACES[i];
        WritePicture(device, ItemFace(i, "nor"), place.nWidth, place.nHeight, colour::ITEM_NORMAL[i]);
        WritePicture(device, ItemFace(i, "sel"), place.nWidth, place.nHeight, colour::ITEM_SELECTED[i]);
        WritePicture(device, ItemFace(i, "dis"), place.nWidth, place.nHeight, colour::ITEM_DISABLED[i]);
    }
}

// Runs for every fixture, but adds the font only until one attempt succeeds.
void AddScreenFont()
{
    // The font file must outlive every test's device root: it lies in a
    // folder of its own for the whole program, added as the launcher adds it.
    struct FontFolder {
        FontFolder()
            : path(std::filesystem::temp_directory_path() / ("tavo-ui-font-" + std::to_string(std::random_device{}())))
        {
            std::filesystem::create_directories(path);
            std::filesystem::copy_file(NANUM_BOLD, path / "NanumGothicBold.ttf",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        ~FontFolder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
        std::filesystem::path path;
    };
    static bool s_bAdded = false;
    if (s_bAdded) return;
    // A function-local static, so the folder is created and the font copied only on the first call
    // and removed when the program ends.
    static const FontFolder s_folder;
    const std::string strRoot = GetDeviceRoot();
    // The device root is switched for the moment so that the root-relative font path resolves
    // inside the font folder, then it is restored.
    SetDeviceRoot(s_folder.path.string());
    // Stays false if adding fails, so the next fixture tries again with the same folder.
    s_bAdded = AddFontResourceW(u"\\NanumGothicBold.ttf") > 0;
    SetDeviceRoot(strRoot);
    ASSERT_TRUE(s_bAdded) << "fonts-nanum is needed";
}

ScreensTest::ScreensTest()
{
    AddScreenFont();
    WriteArtwork(*this);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        // All items are pushed before m_items.data() is handed to the settings, since a later
        // push_back could move the array.
        m_items.push_back(MakeItem(i));
        // The items' programs are there, so a click starts one and shows no notice.
        WriteDeviceFile("\\Residentflash\\Bin\\prog" + std::to_string(i) + ".exe", "program");
    }
    m_pSettings = LauncherSettings::GetInstance();
    m_pSettings->m_strNandFlash = u"\\Residentflash";
    m_pSettings->m_pItems = m_items.data();
    m_pSettings->m_nItems = ITEM_COUNT;
    SetTime(9, 5, 8);

    WNDCLASSW wc{};
    wc.lpfnWndProc = &ScreensWindowProc;
    wc.lpszClassName = u"LAUNCHER";
    RegisterClassW(&wc);
    m_hWnd = CreateWindowExW(0, u"LAUNCHER", u"Launcher", WS_VISIBLE, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, nullptr,
                             nullptr, nullptr, nullptr);
    // Both singletons are given the window only after it exists, because they send and post to it.
    ViewManager::GetInstance()->SetOwner(m_hWnd);
    ProgramController::GetInstance()->SetWindow(m_hWnd);
}

ScreensTest::~ScreensTest()
{
    // The singletons go first. The item pointer is then cleared because it points into m_items,
    // which dies with the fixture.
    ViewManager::DestroyInstance();
    ProgramController::DestroyInstance();
    m_pSettings->m_pItems = nullptr;
    m_pSettings->m_nItems = 0;
    LauncherSettings::DestroyInstance();
}

void ScreensTest::OpenHome()
{
    Send(VIEW_OPEN, VIEW_ID_HOME);
    // Paints right away so pixel checks see the home view.
    Paint();
}

void ScreensTest::OpenPopup(const std::u16string& strText, LPARAM lLayout)
{
    // As the controller shows a notice.
    Send(VIEW_OPEN, VIEW_ID_POPUP);
    // The layout is sent before the text, the same order every popup test relies on.
    Send(VIEW_POPUP_LAYOUT, lLayout);
    Send(VIEW_POPUP_TEXT, reinterpret_cast<LPARAM>(strText.c_str()));
    Paint();
}

void ScreensTest::ClosePopup()
{
    Send(VIEW_CLOSE, VIEW_ID_POPUP);
    Paint();
}

// SendMessageW returns only after the window procedure has handled the message, so its effects can
// be checked straight away.
void ScreensTest::Send(WPARAM wParam, LPARAM lParam, UINT uMsg) { SendMessageW(m_hWnd, uMsg, wParam, lParam); }

void ScreensTest::Touch(UINT uMsg, int x, int y) { SendMessageW(m_hWnd, uMsg, 0, MAKELPARAM(x, y)); }

void ScreensTest::Tap(int x, int y)
{
    Touch(WM_LBUTTONDOWN, x, y);
    // A tap is a press and a release at the same point with nothing in between.
    Touch(WM_LBUTTONUP, x, y);
}

void ScreensTest::SetVolumeStep(int nStep)
{
    HKEY hKey = nullptr;
    // Creates the volume key before SetVolume writes to it, and closes the handle at once.
    RegCreateKeyExW(HKEY_CURRENT_USER, VOLUME_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    RegCloseKey(hKey);
    ASSERT_TRUE(m_pSettings->SetVolume(nStep));
}

void ScreensTest::SetTime(int nHour, int nMinute, int nSecond)
{
    // Thursday, 5 March 2026.
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 3;
    time.wDay = 5;
    time.wDayOfWeek = 4;
    time.wHour = static_cast<WORD>(nHour);
    time.wMinute = static_cast<WORD>(nMinute);
    time.wSecond = static_cast<WORD>(nSecond);
    // Only the time of day comes from the arguments, and the date is fixed.
    Clock().SetLocalTime(time);
}

std::vector<std::u16string> ScreensTest::StartedPrograms()
{
    std::vector<std::u16string> paths;
    // Lists the paths of all process starts the device recorded, in the order they were recorded.
    for (const StartRecord& start : Processes().Starts()) paths.push_back(start.strPath);
    return paths;
}

} // namespace screens_test
