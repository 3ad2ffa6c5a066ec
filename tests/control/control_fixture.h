// The controller on the test platform: the launcher's window with a recording
// window procedure, the settings filled directly, peers created by the tests.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/control.h"
#include "settings/launcher_settings.h"
#include "tests/support/test_platform.h"

// The settings record file the tests give the settings object.
constexpr const char* STATE_FILE = "\\Residentflash\\TavoCall\\Launcher\\state.dat";
constexpr const char16_t* STATE_FILE_W = u"\\Residentflash\\TavoCall\\Launcher\\state.dat";
constexpr const char16_t* CALL_PATH = u"\\Residentflash\\TavoCall\\TavoCall.exe";
constexpr const char16_t* NAV_PATH = u"\\SDMMC\\SpeedNavi_GiNi\\Bin\\GiNi_CKVR.exe";
constexpr const char16_t* ALT_NAV_PATH = u"\\Residentflash\\SKNavi\\SKNavi.exe";

// One call of the view hook.
struct ViewDispatchRecord {
    UINT uMsg;
    WPARAM wParam;
    RECT rect; // what lParam pointed to, for code 8
};

// "post 1325 803 6", "show 5", "foreground", "send-timeout 74 kind 1069 data 03000000".
std::string Describe(const WindowEvent& event);
std::vector<std::string> DescribeAll(const std::vector<WindowEvent>& events);
std::string Hex(const std::string& bytes);

// The process family with a hook on Sleep: other programs act while the
// launcher sleeps.
class SleepHookProcesses : public IProcessSystem {
public:
    explicit SleepHookProcesses(IProcessSystem& inner) : m_inner(inner) {}
    std::unique_ptr<KernelObject> StartProcess(const std::u16string& strPath, const std::u16string& strParams,
                                               DWORD* pError) override
    {
        return m_inner.StartProcess(strPath, strParams, pError);
    }
    std::vector<std::u16string> ListProcessNames() override { return m_inner.ListProcessNames(); }
    std::unique_ptr<KernelObject> CreateNamedMutex(const std::u16string& strName, bool* pAlreadyExists,
                                                   DWORD* pError) override
    {
        return m_inner.CreateNamedMutex(strName, pAlreadyExists, pError);
    }
    HMODULE LoadLibrary(const std::u16string& strName, DWORD* pError) override
    {
        return m_inner.LoadLibrary(strName, pError);
    }
    void* GetProcAddress(HMODULE hModule, const std::string& strName) override
    {
        return m_inner.GetProcAddress(hModule, strName);
    }
    BOOL FreeLibrary(HMODULE hModule) override { return m_inner.FreeLibrary(hModule); }
    void Sleep(DWORD dwMilliseconds) override
    {
        m_inner.Sleep(dwMilliseconds);
        if (m_onSleep) m_onSleep();
    }

    std::function<void()> m_onSleep;

private:
    IProcessSystem& m_inner;
};

class ControlTest : public TestPlatform {
public:
    void OnSleep(std::function<void()> onSleep) { m_sleepHook.m_onSleep = std::move(onSleep); }

    void SetUp() override;
    void TearDown() override;

    ProgramController& Controller() { return *m_pController; }
    LauncherSettings& Settings() { return *m_pSettings; }
    HWND LauncherHandle() const { return m_hLauncher; }
    FakeWindow& Launcher() { return *Windows().Window(m_hLauncher); }
    FakeWindow& Peer(HWND hWnd) { return *Windows().Window(hWnd); }

    // The peers of the terminal with their real identities; Effects lists
    // what each of them heard.
    FakeWindow& AddTracked(const WCHAR* pszClass, const WCHAR* pszTitle);
    FakeWindow& AddCall() { return AddTracked(nullptr, u"TavoCall"); }
    FakeWindow& AddSkNavi() { return AddTracked(u"SDL_ipc", u"SKNavi"); }
    FakeWindow& AddGiNi() { return AddTracked(nullptr, u"GiNi"); }
    FakeWindow& AddDmb(bool bVisible = true);
    FakeWindow& AddSetup() { return AddTracked(nullptr, u"SETUP"); }

    // Everything the controller did, in a fixed order: program starts
    // ("start <path> <params>"), what reached the launcher's window
    // ("launcher ...", the popup text as "popup <text>"), what each tracked
    // peer heard ("<title> ..."), debug lines ("debug <text>"), message boxes.
    std::vector<std::string> Effects();

    // Launch items, owned by the test and lent to the settings object.
    LaunchItem& AddItem(const char16_t* pszTitle, const char16_t* pszAction, const char16_t* pszExePath = u"",
                        const char16_t* pszExeTitle = u"");
    void DropItemArray();

    // Volume state in the registry, set through the settings object.
    void SetVolumeState(int nVolume, int nBakVol);
    // The volume step stored in the settings record file.
    int RecordedVolume() const;

    void Lock() { WriteDeviceFile("\\ResidentFlash\\TavoCall\\TavoLock"); }
    void FailStart(const std::u16string& strPath, DWORD dwError = ERROR_FILE_NOT_FOUND);
    void SucceedStart(const std::u16string& strPath);

    // What the launcher's window received, described, own posts dispatched first.
    std::vector<std::string> LauncherMessages();
    // The texts the popup was given (view code 7), as the window saw them.
    static std::vector<std::u16string>& PopupTexts();
    static std::vector<ViewDispatchRecord>& ViewDispatches();
    // The notice records (kind 9006) the call program received, as bytes.
    std::vector<std::string> CallNotices(FakeWindow& call);

private:
    static LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static void RecordViewDispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);

    SleepHookProcesses m_sleepHook{Processes()};
    HWND m_hLauncher = nullptr;
    ProgramController* m_pController = nullptr;
    LauncherSettings* m_pSettings = nullptr;
    std::vector<LaunchItem> m_items;
    std::vector<FakeWindow*> m_tracked;
};
