#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "control/notices.h"
#include "control/program_controller.h"
#include "platform/atomic_file.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window_system.h"
#include "settings/device_services.h"
#include "settings/launcher_settings.h"
#include "shell/check_limits.h"
#include "shell/launcher.h"
#include "shell/views.h"
#include "shell/window_handlers.h"
#include "ui/view_manager.h"

namespace {

constexpr const char16_t* NAMING_DONE = u"SDMMC\\NAM_COMPLETE";
constexpr const char16_t* NAMING_PROGRAM = u"SDMMC\\QD9_Naming.exe";
constexpr const char16_t* NAMING_EXE_NAME = u"QD9_Naming.exe";
constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 1;
constexpr int VERSION_BUILD = 20;

void HideTaskBar()
{
    if (HWND hTaskBar = FindWindowW(TASKBAR_CLASS, nullptr)) ShowWindow(hTaskBar, SW_HIDE);
}

// A device leaves the factory with the naming program on its card. Once it
// has named the device it leaves NAM_COMPLETE behind and is removed; until
// then it runs instead of the launcher.
void HandleNamingProgram(LauncherSettings& settings, ProgramController& controller, HWND hWnd)
{
    const bool bNamed = settings.FileExists(NAMING_DONE);
    if (bNamed) DeleteFileW(NAMING_DONE);
    if (!settings.FileExists(NAMING_PROGRAM)) return;
    if (bNamed) {
        DeleteFileW(NAMING_PROGRAM);
        return;
    }
    if (!controller.IsProcessRunning(NAMING_EXE_NAME) && !controller.StartProgram(NAMING_PROGRAM, u"")) {
        MessageBoxW(hWnd, u"나밍 프로그램을 실행할 수 없습니다.", NAMING_PROGRAM, MB_OK | MB_ICONEXCLAMATION);
    }
    controller.Execute(ACTION_EXIT_TO_DESKTOP);
}

void ApplyBrightness(int nLevel)
{
    DeviceSetBrightness(BrightnessRequest(nLevel));
    if (!WriteBrightnessFile(nLevel)) NKDbgPrintfW(u"[E] brightness file not written: %hs\r\n", std::strerror(errno));
}

void OpenHomeView(HWND hWnd) { SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_OPEN, VIEW_ID_HOME); }

// The error box speaks to whoever stands at the terminal; the log and the
// service manager are told which file is missing, and why, before the box
// waits for its tap. The files are read again the way the failed load read
// them; forgetting them writes nothing back.
void ReportMissingConfiguration()
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) return;
    ConfigReading reading = pSettings->ReadConfig();
    const std::string strProblem = LoadProblem(reading);
    reading.Discard();
    if (reading.strFailedFile.empty()) return;
    std::string strReason = "configuration missing: cannot open " + WideToUtf8(reading.strFailedFile) + " (" +
                            ResolvePath(reading.strFailedFile) + ")";
    if (!strProblem.empty()) strReason += ": " + strProblem;
    NKDbgPrintfW(u"%s\r\n", Utf8ToWide(strReason).c_str());
    if (g_serviceHooks.pfnConfigMissing != nullptr) g_serviceHooks.pfnConfigMissing(strReason.c_str());
}

int LoadConfiguration(HWND hWnd)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    return pSettings != nullptr ? pSettings->LoadConfig(hWnd, g_hInstance) : 0;
}

} // namespace

// The file is replaced whole (written aside, flushed, renamed over the old
// one), never deleted and created anew: the ignition may cut the power at
// any moment of the start, and a deleted or half-written file would be all
// the peers find.
bool WriteVersionFile()
{
    std::u16string strPath = LAUNCHER_PROGRAM_PATH;
    strPath = strPath.substr(0, strPath.rfind(u'\\')) + u"\\version.ini";
    char szVersion[32];
    const int cbVersion =
        std::snprintf(szVersion, sizeof szVersion, "version v%d.%d.%d", VERSION_MAJOR, VERSION_MINOR, VERSION_BUILD);
    return ReplaceFile949(WideToAnsi(strPath), std::string_view(szVersion, static_cast<size_t>(cbVersion)));
}

LRESULT OnCreate(HWND hWnd)
{
    HideTaskBar();
    ViewManager* pViews = ViewManager::GetInstance();
    if (pViews == nullptr) return 0;
    pViews->SetOwner(hWnd);
    ProgramController* pController = ProgramController::GetInstance();
    if (pController == nullptr) return 0;
    pController->SetWindow(hWnd);

    if (LauncherSettings* pSettings = LauncherSettings::GetInstance())
        HandleNamingProgram(*pSettings, *pController, hWnd);

    const int nLevel = LoadConfiguration(hWnd);
    if (nLevel != 0) {
        if (!WriteVersionFile()) NKDbgPrintfW(u"[E] version.ini not written: %hs\r\n", std::strerror(errno));
        OpenHomeView(hWnd);
        SetTimer(hWnd, TIMER_NAV_START, NAV_START_MS, nullptr);
        SetTimer(hWnd, TIMER_HOME_READY, HOME_READY_MS, nullptr);
        SetTimer(hWnd, TIMER_CALL_START, CALL_START_MS, nullptr);
        SetTimer(hWnd, TIMER_CLOCK, CLOCK_MS, nullptr);
    } else {
        ReportMissingConfiguration();
        MessageBoxW(hWnd, u"시스템 설정 파일을 찾을 수 없습니다.", u"오류", MB_OK);
        PostQuitMessage(EXIT_CONFIG_MISSING);
    }

    BindDeviceServices();
    g_nClientId = DeviceRegisterClient(hWnd);
    g_uKelvarBroadcast = RegisterWindowMessageW(u"WM_KELVAR_BROADCAST");
    g_uPowerModeChange = RegisterWindowMessageW(u"WM_POWER_MODE_CHANGE");
    ApplyBrightness(nLevel);
    NKDbgPrintfW(u"\r\n *** TIMER_DMB_CHECK *** \r\n");
    SetTimer(hWnd, TIMER_DMB_CHECK, DMB_CHECK_MS, nullptr);
    return 0;
}

LRESULT OnDestroy(HWND hWnd)
{
    if (LauncherSettings* pSettings = LauncherSettings::GetInstance()) pSettings->SaveState();
    ProgramController::DestroyInstance();
    ViewManager::DestroyInstance();
    LauncherSettings::DestroyInstance();
    if (g_nClientId != -1) DeviceDeregisterClient(g_nClientId);
    UnbindDeviceServices();
    if (HWND hDtg = FindWindowW(nullptr, u"TavoDTG")) PostMessageW(hDtg, WM_QUIT, 0, 0);
    PostQuitMessage(EXIT_TO_DESKTOP);
    return 0;
}

void OnReloadConfig(HWND hWnd)
{
    LauncherSettings::DestroyInstance();
    if (ViewManager* pViews = ViewManager::GetInstance()) pViews->CloseView(VIEW_ID_HOME);
    const int nLevel = LoadConfiguration(hWnd);
    // Without a configuration the launcher stays without a home view until a
    // later reload succeeds.
    if (nLevel == 0) return;
    ApplyBrightness(nLevel);
    OpenHomeView(hWnd);
}
