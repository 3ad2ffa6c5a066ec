// The whole launcher on the test platform: the real window procedure with the
// real controller, settings and screens, a configuration on the test device,
// the device-services library scripted, and one journal of what the shell told
// the screens and the device services, in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/launcher.h"
#include "tests/support/test_platform.h"

constexpr const char* CONFIG_INI = "\\Residentflash\\TavoCall\\Launcher\\config.ini";
constexpr const char* LAUNCHER_DAT = "\\Residentflash\\TavoCall\\Launcher\\launcher.dat";
constexpr const char* STATE_FILE = "\\Residentflash\\TavoCall\\Launcher\\setting.dat";
constexpr const char* BRIGHTNESS_FILE = "\\Residentflash\\TavoCall\\Brightness";
constexpr const char* VERSION_FILE = "\\Residentflash\\TavoCall\\Launcher\\version.ini";
constexpr std::int32_t CLIENT_ID = 7;

class ShellTest : public TestPlatform {
public:
    // "view <msg> <wParam> <lParam>", "register", "deregister <id>",
    // "brightness <value>", in order; Take empties it.
    static std::vector<std::string>& Journal();

protected:
    void SetUp() override;
    void TearDown() override;

    // config.ini and launcher.dat with one launch item; the record's
    // brightness is 3.
    void WriteConfiguration(int nForeLauncher = 1);
    // Runs the start-up to the shown window (no message loop).
    HWND Start();
    HWND Launcher() const { return m_hLauncher; }
    FakeWindow& LauncherWindow() { return *Windows().Window(m_hLauncher); }
    LRESULT Send(UINT uMsg, WPARAM wParam, LPARAM lParam) { return SendMessageW(m_hLauncher, uMsg, wParam, lParam); }
    LRESULT Touch(int x, int y);

    std::vector<std::string> Take();
    // Only the view entries.
    std::vector<std::string> TakeViews();

    // The settings record's volume step; the registry's volume step
    // ("Volume") and backup step ("BakVol").
    int RecordedVolume() const;
    void SetVolumeState(int nVolume, int nBakVol);
    DWORD RegistryVolume(const WCHAR* pszName);
    // Start without the device-services library.
    void WithoutDeviceServices() { m_bDeviceServices = false; }

    bool Armed(UINT_PTR nId) { return Windows().IsTimerArmed(m_hLauncher, nId); }

private:
    HWND m_hLauncher = nullptr;
    bool m_bDeviceServices = true;
};

std::string ViewEntry(UINT uMsg, WPARAM wParam, LPARAM lParam);
// A repaint request (code 8) as the journal shows it: "view 2028 8 l,t,r,b".
std::string InvalidateEntry(UINT uMsg, const RECT& rc);
// config.ini and launcher.dat with one launch item; the record's brightness is 3.
void WriteLauncherConfiguration(TestDevice& device, int nForeLauncher = 1);
// Releases what a started launcher left in the process: its singletons, the
// device-services binding and the process-wide values.
void ReleaseLauncher();
// A program start that fails with "file not found".
StartScript FailingStart();
