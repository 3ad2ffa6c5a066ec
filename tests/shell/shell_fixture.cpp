/*
 * Shared setup for the launcher shell tests. Each device-service call and each message to the view
 * windows is recorded as a text line in one static journal, which tests take and compare with
 * lines built by ViewEntry and InvalidateEntry. SetUp clears the journal and window state,
 * installs the view observer, and writes a fresh configuration, state record and registry volume.
 * Start then offers the device library and runs InitInstance. TearDown releases each singleton and
 * global so the next test can create the launcher again.
 */
#include "tests/shell/shell_fixture.h"

#include "control/program_controller.h"
#include "platform/registry.h"
#include "settings/device_services.h"
#include "settings/launcher_settings.h"
#include "shell/views.h"
#include "ui/view_codes.h"
#include "ui/view_manager.h"

namespace {

// Exported as the library's registration call; the CLIENT_ID it returns is what teardown later
// passes to FakeDeregister.
std::int32_t FakeRegister(std::uintptr_t)
{
    ShellTest::Journal().push_back("register");
    return CLIENT_ID;
}

std::int32_t FakeDeregister(std::int32_t nId)
{
    ShellTest::Journal().push_back("deregister " + std::to_string(nId));
    return 0;
}

std::int32_t FakeBrightness(std::int32_t nValue)
{
    ShellTest::Journal().push_back("brightness " + std::to_string(nValue));
    return 0;
}

void ObserveViews(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Code 8 carries the address of a rectangle: the journal shows the rectangle.
    if ((uMsg == 2027 || uMsg == 2028) && wParam == VIEW_INVALIDATE && lParam != 0) {
        // The rectangle behind the address is written into the text right away, so the journal
        // entry compares by value.
        const RECT* pRect = reinterpret_cast<const RECT*>(lParam);
        ShellTest::Journal().push_back(InvalidateEntry(uMsg, *pRect));
        return;
    }
    // An invalidate with lParam 0 falls through here and is journaled as a plain entry.
    ShellTest::Journal().push_back(ViewEntry(uMsg, wParam, lParam));
}

} // namespace

std::string ViewEntry(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return "view " + std::to_string(uMsg) + " " + std::to_string(wParam) + " " + std::to_string(lParam);
}

// Code 8 is written literally: (2028, {0,0,800,480}) gives "view 2028 8 0,0,800,480".
std::string InvalidateEntry(UINT uMsg, const RECT& rc)
{
    return "view " + std::to_string(uMsg) + " 8 " + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
           std::to_string(rc.right) + "," + std::to_string(rc.bottom);
}

StartScript FailingStart()
{
    StartScript script;
    script.bSucceeds = false;
    return script;
}

// A function-local static lets the free functions handed to the launcher reach the journal without
// a fixture pointer.
std::vector<std::string>& ShellTest::Journal()
{
    static std::vector<std::string> s_journal;
    return s_journal;
}

void ShellTest::SetUp()
{
    Journal().clear();
    ResetWindowState();
    g_bCallStartPending = TRUE;
    SetViewObserver(ObserveViews);
    // The system shell starts when the launcher hands the terminal back.
    Processes().ScriptStart(u"explorer.exe", StartScript{});
    WriteDeviceFile("\\ResidentFlash\\TavoCall\\TPEGDMBINFO.ENV", "tpeg");
    // Volume and BakVol both start at step 6, matching the volume in the record written below.
    SetVolumeState(6, 6);
    WriteConfiguration();
}

void ShellTest::TearDown()
{
    SetViewObserver(nullptr);
    ReleaseLauncher();
}

void ReleaseLauncher()
{
    // Releases the singletons, device services and global state the launcher set, so each test can
    // run InitInstance again.
    ProgramController::DestroyInstance();
    ViewManager::DestroyInstance();
    LauncherSettings::DestroyInstance();
    UnbindDeviceServices();
    ResetWindowState();
    ResetStartupState();
}

void ShellTest::WriteConfiguration(int nForeLauncher) { WriteLauncherConfiguration(*this, nForeLauncher); }

