/*
 * Helpers for the settings tests that place real files and registry values and read them back.
 * WriteConfig writes a config.ini whose [setting] path names the state record. VolumeValue and
 * SetVolumeValue read and write DWORDs under the current user's ControlPanel\Volume key.
 * RecordBytes builds a record image with the library's own encoder, so expected file contents
 * follow its layout.
 */
#include "tests/settings/settings_fixture.h"

#include "platform/registry.h"

void SettingsTest::WriteConfig(const std::string& strExtra)
{
    // Lines in strExtra that have no section header of their own follow the path line, so they
    // land in [setting].
    WriteDeviceFile(CONFIG_INI,
                    "[path]\nnandflash = \\Residentflash \n[run]\ntavocall=\\Residentflash\\TavoCall\\Call.exe\n"
                    "ennavi=\\Residentflash\\enNavi\\enNavi.exe\n[setting]\ncompany=3\nForeLauncher=1\n"
                    "path=" +
                        std::string(STATE_FILE) + "\n" + strExtra);
}

std::optional<DWORD> SettingsTest::VolumeValue(const WCHAR* pszName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, KEY_READ, &hKey) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD dwValue = 0, dwType = 0, cbData = sizeof dwValue;
    const LONG lResult = RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbData);
    RegCloseKey(hKey);
    // A missing value fails here just as a missing key does, so callers see nullopt in both cases.
    if (lResult != ERROR_SUCCESS) return std::nullopt;
    return dwValue;
}

void SettingsTest::SetVolumeValue(const WCHAR* pszName, DWORD dwValue)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
    RegCloseKey(hKey);
}

std::string RecordBytes(std::uint8_t muted, std::int32_t nVolume, std::int32_t nBrightness)
{
    std::uint8_t bytes[SETTINGS_RECORD_SIZE];
    EncodeSettingsRecord(SettingsRecord{muted, nVolume, nBrightness}, bytes);
    // The string is built with an explicit length, so zero bytes inside the record are kept and it
    // compares byte for byte with file contents.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
