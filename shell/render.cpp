/*
 * Implements the --render mode. RenderMain turns the command line into RenderOptions, and
 * RenderScreens swaps the process-wide platform services for an offscreen window system, a clock
 * and a debug channel, reads the configuration without keeping the reading, and opens the home
 * view in a preview window whose procedure only paints and forwards view messages. It then replays
 * the requested status as view notifications and saves the window's surface as a PNG. Before
 * returning it puts the saved services back and destroys the settings, view and controller
 * singletons.
 */
#include "shell/render.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "control/program_controller.h"
#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/host/clock.h"
#include "platform/host/debug_channel.h"
#include "platform/offscreen_windows.h"
#include "platform/services.h"
#include "platform/surface_png.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"
#include "shell/launcher.h"
#include "ui/ui.h"

namespace {

constexpr const char16_t* FONT_PATH = u"\\Residentflash\\TavoCall\\NanumGothicBold.ttf";

// The clock of a preview: one fixed moment.
class FixedClock : public IClock {
public:
    // GetTickCount always returns 0, so anything measured in ticks sees no time pass in a preview;
    // only the local time is fixed by --time.
    explicit FixedClock(const SYSTEMTIME& time) : m_time(time) {}
    void GetLocalTime(SYSTEMTIME* pTime) override { *pTime = m_time; }
    DWORD GetTickCount() override { return 0; }

private:
    SYSTEMTIME m_time;
};

// The step RenderScreens installs for the screens through SetVolumeStepSource(&PreviewVolume); it
// is reset to no source once the screens are gone.
int g_nPreviewVolume = 0;
int PreviewVolume() { return g_nPreviewVolume; }

// Only painting and the two view messages go to the view manager; every other message, and every
// message while no view manager exists, gets the default handling.
LRESULT PreviewWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    ViewManager* pViews = ViewManager::GetInstance();
    if (pViews == nullptr) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC hDC = BeginPaint(hWnd, &paint);
        pViews->Paint(hDC);
        EndPaint(hWnd, &paint);
        return 0;
    }
    case WM_USER_VIEW_COMMAND:
    case WM_USER_VIEW_NOTIFY:
        pViews->Dispatch(uMsg, wParam, lParam);
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}

// The step the launcher shows after start: the record's step (0 when muted
// or when the configuration mutes), else what the registry already holds,
// which a preview does not open: 0.
int StartVolumeStep(const LauncherSettings& settings, const SettingsRecord& record)
{
    if (record.muted == 1 || settings.m_nConfigMute == 1) return 0;
    return record.volume >= 0 && record.volume <= 10 ? record.volume : 0;
}

// Accepts only plain digits, with no sign or spaces, so "07" gives 7 and "+7" fails. At most 9
// digits keeps the value at or below 999999999, so the sum cannot overflow an int. *pnValue is
// untouched on failure.
bool ParseInt(const std::string& strText, int nLow, int nHigh, int* pnValue)
{
    if (strText.empty() || strText.size() > 9) return false;
    int nValue = 0;
    for (char ch : strText) {
        if (ch < '0' || ch > '9') return false;
        nValue = nValue * 10 + (ch - '0');
    }
    if (nValue < nLow || nValue > nHigh) return false;
    *pnValue = nValue;
    return true;
}

// Sends only the fields that were given. Each call value becomes its own notification, in the
// order given, so "call=0,call=2" shows both.
void SendStatus(HWND hWnd, const RenderOptions& options)
{
    if (options.nGps) SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_GPS_STATE, *options.nGps);
    if (options.nLamp) SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_LAMP_INDEX, *options.nLamp);
    if (options.nAntenna) SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_ANTENNA_LEVEL, *options.nAntenna);
    for (int nCall : options.calls) SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_CALL_SHOW, nCall);
    if (options.strPopup) {
        // As the launcher shows a notice of its own.
        SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_OPEN, VIEW_ID_POPUP);
        SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_POPUP_LAYOUT, POPUP_LAYOUT_OK);
        SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_POPUP_TEXT, reinterpret_cast<LPARAM>(options.strPopup->c_str()));
    }
}

int Usage(int nCode)
{
    std::printf("usage: tavo-launcher --render FILE.png [--root DIR] [--time \"YYYY-MM-DD HH:MM:SS\"]\n"
                "                     [--state gps=1,lamp=0,antenna=4,call=0,volume=5,notice=TEXT] [--popup TEXT]\n"
                "Draws the home screen of the device tree DIR (and the popup with TEXT) to FILE.png\n"
                "with the launcher's own screen code, without a display, writing nothing under DIR.\n"
                "  --time    the clock's time (default: now)\n"
                "  --state   status shown: gps 0/1, lamp 0..5, antenna 0..6, call 0..2 (repeatable),\n"
                "            volume 0..10 (default: the step the launcher sets at start), notice text last\n");
    return nCode;
}

} // namespace

