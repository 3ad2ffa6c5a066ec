/*
 * Loads the launcher's configuration in two steps. ReadConfig loads config.ini and launcher.dat
 * from the launcher's folder and reads the settings record, filling members of the singleton and a
 * ConfigReading. LoadConfig then creates a missing record, prepares the wave device, applies the
 * recorded volume and brightness and closes both INI files. Launch items are read in two passes
 * over the launcher.dat sections: one counts and lists entries whose program is missing, and one
 * fills an owned array. A failure to load either INI file makes LoadConfig return 0 before
 * anything is applied.
 */
#include "settings/launcher_settings.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "config/config.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel_object.h"
#include "platform/registry.h"
#include "platform/sound_system.h"
#include "platform/text.h"
#include "platform/window_system.h"

namespace {

constexpr DWORD WAVE_CONTROL_CODE = 0x223A08;
constexpr int SHORT_PATH_LENGTH = 5;
constexpr const char16_t* GINI_EXE = u"\\SDMMC\\SpeedNavi_GiNi\\Bin\\GiNi_CKVR.exe";
constexpr const char16_t* GNX_EXE = u"\\SDMMC\\GNX\\Bin\\GNXNaviApp_KR.exe";

// The configuration folder is the folder of the launcher's fixed program path.
std::string ConfigFilePath(const char16_t* pszName)
{
    // The fixed program path is cut before its last backslash, so the appended name, which starts
    // with a backslash, lands in the launcher's own folder.
    std::u16string strPath = LAUNCHER_PROGRAM_PATH;
    strPath.resize(strPath.rfind(u'\\'));
    strPath += pszName;
    return WideToAnsi(strPath);
}

// Sections of launcher.dat are named by their decimal index: "0", "1" and so on.
std::string SectionName(int nIndex) { return std::to_string(nIndex); }

// A value longer than its field is cut at the field's capacity.
template <size_t N> void CopyField(WCHAR (&field)[N], const WCHAR* pszValue)
{
    // The whole field is zeroed and at most N - 1 units are copied, so the text is always
    // NUL-terminated: a 70-unit title in a 64-unit field keeps 63 units.
    std::memset(field, 0, sizeof field);
    const size_t nLength = std::min(WideLength(pszValue), N - 1);
    std::copy_n(pszValue, nLength, field);
}

// What the driver would only see as a wrong label or a missing picture is
// said on the debug channel: a value cut at its field's capacity, and a value
// that is no code page 949 text (a file saved as UTF-8), which reads as
// replacement characters.
template <size_t N>
void CopyItemText(WCHAR (&field)[N], const WCHAR* pszValue, const char* pszSection, const char* pszKey)
{
    const std::u16string_view strValue(pszValue, WideLength(pszValue));
    // The warning fires at N units or more, because one unit is kept for the NUL: a 64-unit title
    // is already cut to 63.
    if (strValue.size() >= N) {
        NKDbgPrintfW(u"[LauncherSettings] launcher.dat [%hs] %hs: %d characters, cut to %d\r\n", pszSection, pszKey,
                     static_cast<int>(strValue.size()), static_cast<int>(N - 1));
    }
    if (strValue.find(u'\uFFFD') != std::u16string_view::npos)
        NKDbgPrintfW(u"[LauncherSettings] launcher.dat [%hs] %hs: not code page 949 text\r\n", pszSection, pszKey);
    CopyField(field, pszValue);
}

bool Exists(const std::u16string& strPath) { return GetFileAttributesW(strPath.c_str()) != INVALID_FILE_ATTRIBUTES; }

} // namespace

void EncodeSettingsRecord(const SettingsRecord& record, std::uint8_t (&bytes)[SETTINGS_RECORD_SIZE])
{
    // Little-endian, muted first: muted 0, volume 8 and brightness 4 give {0, 8, 0, 0, 0, 4, 0, 0,
    // 0}. A volume of -1 is stored as four 0xFF bytes.
    bytes[0] = record.muted;
    for (int i = 0; i < 4; ++i) {
        bytes[1 + i] = static_cast<BYTE>(static_cast<std::uint32_t>(record.volume) >> (8 * i));
        bytes[5 + i] = static_cast<BYTE>(static_cast<std::uint32_t>(record.brightness) >> (8 * i));
    }
}