void WriteLauncherConfiguration(TestDevice& device, int nForeLauncher)
{
    device.WriteDeviceFile(
        CONFIG_INI, "[path]\nnandflash=\\Residentflash\n[run]\ntavocall=\\Residentflash\\TavoCall\\TavoCall.exe\n"
                    "ennavi=\\Residentflash\\enNavi\\enNavi.exe\n[setting]\ncompany=1\nForeLauncher=" +
                        std::to_string(nForeLauncher) + "\npath=" + STATE_FILE + "\n");
    // A single item entry, disabled by enable=0.
    device.WriteDeviceFile(LAUNCHER_DAT, "[0]\nx=300\ny=120\nw=150\nh=150\ntitle=Gini\nexepath=\\SDMMC\\GiNi.exe\n"
                                         "exetitle=GiNi\naction=excute\nenable=0\nerror=no\n");
    // muted 0, volume 6, brightness 3
    device.WriteDeviceFile(STATE_FILE, std::string("\0\x06\0\0\0\x03\0\0\0", 9));
}

HWND ShellTest::Start()
{
    // When m_bDeviceServices is false the library is not added, and the launcher runs without
    // device services.
    if (m_bDeviceServices) {
        Processes()
            .AddLibrary(u"MiddleWare.dll")
            .ExportFunction("RegisterClient", &FakeRegister)
            .ExportFunction("DeregisterClient", &FakeDeregister)
            .ExportFunction("SetBrightness", &FakeBrightness);
    }
    EXPECT_TRUE(InitInstance(reinterpret_cast<HINSTANCE>(std::uintptr_t{1}), SW_SHOW));
    // The main window InitInstance created is kept in m_hLauncher for later messages.
    m_hLauncher = Windows().MainWindow();
    return m_hLauncher;
}

LRESULT ShellTest::Touch(int x, int y) { return Send(WM_LBUTTONDOWN, 1, MAKELPARAM(x, y)); }

std::vector<std::string> ShellTest::Take()
{
    std::vector<std::string> taken;
    // Swapping hands over the entries and leaves the journal empty in one step, so each Take
    // returns only what happened since the last one.
    taken.swap(Journal());
    return taken;
}

std::vector<std::string> ShellTest::TakeViews()
{
    std::vector<std::string> views;
    for (const std::string& entry : Take()) {
        // Non-view entries are dropped, and because Take empties the journal, they are gone
        // afterwards too.
        if (entry.rfind("view ", 0) == 0) views.push_back(entry);
    }
    return views;
}

int ShellTest::RecordedVolume() const
{
    const auto bytes = ReadDeviceFile(STATE_FILE);
    // Fewer than five bytes counts as no record and gives -1. Byte 1 is the low byte of the
    // little-endian volume field after the muted byte.
    if (!bytes || bytes->size() < 5) return -1;
    return static_cast<unsigned char>((*bytes)[1]);
}

void ShellTest::SetVolumeState(int nVolume, int nBakVol)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                              nullptr),
              ERROR_SUCCESS);
    // nVolume indexes g_dwVolumeTable directly, so it must be a valid step; BakVol is stored as
    // the raw step number.
    const DWORD dwVolume = g_dwVolumeTable[nVolume], dwBak = static_cast<DWORD>(nBakVol);
    RegSetValueExW(hKey, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwVolume), sizeof(DWORD));
    RegSetValueExW(hKey, u"BakVol", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwBak), sizeof(DWORD));
    RegCloseKey(hKey);
}

DWORD ShellTest::RegistryVolume(const WCHAR* pszName)
{
    HKEY hKey = nullptr;
    // 0xFFFF means no answer: a missing key or, for Volume, a value that matches no step.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, KEY_READ, &hKey) != ERROR_SUCCESS) return 0xFFFF;
    DWORD dwValue = 0xFFFF, dwType = 0, cbData = sizeof dwValue;
    RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbData);
    RegCloseKey(hKey);
    // Other names are returned raw; only Volume is mapped from its wave value back to a step
    // index.
    if (std::u16string_view(pszName) != u"Volume") return dwValue;
    for (DWORD dwStep = 0; dwStep <= 10; ++dwStep) {
        if (g_dwVolumeTable[dwStep] == dwValue) return dwStep;
    }
    return 0xFFFF;
}
