/*
 * Starts the launcher. WinMain adds the font and calls InitInstance, which refuses to run when a
 * named "Launcher" mutex already exists, registers the window class and the two broadcast
 * messages, prepares files and registry values for other programs, and creates the window. The
 * message loop then runs until WM_QUIT, and its wParam becomes the exit code. ResetStartupState
 * undoes the process-wide values so that tests can call InitInstance again.
 */
#include "platform/debug.h"
#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/kernel_object.h"
#include "platform/process_system.h"
#include "platform/registry.h"
#include "platform/window_system.h"
#include "settings/device_services.h"
#include "shell/launcher.h"

HINSTANCE g_hInstance = nullptr;
HANDLE g_hInstanceMutex = nullptr;
UINT g_uMmsBroadcast = 0;
UINT g_uZizoBroadcast = 0;
ServiceHooks g_serviceHooks;

namespace {

// Three copy attempts with a one-second pause after each failure, the last included, hold start-up
// back for up to about three seconds when the file never copies.
constexpr int TPEG_COPY_ATTEMPTS = 3;
constexpr DWORD TPEG_RETRY_PAUSE_MS = 1000;

ATOM RegisterLauncherClass(HINSTANCE hInstance)
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LauncherWndProc;
    wc.hInstance = hInstance;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = LAUNCHER_CLASS;
    return RegisterClassW(&wc);
}

// GiNi reads these when it starts; they are written only where GiNi is installed.
void WriteGiNiValues()
{
    HKEY hKey = nullptr;
    // The key is only opened, never created, so a device without it gets no values.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\MMS\\GiNi", 0, 0, &hKey) != ERROR_SUCCESS) return;
    const DWORD dwVolumeType = 4;
    const DWORD dwMenuType = 1;
    RegSetValueExW(hKey, u"VolumeType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwVolumeType), sizeof(DWORD));
    RegSetValueExW(hKey, u"MenuType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwMenuType), sizeof(DWORD));
    RegCloseKey(hKey);
}

void CopyTrafficInfo()
{
    for (int i = 0; i < TPEG_COPY_ATTEMPTS; ++i) {
        if (CopyFileW(u"\\ResidentFlash\\TavoCall\\TPEGDMBINFO.ENV", u"\\TPEGDMBINFO.ENV", FALSE)) return;
        Sleep(TPEG_RETRY_PAUSE_MS);
    }
}

void PrepareGnx()
{
    // Does nothing unless the navigation program is on the card.
    if (GetFileAttributesW(u"\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe") == INVALID_FILE_ATTRIBUTES) return;
    WriteDeviceIdentity();
    if (!CopyFileW(u"\\Residentflash\\programs\\Tpegdec_tdc_3D.dll", u"\\Windows\\Tpegdec_tdc.dll", FALSE)) {
        NKDbgPrintfW(u"Fail to SetTPEG3Dll %d\r\n", GetLastError());
    }
}

} // namespace

BOOL InitInstance(HINSTANCE hInstance, int nCmdShow)
{
    g_hInstance = hInstance;

    // The mutex only marks that a launcher exists; it is never waited on.
    g_hInstanceMutex = CreateMutexW(nullptr, TRUE, u"Launcher");
    // The error is read right after CreateMutexW, before ReleaseMutex can change it.
    const DWORD dwError = GetLastError();
    // The handle stays open, so the named mutex lasts as long as this process does.
    if (g_hInstanceMutex != nullptr) ReleaseMutex(g_hInstanceMutex);
    // A second launcher returns FALSE here, and WinMain exits with 0.
    if (dwError == ERROR_ALREADY_EXISTS) return FALSE;

    if (RegisterLauncherClass(hInstance) == 0) return FALSE;
    g_uMmsBroadcast = RegisterWindowMessageW(u"MMS_MSG_BROADCAST");
    g_uZizoBroadcast = RegisterWindowMessageW(u"ZIZOZUVIDAVIV_MSG_BROADCAST");
    WriteGiNiValues();
    CopyTrafficInfo();
    PrepareGnx();

    HWND hWnd = CreateWindowExW(0, LAUNCHER_CLASS, LAUNCHER_TITLE, WS_VISIBLE, 0, 0, LAUNCHER_WIDTH, LAUNCHER_HEIGHT,
                                nullptr, nullptr, hInstance, nullptr);
    if (hWnd == nullptr) return FALSE;
    ShowWindow(hWnd, nCmdShow);
    UpdateWindow(hWnd);
    return TRUE;
}

int WinMain(HINSTANCE hInstance, HINSTANCE, const WCHAR*, int nCmdShow)
{
    // The font is added before the window exists, so the screens' first paint can use it.
    AddFontResourceW(u"\\Residentflash\\TavoCall\\NanumGothicBold.ttf");
    if (!InitInstance(hInstance, nCmdShow)) return 0;

    MSG msg{};
    int nResult = 0;
    // A failing GetMessage (-1) ends the loop instead of spinning on it.
    while ((nResult = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // The clock ticks every second, so a live loop passes here often.
        if (g_serviceHooks.pfnLoopPass != nullptr) g_serviceHooks.pfnLoopPass();
    }
    // A normal WM_QUIT gives the code passed to PostQuitMessage (0 or 18), and a GetMessage
    // failure gives 1.
    return nResult == 0 ? static_cast<int>(msg.wParam) : 1;
}

void ResetStartupState()
{
    // Closing the handle removes the named mutex, so a later InitInstance in this process does not
    // see ERROR_ALREADY_EXISTS.
    if (g_hInstanceMutex != nullptr) CloseHandle(g_hInstanceMutex);
    g_hInstanceMutex = nullptr;
    g_hInstance = nullptr;
    g_uMmsBroadcast = 0;
    g_uZizoBroadcast = 0;
}