void DecodeSettingsRecord(const std::uint8_t* pBytes, DWORD cbRead, SettingsRecord* pRecord)
{
    BYTE bytes[SETTINGS_RECORD_SIZE];
    // The buffer starts as the encoding of *pRecord, so bytes the file did not supply keep the
    // current values. With cbRead 5, muted and volume come from the file and brightness stays;
    // more than 9 bytes are cut to 9.
    EncodeSettingsRecord(*pRecord, bytes);
    std::copy_n(pBytes, std::min<DWORD>(cbRead, SETTINGS_RECORD_SIZE), bytes);
    pRecord->muted = bytes[0];
    std::uint32_t uVolume = 0, uBrightness = 0;
    for (int i = 0; i < 4; ++i) {
        uVolume |= static_cast<std::uint32_t>(bytes[1 + i]) << (8 * i);
        uBrightness |= static_cast<std::uint32_t>(bytes[5 + i]) << (8 * i);
    }
    pRecord->volume = static_cast<std::int32_t>(uVolume);
    pRecord->brightness = static_cast<std::int32_t>(uBrightness);
}

LauncherSettings* LauncherSettings::s_pInstance = nullptr;

// Null only when the allocation fails, as for the other singletons; the next
// call tries again.
LauncherSettings* LauncherSettings::GetInstance()
{
    if (s_pInstance == nullptr) s_pInstance = new (std::nothrow) LauncherSettings;
    return s_pInstance;
}

void LauncherSettings::DestroyInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

LauncherSettings::~LauncherSettings() { CloseVolumeKey(); }

int LauncherSettings::DetectNavProgram()
{
    // The two fixed paths are tried in this order and the first that exists wins; when neither
    // exists, m_strNavPath keeps its previous value and 0 is returned.
    for (const char16_t* pszPath : {GINI_EXE, GNX_EXE}) {
        if (Exists(pszPath)) {
            m_strNavPath = pszPath;
            return 1;
        }
    }
    return 0;
}

void LauncherSettings::SetNoticeText(const char* pszText) { m_strNotice = AnsiToWide(pszText ? pszText : ""); }

bool LauncherSettings::FileExists(const WCHAR* pszPath)
{
    WIN32_FIND_DATAW data;
    HANDLE hFind = FindFirstFileW(pszPath, &data);
    if (hFind == INVALID_HANDLE_VALUE) return false;
    FindClose(hFind);
    return true;
}

// A null class matches any window, so these look up windows by title alone, except the second,
// which also requires a class.
HWND LauncherSettings::FindCallWindow() { return FindWindowW(nullptr, u"TavoCall"); }
HWND LauncherSettings::FindSKNaviWindow() { return FindWindowW(u"SDL_ipc", u"SKNavi"); }
HWND LauncherSettings::FindGiNiWindow() { return FindWindowW(nullptr, u"GiNi"); }
HWND LauncherSettings::FindDmbWindow() { return FindWindowW(nullptr, u"DMBPLAYER"); }

// Defaulted here rather than in the header because the header only declares CConfigFile, and
// std::unique_ptr needs the full type to destroy it.
ConfigReading::ConfigReading() = default;
ConfigReading::ConfigReading(ConfigReading&&) noexcept = default;
ConfigReading& ConfigReading::operator=(ConfigReading&&) noexcept = default;
ConfigReading::~ConfigReading() = default;

void ConfigReading::Discard()
{
    // An emptied engine object has nothing to write back.
    for (CConfigFile* pFile : {pConfig.get(), pItems.get()}) {
        if (pFile) pFile->RemoveAll();
    }
}

// A record with brightness 0, such as the bytes {1, 5, 0, 0, 0, 0, 0, 0, 0}, yields level 1, while
// LoadConfig still stores the 0 in m_nBrightness.
std::int32_t LoadedLevel(const SettingsRecord& record) { return record.brightness != 0 ? record.brightness : 1; }

int LauncherSettings::LoadConfig(HWND hWnd, HINSTANCE hInstance)
{
    m_hWnd = hWnd;
    m_hInstance = hInstance;
    ConfigReading reading = ReadConfig();
    // When only launcher.dat fails, the config.ini members are already replaced; returning here
    // skips the record, the wave device and the volume.
    if (!reading.strFailedFile.empty()) return 0;
    // Only a missing file is created, with the defaults ReadSettingsRecord put in the record; an
    // unreadable or short file is left as it is.
    if (reading.recordOrigin == RecordOrigin::Missing) CreateSettingsRecord(reading.record);
    SetUpWaveDevice();
    ApplyRecordVolume(reading.record);
    m_nBrightness = reading.record.brightness;
    // Closing the INI files writes back the one that loading modified.
    reading.pConfig.reset();
    reading.pItems.reset();
    return LoadedLevel(reading.record);
}

ConfigReading LauncherSettings::ReadConfig()
{
    ConfigReading reading;
    reading.pConfig = std::make_unique<CConfigFile>();
    reading.pItems = std::make_unique<CConfigFile>();

    const std::string strConfigPath = ConfigFilePath(u"\\config.ini");
    if (!reading.pConfig->Load(strConfigPath)) {
        reading.strFailedFile = AnsiToWide(strConfigPath);
        return reading;
    }
    ReadConfigIni(*reading.pConfig, &reading);

    const std::string strItemsPath = ConfigFilePath(u"\\launcher.dat");
    if (!reading.pItems->Load(strItemsPath)) {
        reading.strFailedFile = AnsiToWide(strItemsPath);
        return reading;
    }
    ReadItems(*reading.pItems, &reading);
    ReadSettingsRecord(&reading);
    return reading;
}

