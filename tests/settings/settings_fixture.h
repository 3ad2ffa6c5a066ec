// Settings tests: real configuration files and the real registry on the test
// device, the fakes for sound, windows and processes.
#pragma once

#include <string>

#include "settings/launcher_settings.h"
#include "tests/support/test_platform.h"

constexpr const char* CONFIG_INI = "\\Residentflash\\TavoCall\\Launcher\\config.ini";
constexpr const char* LAUNCHER_DAT = "\\Residentflash\\TavoCall\\Launcher\\launcher.dat";
constexpr const char* STATE_FILE = "\\Residentflash\\TavoCall\\Launcher\\setting.dat";
constexpr const char* BRIGHTNESS_FILE = "\\Residentflash\\TavoCall\\Brightness";

class SettingsTest : public TestPlatform {
protected:
    void TearDown() override { LauncherSettings::DestroyInstance(); }

    LauncherSettings& Settings() { return *LauncherSettings::GetInstance(); }

    // A config.ini naming the settings record, plus whatever lines are given.
    void WriteConfig(const std::string& strExtra = "");
    void WriteItems(const std::string& strText) { WriteDeviceFile(LAUNCHER_DAT, strText); }
    // The registry value under HKEY_CURRENT_USER "ControlPanel\Volume", if any.
    std::optional<DWORD> VolumeValue(const WCHAR* pszName);
    void SetVolumeValue(const WCHAR* pszName, DWORD dwValue);
    int Load() { return Settings().LoadConfig(nullptr, nullptr); }
};

std::string RecordBytes(std::uint8_t muted, std::int32_t nVolume, std::int32_t nBrightness);
