// The home screen's costs against a full-frame 800x480 BitBlt between two
// contexts (the baseline): a full repaint (every picture, the texts and the
// volume step read from the registry, one BitBlt) and the clock's tick (one
// 129x80 picture, four texts, one small BitBlt). Pictures are drawn here as
// gradients of the real sizes, so the numbers do not depend on artwork.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/host/clock.h"
#include "platform/host/debug_channel.h"
#include "platform/host/sound_system.h"
#include "platform/offscreen_windows.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/surface_png.h"
#include "settings/launcher_settings.h"
#include "ui/ui.h"

namespace {

// The font is copied from the host's Nanum package; copy_file throws if it is absent.
constexpr const char* NANUM_BOLD = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

// Each UTF-16 unit is cut to a char, and backslashes become slashes, so u"\\a\\b.png" becomes
// "/a/b.png". This keeps the text only for ASCII paths.
std::string Narrow(const char16_t* psz)
{
    std::string str;
    for (; *psz != 0; ++psz) str += static_cast<char>(*psz == u'\\' ? u'/' : *psz);
    return str;
}

// A gradient picture of the element's size, written as PNG under its name.
void WritePicture(const std::filesystem::path& root, const std::string& strTail, int nWidth, int nHeight)
{
    // The tail starts with a slash, so pictures land under root/Residentflash, the directory that
    // m_strNandFlash names.
    const std::filesystem::path path = root / ("Residentflash" + strTail);
    std::filesystem::create_directories(path.parent_path());
    const HDC hDC = CreateSurfaceDC(nWidth, nHeight);
    // The picture is filled in bands eight rows tall. For nHeight 120, the band at y = 56 has red
    // 56 × 255 / 120 = 119 and blue 136.
    for (int y = 0; y < nHeight; y += 8) {
        const HBRUSH hBrush = CreateSolidBrush(RGB(y * 255 / nHeight, 64, 255 - y * 255 / nHeight));
        const RECT rc{0, y, nWidth, y + 8};
        FillRect(hDC, &rc, hBrush);
        DeleteObject(hBrush);
    }
    SaveSurfacePng(hDC, path.string());
    DeleteDC(hDC);
}

LRESULT BenchWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Only view messages go to the view manager; everything else takes the default path.
    if (uMsg == WM_USER_VIEW_COMMAND || uMsg == WM_USER_VIEW_NOTIFY) {
        ViewManager::GetInstance()->Dispatch(uMsg, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// A device root with every picture of the home screen, six launch items, the
// font and a volume step in the registry; the home view open on an offscreen
// window.
class BenchScreen {
public:
    BenchScreen()
    {
        // A random suffix keeps concurrent runs from sharing a directory.
        m_root = std::filesystem::temp_directory_path() / ("screens-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(m_root);
        SetDeviceRoot(m_root.string());
        PlatformServices services;
        services.pWindows = &m_windows;
        services.pClock = &m_clock;
        services.pDebug = &m_debug;
        services.pSound = &m_sound;
        // The services point at this object's members, so the platform relies on them for as long
        // as this object lives. It is installed before any drawing or window call.
        InstallPlatform(services);
        WriteArtwork();
        std::filesystem::copy_file(NANUM_BOLD, m_root / "NanumGothicBold.ttf");
        AddFontResourceW(u"\\NanumGothicBold.ttf");
        HKEY hKey = nullptr;
        // The volume key is created, or opened if it exists, then closed at once, so it is present
        // when the volume step is read.
        RegCreateKeyExW(HKEY_CURRENT_USER, VOLUME_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
        RegCloseKey(hKey);

        LauncherSettings* pSettings = LauncherSettings::GetInstance();
        pSettings->m_strNandFlash = u"\\Residentflash";
        pSettings->m_strNotice = u"배차 순번 요청 중입니다";
        pSettings->SetVolume(7);
        for (int i = 0; i < 6; ++i) {
            LaunchItem item{};
            // The items form a grid of three columns and two rows. For i = 4, x = 20 + 260 = 280
            // and y = 100 + 130 = 230.
            item.x = 20 + (i % 3) * 260;
            item.y = 100 + (i / 3) * 130;
            item.w = 240;
            item.h = 120;
            item.enable = 1;
            // u'0' + i gives the single digits item0 to item5. copy writes at most capacity − 1
            // units and no terminator, but item{} left the rest zero.
            const std::u16string strFace = u"\\Residentflash\\items\\item" + std::u16string(1, u'0' + i);
            (strFace + u"_nor.png").copy(item.respath1, LAUNCH_PATH_CAPACITY - 1);
            (strFace + u"_sel.png").copy(item.respath2, LAUNCH_PATH_CAPACITY - 1);
            m_items[i] = item;
            WritePicture(m_root, "/items/item" + std::to_string(i) + "_nor.png", item.w, item.h);
            WritePicture(m_root, "/items/item" + std::to_string(i) + "_sel.png", item.w, item.h);
        }
        // The settings point into this object's m_items, so the destructor clears that pointer
        // before the settings are destroyed.
        pSettings->m_pItems = m_items;
        pSettings->m_nItems = 6;

        WNDCLASSW wc{};
        wc.lpfnWndProc = &BenchWindowProc;
        wc.lpszClassName = u"LAUNCHER";
        RegisterClassW(&wc);
        m_hWnd = CreateWindowExW(0, u"LAUNCHER", u"Launcher", WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        // The owner is set before the view notifications so that the views have a window to work
        // with.
        ViewManager::GetInstance()->SetOwner(m_hWnd);
        // The home view is opened, then the call button is shown with CALL_BUTTON_TURN.
        // SendMessageW runs each step through BenchWindowProc before it returns.
        SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_OPEN, VIEW_ID_HOME);
        SendMessageW(m_hWnd, WM_USER_VIEW_NOTIFY, VIEW_CALL_SHOW, CALL_BUTTON_TURN);
    }
    ~BenchScreen()
    {
        // The view manager goes first, then the settings, and the files are removed last.
        ViewManager::DestroyInstance();
        LauncherSettings::GetInstance()->m_pItems = nullptr;
        LauncherSettings::DestroyInstance();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    HWND Window() const { return m_hWnd; }
    // This is the surface of the offscreen window, the context the views paint into.
    HDC Screen() { return m_windows.Surface(m_hWnd); }

private:
    void WriteArtwork()
    {
        // Each named picture is written at the width and height of its element's place.
        auto write = [this](const char16_t* pszTail, const Place& place) {
            WritePicture(m_root, Narrow(pszTail), place.nWidth, place.nHeight);
        };
        write(HOME_BACKGROUND_FILE, BACKGROUND_PLACE);
        write(HOME_LOGO_FILE, LOGO_PLACE);
        for (const char16_t* pszTail : GPS_PICTURE_FILES) write(pszTail, GPS_PLACE);
        for (const char16_t* pszTail : LAMP_PICTURE_FILES) write(pszTail, LAMP_PLACE);
        for (const char16_t* pszTail : ANTENNA_PICTURE_FILES) write(pszTail, ANTENNA_PLACE);
        write(VOLUME_NORMAL_FILE, VOLUME_PLACE);
        write(VOLUME_MUTE_FILE, VOLUME_PLACE);
        for (const CallButtonSpec& spec : CALL_BUTTON_SPECS) {
            write(spec.pszNormal, CALL_PLACE);
            write(spec.pszSelected, CALL_PLACE);
        }
    }

    std::filesystem::path m_root;
    OffscreenWindowSystem m_windows;
    HostClock m_clock;
    HostDebugChannel m_debug;
    HostSoundSystem m_sound{false};
    LaunchItem m_items[6]{};
    HWND m_hWnd = nullptr;
};

BenchScreen& Screen()
{
    // Being function-local and static, the screen is built on first use and shared by both
    // home-screen benchmarks; it is torn down at exit.
    static BenchScreen s_screen;
    return s_screen;
}

void BM_FullFrameBitBlt(benchmark::State& state)
{
    const HDC hTarget = CreateSurfaceDC(800, 480);
    // The baseline copies from a memory context holding an 800x480 compatible bitmap onto a
    // frame-sized surface.
    const HDC hMemDC = CreateCompatibleDC(hTarget);
    const HBITMAP hBitmap = CreateCompatibleBitmap(hTarget, 800, 480);
    const HGDIOBJ hOld = SelectObject(hMemDC, hBitmap);
    for (auto _ : state) BitBlt(hTarget, 0, 0, 800, 480, hMemDC, 0, 0, SRCCOPY);
    SelectObject(hMemDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hMemDC);
    DeleteDC(hTarget);
}
BENCHMARK(BM_FullFrameBitBlt);

void BM_HomeFullRepaint(benchmark::State& state)
{
    BenchScreen& screen = Screen();
    ViewManager* pViews = ViewManager::GetInstance();
    // Each iteration repaints every view into the window's surface.
    for (auto _ : state) pViews->Paint(screen.Screen());
}
BENCHMARK(BM_HomeFullRepaint);

void BM_ClockTick(benchmark::State& state)
{
    BenchScreen& screen = Screen();
    ViewManager* pViews = ViewManager::GetInstance();
    // One full paint before timing means the tick starts from a drawn screen.
    pViews->Paint(screen.Screen());
    for (auto _ : state) pViews->TickClock(screen.Window());
}
BENCHMARK(BM_ClockTick);

} // namespace

BENCHMARK_MAIN();