void LauncherSettings::ReadConfigIni(CConfigFile& config, ConfigReading* pReading)
{
    // Missing keys give empty text or 0, so a missing company key turns the member's default of 1
    // into 0.
    m_strNandFlash = config.QueryString("path", "nandflash", "");
    m_strCallPath = config.QueryString("run", "tavocall", "");
    m_strAltNavPath = config.QueryString("run", "ennavi", "");
    // This runs before the items are read, because IsItemSkipped and ReadItem use the flag and
    // ReadItem copies m_strNavPath.
    pReading->nNavFlag = DetectNavProgram();
    m_nCompany = config.QueryInt("setting", "company", 0);
    m_nForeLauncher = config.QueryInt("setting", "ForeLauncher", 0);
    m_nConfigMute = config.QueryInt("setting", "ConfigMute", 0);
    m_strStatePath = config.QueryString("setting", "path", "");
}

// Entries whose program is missing are left out, except the "Gini" entry
// while a navigation installation exists; short paths are never tested.
bool LauncherSettings::IsItemSkipped(CConfigFile& items, int nSection, int nNavFlag)
{
    const std::string strSection = SectionName(nSection);
    const std::u16string strExe = items.QueryString(strSection.c_str(), "exepath", "");
    // An exepath of at most 5 units, an empty one included, is kept without a look at the disk; a
    // longer one is dropped only when its file is absent.
    if (static_cast<int>(strExe.size()) <= SHORT_PATH_LENGTH || Exists(strExe)) return false;
    return !(std::u16string_view(items.QueryString(strSection.c_str(), "title", "")) == u"Gini" && nNavFlag == 1);
}

void LauncherSettings::ReadItems(CConfigFile& items, ConfigReading* pReading)
{
    // The section count less one is the number of entries read, numbered from 0: with 6 sections,
    // entries 0 to 4 are read. An empty file makes this -1, and both loops then do nothing.
    int nSections = static_cast<int>(items.CountSections()) - 1;
    // A home screen holds far fewer buttons; a file of many thousand
    // sections must not become as many item records.
    if (nSections > MAX_LAUNCH_ITEMS) {
        // With 300 entries, 44 are reported beyond the limit and 256 are read.
        pReading->nItemsBeyondLimit = nSections - MAX_LAUNCH_ITEMS;
        NKDbgPrintfW(u"[LauncherSettings] launcher.dat: %d entries beyond the first %d are not loaded\r\n",
                     pReading->nItemsBeyondLimit, MAX_LAUNCH_ITEMS);
        nSections = MAX_LAUNCH_ITEMS;
    }
    m_nItems = nSections;
    // This first pass counts and lists the dropped entries so the array can be sized: 5 entries
    // with 1 dropped give m_nItems 4.
    for (int i = 0; i < nSections; ++i) {
        if (!IsItemSkipped(items, i, pReading->nNavFlag)) continue;
        --m_nItems;
        const std::string strSection = SectionName(i);
        DroppedEntry entry{i, items.QueryString(strSection.c_str(), "title", ""), {}};
        entry.strExePath = items.QueryString(strSection.c_str(), "exepath", "");
        pReading->dropped.push_back(std::move(entry));
    }
    // std::max keeps the size at 0 when nSections was -1. Replacing the owned array frees one from
    // an earlier load, and m_pItems is then pointed at the new one.
    m_pItemsOwned = std::make_unique<LaunchItem[]>(std::max(m_nItems, 0));
    m_pItems = m_pItemsOwned.get();

    int j = 0;
    // The existence test runs again here; j < m_nItems keeps the writes inside the array even if a
    // file appears between the passes and more entries qualify than were counted.
    for (int i = 0; i < nSections && j < m_nItems; ++i) {
        if (IsItemSkipped(items, i, pReading->nNavFlag)) continue;
        ReadItem(items, i, pReading->nNavFlag, &m_pItems[j]);
        ++j;
    }
}

