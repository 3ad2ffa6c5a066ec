// LauncherSettings: what the launcher reads from its configuration (paths,
// switches, launch items, the settings record) and the volume and brightness
// operations over the registry, the wave device and the brightness file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CConfigFile;

constexpr int LAUNCH_TITLE_CAPACITY = 64;
constexpr int LAUNCH_PATH_CAPACITY = 260;
constexpr int LAUNCH_ACTION_CAPACITY = 64;
constexpr int LAUNCH_ERROR_CAPACITY = 256;

// One configured home-screen entry; text fields are NUL-terminated UTF-16.
struct LaunchItem {
    std::int32_t x;
    std::int32_t y;
    std::int32_t w;
    std::int32_t h;
    WCHAR title[LAUNCH_TITLE_CAPACITY];
    WCHAR respath1[LAUNCH_PATH_CAPACITY];
    WCHAR respath2[LAUNCH_PATH_CAPACITY];
    WCHAR respath3[LAUNCH_PATH_CAPACITY];
    WCHAR exepath[LAUNCH_PATH_CAPACITY];
    WCHAR exetitle[LAUNCH_PATH_CAPACITY];
    WCHAR action[LAUNCH_ACTION_CAPACITY];
    std::int32_t enable;
    std::int32_t message;
    std::int32_t wparam;
    std::int32_t lparam;
    WCHAR error[LAUNCH_ERROR_CAPACITY];
};

// The 9-byte record of the file named by [setting] path, packed little-endian.
struct SettingsRecord {
    std::uint8_t muted;
    std::int32_t volume;
    std::int32_t brightness;
};
constexpr int SETTINGS_RECORD_SIZE = 9;
void EncodeSettingsRecord(const SettingsRecord& record, std::uint8_t (&bytes)[SETTINGS_RECORD_SIZE]);
// Bytes beyond cbRead keep the values already in *pRecord.
void DecodeSettingsRecord(const std::uint8_t* pBytes, DWORD cbRead, SettingsRecord* pRecord);
// The level a load returns for a record: its brightness, or 1 for 0 (0 means
// a missing configuration to the caller).
std::int32_t LoadedLevel(const SettingsRecord& record);

// Where the settings record of a reading came from.
enum class RecordOrigin {
    File,       // all 9 bytes read
    ShortFile,  // fewer bytes; the missing ones keep the defaults
    Unreadable, // the file exists but cannot be opened: defaults
    Missing,    // no file: defaults, and the launcher creates it with them
};

// An entry of launcher.dat left out because its program file is missing.
struct DroppedEntry {
    int nSection;
    std::u16string strTitle;
    std::u16string strExePath;
};

// What LauncherSettings::ReadConfig read from the configuration files and
// the settings record, before anything outside the settings object changed.
// The loaded INI files are kept: destroying them writes back a file that
// loading modified, unless Discard forgot them first.
struct ConfigReading {
    ConfigReading();
    ConfigReading(ConfigReading&&) noexcept;
    ConfigReading& operator=(ConfigReading&&) noexcept;
    ~ConfigReading();

    // Drops the loaded files so that nothing is written back.
    void Discard();

    std::unique_ptr<CConfigFile> pConfig;
    std::unique_ptr<CConfigFile> pItems;
    std::u16string strFailedFile; // the file that could not be opened, if any
    int nNavFlag = 0;
    std::vector<DroppedEntry> dropped;
    int nItemsBeyondLimit = 0; // launcher.dat sections past MAX_LAUNCH_ITEMS, not loaded
    SettingsRecord record{};
    RecordOrigin recordOrigin = RecordOrigin::File;
};

// Step -> the 32-bit value for the wave device (both channels).
extern const DWORD g_dwVolumeTable[11];

// At most this many launcher.dat entries are loaded: far more than a screen
// holds, and a bound on what a small hostile file can make the launcher hold.
constexpr int MAX_LAUNCH_ITEMS = 256;

// Fixed paths of the configuration.
constexpr const char16_t* LAUNCHER_PROGRAM_PATH = u"\\Residentflash\\TavoCall\\Launcher\\main.exe";
constexpr const char16_t* BRIGHTNESS_FILE_PATH = u"\\Residentflash\\TavoCall\\Brightness";
constexpr const char16_t* VOLUME_KEY = u"ControlPanel\\Volume";

// The device-services request for a brightness level: level * 2 + 1, held to
// the 32-bit range instead of overflowing.
std::int32_t BrightnessRequest(std::int32_t nLevel);
// The level's low byte as the whole brightness file.
bool WriteBrightnessFile(std::int32_t nLevel);

class LauncherSettings {
public:
    // The single object, created on the first call; null only when it cannot
    // be allocated.
    static LauncherSettings* GetInstance();
    static void DestroyInstance();

    // Returns the brightness level (never 0) when both files loaded, else 0.
    int LoadConfig(HWND hWnd, HINSTANCE hInstance);
    // Reads the two INI files and the settings record into this object and
    // changes nothing else until the reading is destroyed (see Discard);
    // LoadConfig then applies what it read.
    ConfigReading ReadConfig();
    int DetectNavProgram();
    void SetNoticeText(const char* pszText);
    bool FileExists(const WCHAR* pszPath);

    HWND FindCallWindow();
    HWND FindSKNaviWindow();
    HWND FindGiNiWindow();
    HWND FindDmbWindow();

    bool OpenVolumeKey(HKEY hRoot, const WCHAR* pszSubKey);
    void CloseVolumeKey();
    int GetVolume();
    bool SetVolume(int nStep);
    int GetBakVol();
    void SetBakVol(int nStep);
    bool SaveState();

    std::int32_t m_bForeground = 0;
    std::int32_t m_nBakVol = 8;
    std::int32_t m_nBrightness = 4;
    std::u16string m_strNandFlash;
    std::u16string m_strCallPath;
    std::u16string m_strAltNavPath;
    std::u16string m_strNavPath;
    std::u16string m_strStatePath;
    std::u16string m_strNotice;
    std::int32_t m_nCompany = 1;
    std::int32_t m_nForeLauncher = 0;
    std::int32_t m_nConfigMute = 0;
    HWND m_hWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

    // Registry work fields of the volume operations.
    HKEY m_hKey = nullptr;
    std::u16string m_strKeyName;
    LONG m_lResult = 0;
    DWORD m_dwType = 0;
    DWORD m_cbData = 0;

    LaunchItem* m_pItems = nullptr;
    std::int32_t m_nItems = 0;

    ~LauncherSettings();

private:
    LauncherSettings() = default;
    void ReadConfigIni(CConfigFile& config, ConfigReading* pReading);
    void ReadItems(CConfigFile& items, ConfigReading* pReading);
    bool IsItemSkipped(CConfigFile& items, int nSection, int nNavFlag);
    void ReadItem(CConfigFile& items, int nSection, int nNavFlag, LaunchItem* pItem);
    void ReadSettingsRecord(ConfigReading* pReading);
    void CreateSettingsRecord(const SettingsRecord& record);
    void SetUpWaveDevice();
    void ApplyRecordVolume(const SettingsRecord& record);
    static LauncherSettings* s_pInstance;
    std::unique_ptr<LaunchItem[]> m_pItemsOwned;
};