// The %2d fields also take one digit, so "7-5" in the date is read as month 7, day 5.
bool ParseRenderTime(const std::string& strText, SYSTEMTIME* pTime)
{
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
    char chEnd = 0;
    // Anything after the seconds fills chEnd and makes sscanf return 7, so trailing text is
    // rejected.
    if (std::sscanf(strText.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &nYear, &nMonth, &nDay, &nHour, &nMinute, &nSecond,
                    &chEnd) != 6) {
        return false;
    }
    using namespace std::chrono;
    // date.ok() rejects month 13, day 31 of a 30-day month and day 29 of February outside leap
    // years.
    const year_month_day date{year{nYear}, month{static_cast<unsigned>(nMonth)}, day{static_cast<unsigned>(nDay)}};
    // 1601 is the first year SYSTEMTIME can hold.
    if (!date.ok() || nYear < 1601 || nHour > 23 || nMinute > 59 || nSecond > 59) return false;
    *pTime = SYSTEMTIME{};
    pTime->wYear = static_cast<WORD>(nYear);
    pTime->wMonth = static_cast<WORD>(nMonth);
    pTime->wDay = static_cast<WORD>(nDay);
    // c_encoding numbers Sunday 0 to Saturday 6, the same numbering as wDayOfWeek.
    pTime->wDayOfWeek = static_cast<WORD>(weekday{sys_days{date}}.c_encoding());
    pTime->wHour = static_cast<WORD>(nHour);
    pTime->wMinute = static_cast<WORD>(nMinute);
    pTime->wSecond = static_cast<WORD>(nSecond);
    return true;
}

// For example, "gps=1,call=0,notice=a,b" sets nGps to 1, appends call 0, and makes the notice
// "a,b". A repeated gps, lamp, antenna or volume keeps the last value, and a trailing comma ends
// the loop without an error.
bool ParseRenderState(const std::string& strText, RenderOptions* pOptions, std::string* pError)
{
    size_t nPos = 0;
    while (nPos < strText.size()) {
        // notice= is recognised only at the start of a field and takes everything after it, commas
        // included.
        if (strText.compare(nPos, 7, "notice=") == 0) {
            pOptions->strNotice = Utf8ToWide(strText.substr(nPos + 7));
            return true;
        }
        const size_t nComma = strText.find(',', nPos);
        const std::string strField =
            strText.substr(nPos, nComma == std::string::npos ? std::string::npos : nComma - nPos);
        nPos = nComma == std::string::npos ? strText.size() : nComma + 1;
        const size_t nEqual = strField.find('=');
        const std::string strName = strField.substr(0, nEqual);
        const std::string strValue = nEqual == std::string::npos ? "" : strField.substr(nEqual + 1);
        int nValue = 0;
        bool bOk = false;
        if (strName == "gps" && (bOk = ParseInt(strValue, 0, 1, &nValue))) pOptions->nGps = nValue;
        if (strName == "lamp" && (bOk = ParseInt(strValue, 0, 5, &nValue))) pOptions->nLamp = nValue;
        if (strName == "antenna" && (bOk = ParseInt(strValue, 0, 6, &nValue))) pOptions->nAntenna = nValue;
        if (strName == "call" && (bOk = ParseInt(strValue, 0, 2, &nValue))) pOptions->calls.push_back(nValue);
        if (strName == "volume" && (bOk = ParseInt(strValue, 0, 10, &nValue))) pOptions->nVolume = nValue;
        // An unknown name, a field without '=', an empty field and an out-of-range value all end
        // here. Fields parsed earlier stay set in *pOptions.
        if (!bOk) {
            *pError = "bad --state field \"" + strField + "\"";
            return false;
        }
    }
    return true;
}