void LauncherSettings::ReadItem(CConfigFile& items, int nSection, int nNavFlag, LaunchItem* pItem)
{
    const std::string strSection = SectionName(nSection);
    const char* pszSection = strSection.c_str();
    LaunchItem& item = *pItem;
    item.x = items.QueryInt(pszSection, "x", 0);
    item.y = items.QueryInt(pszSection, "y", 0);
    item.w = items.QueryInt(pszSection, "w", 0);
    item.h = items.QueryInt(pszSection, "h", 0);
    CopyItemText(item.title, items.QueryString(pszSection, "title", ""), pszSection, "title");
    CopyItemText(item.respath1, items.QueryString(pszSection, "respath1", ""), pszSection, "respath1");
    CopyItemText(item.respath2, items.QueryString(pszSection, "respath2", ""), pszSection, "respath2");
    CopyItemText(item.respath3, items.QueryString(pszSection, "respath3", ""), pszSection, "respath3");
    CopyItemText(item.exepath, items.QueryString(pszSection, "exepath", ""), pszSection, "exepath");
    // The configured exepath of an entry titled "Gini" is replaced by the detected program path
    // when nNavFlag is 1; CopyField is used, so this copy gives no diagnostics.
    if (std::u16string_view(item.title) == u"Gini" && nNavFlag == 1) CopyField(item.exepath, m_strNavPath.c_str());
    CopyItemText(item.exetitle, items.QueryString(pszSection, "exetitle", ""), pszSection, "exetitle");
    CopyItemText(item.action, items.QueryString(pszSection, "action", ""), pszSection, "action");
    item.enable = items.QueryInt(pszSection, "enable", 0);
    item.message = items.QueryInt(pszSection, "message", 0);
    item.wparam = items.QueryInt(pszSection, "wparam", 0);
    item.lparam = items.QueryInt(pszSection, "lparam", 0);
    CopyItemText(item.error, items.QueryString(pszSection, "error", ""), pszSection, "error");
}

void LauncherSettings::ReadSettingsRecord(ConfigReading* pReading)
{
    // Defaults: not muted, with m_nBakVol and m_nBrightness, which are 8 and 4 unless changed
    // before this call. A share mode of 0 opens the file exclusively.
    pReading->record = {0, m_nBakVol, m_nBrightness};
    HANDLE hFile = CreateFileW(m_strStatePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    // A record that may be read but not written (a read-only root) is still
    // the record: it is read.
    if (hFile == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        hFile = CreateFileW(m_strStatePath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        // Only ERROR_FILE_NOT_FOUND counts as missing; any other error, such as
        // ERROR_PATH_NOT_FOUND for a missing folder, is Unreadable, so no file is created.
        pReading->recordOrigin =
            GetLastError() == ERROR_FILE_NOT_FOUND ? RecordOrigin::Missing : RecordOrigin::Unreadable;
        return;
    }
    BYTE bytes[SETTINGS_RECORD_SIZE] = {};
    DWORD cbRead = 0;
    // When ReadFile fails, the record is not decoded and keeps its defaults; fewer than 9 bytes
    // read, an empty file included, gives ShortFile.
    if (ReadFile(hFile, bytes, SETTINGS_RECORD_SIZE, &cbRead, nullptr))
        DecodeSettingsRecord(bytes, cbRead, &pReading->record);
    CloseHandle(hFile);
    pReading->recordOrigin = cbRead >= SETTINGS_RECORD_SIZE ? RecordOrigin::File : RecordOrigin::ShortFile;
}

void LauncherSettings::CreateSettingsRecord(const SettingsRecord& record)
{
    // CREATE_NEW never replaces an existing file. A failure to create is ignored, and the record
    // then exists only in memory.
    HANDLE hFile = CreateFileW(m_strStatePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return;
    BYTE bytes[SETTINGS_RECORD_SIZE];
    EncodeSettingsRecord(record, bytes);
    DWORD cbWritten = 0;
    WriteFile(hFile, bytes, SETTINGS_RECORD_SIZE, &cbWritten, nullptr);
    CloseHandle(hFile);
}

void LauncherSettings::ApplyRecordVolume(const SettingsRecord& record)
{
    // A volume outside 0 to 10 is not applied. Only muted equal to 1 mutes, so a stored 2 does
    // not. The registry Volume value is zeroed only after the device mute succeeds and the key
    // opens.
    if (record.volume >= 0 && record.volume <= 10) SetVolume(record.volume);
    if (record.muted == 1 && waveOutSetVolume(nullptr, 0) == MMSYSERR_NOERROR &&
        OpenVolumeKey(HKEY_CURRENT_USER, VOLUME_KEY)) {
        const DWORD dwZero = 0;
        RegSetValueExW(m_hKey, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwZero), sizeof dwZero);
        CloseVolumeKey();
    }
}

void LauncherSettings::SetUpWaveDevice()
{
    HANDLE hDevice = CreateFileW(u"WAV1:", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hDevice == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(u"[E] CreateFile Error %d\r\n", GetLastError());
        return;
    }
    const BYTE input[4] = {25, 0, 4, 0}; // two 16-bit values, little-endian
    if (!DeviceIoControl(hDevice, WAVE_CONTROL_CODE, input, sizeof input, nullptr, 0, nullptr, nullptr)) {
        NKDbgPrintfW(u"[E] Device Error %d\r\n", GetLastError());
    }
    CloseHandle(hDevice);
}