int RenderScreens(const RenderOptions& options, std::string* pError)
{
    OffscreenWindowSystem windows;
    HostClock hostClock;
    // Built even without --time, but installed only when a time was given; otherwise the host's
    // clock is used.
    FixedClock fixedClock(options.time.value_or(SYSTEMTIME{}));
    HostDebugChannel debug;
    const PlatformServices saved = Platform();
    PlatformServices services;
    services.pWindows = &windows;
    services.pClock = options.time ? static_cast<IClock*>(&fixedClock) : &hostClock;
    services.pDebug = &debug;
    InstallPlatform(services);

    int nStatus = 1;
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    // The configuration as the launcher reads it; the reading is discarded
    // so that nothing is written back under the root.
    ConfigReading reading;
    if (pSettings != nullptr) {
        reading = pSettings->ReadConfig();
        // Discarding the reading keeps the load from writing anything back under the device root.
        reading.Discard();
    }
    if (pSettings == nullptr || !reading.strFailedFile.empty()) {
        *pError = "cannot open " + WideToUtf8(reading.strFailedFile) + " (" + ResolvePath(reading.strFailedFile) + ")";
    } else {
        // The font is added before the window is made, so the screens can draw with it.
        AddFontResourceW(FONT_PATH);
        if (options.strNotice) pSettings->m_strNotice = *options.strNotice;
        // A volume from --state wins over the step the launcher would set at start.
        g_nPreviewVolume = options.nVolume.value_or(StartVolumeStep(*pSettings, reading.record));
        SetVolumeStepSource(&PreviewVolume);

        WNDCLASSW wc{};
        wc.lpfnWndProc = &PreviewWindowProc;
        // The class has the launcher's name but the preview procedure, so the screens talk to a
        // window that only paints and dispatches.
        wc.lpszClassName = LAUNCHER_CLASS;
        RegisterClassW(&wc);
        const HWND hWnd = CreateWindowExW(0, LAUNCHER_CLASS, LAUNCHER_TITLE, WS_VISIBLE, 0, 0, LAUNCHER_WIDTH,
                                          LAUNCHER_HEIGHT, nullptr, nullptr, nullptr, nullptr);
        ViewManager* pViews = ViewManager::GetInstance();
        if (hWnd == nullptr || pViews == nullptr) {
            *pError = "cannot make the preview window";
        } else {
            // The owner is set before VIEW_OPEN so the home view has its window when it opens.
            pViews->SetOwner(hWnd);
            SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_OPEN, VIEW_ID_HOME);
            SendStatus(hWnd, options);
            // Runs the work the notifications left queued in the offscreen window system before
            // the surface is read.
            windows.RunPending();
            if (SaveSurfacePng(windows.Surface(hWnd), options.strOutput)) {
                nStatus = 0;
            } else {
                *pError = "cannot write " + options.strOutput;
            }
        }
        // The singletons are destroyed before the volume source is cleared, so the screens never
        // read a missing source.
        ViewManager::DestroyInstance();
        ProgramController::DestroyInstance();
        SetVolumeStepSource(nullptr);
    }
    // The settings are destroyed whether or not the configuration loaded.
    LauncherSettings::DestroyInstance();
    InstallPlatform(saved);
    return nStatus;
}

// --render anywhere on the line selects this mode, so main checks for it before parsing any of its
// own options.
bool IsRenderCall(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--render") == 0) return true;
    }
    return false;
}

int RenderMain(int argc, char** argv)
{
    // --help anywhere wins over every other argument, even a wrong one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return Usage(0);
    }
    RenderOptions options;
    std::string strError;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        // An option that needs a value but comes last fails the checks below and is reported as
        // incomplete.
        const bool bValue = i + 1 < argc;
        if (strArg == "--render" && bValue) {
            options.strOutput = argv[++i];
        } else if (strArg == "--root" && bValue) {
            SetDeviceRoot(argv[++i]);
        } else if (strArg == "--time" && bValue) {
            SYSTEMTIME time{};
            if (!ParseRenderTime(argv[++i], &time)) {
                std::fprintf(stderr, "tavo-launcher: bad --time \"%s\"\n", argv[i]);
                return Usage(2);
            }
            options.time = time;
        } else if (strArg == "--state" && bValue) {
            if (!ParseRenderState(argv[++i], &options, &strError)) {
                std::fprintf(stderr, "tavo-launcher: %s\n", strError.c_str());
                return Usage(2);
            }
        } else if (strArg == "--popup" && bValue) {
            options.strPopup = Utf8ToWide(argv[++i]);
        } else {
            std::fprintf(stderr, "tavo-launcher: unknown or incomplete argument %s\n", strArg.c_str());
            return Usage(2);
        }
    }
    // Without --render FILE there is nowhere to write, so the usage text is printed with code 2.
    if (options.strOutput.empty()) return Usage(2);
    const int nStatus = RenderScreens(options, &strError);
    if (nStatus != 0) std::fprintf(stderr, "tavo-launcher: %s\n", strError.c_str());
    return nStatus;
}
