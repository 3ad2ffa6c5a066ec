/*
 * Keeps the launcher's volume, backup volume and brightness. A volume step from 0 to 10 is turned
 * through g_dwVolumeTable into the value given to the wave device and stored as "Volume" under the
 * current user's key, and GetVolume turns it back by exact match; "BakVol" holds a plain step.
 * Every registry method here opens the key into the shared m_hKey with OpenVolumeKey and closes it
 * with CloseVolumeKey before returning, so no key stays open between calls. SaveState writes the
 * backup volume and the brightness byte as the fixed-size settings record over the start of the
 * existing state file.
 */
#include <cstdio>
#include <limits>

#include "platform/atomic_file.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/kernel_object.h"
#include "platform/registry.h"
#include "platform/sound_system.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"

// The index is the volume step. GetVolume looks the stored value up here by exact match, so a
// registry value not in the table reads as step 0.
const DWORD g_dwVolumeTable[11] = {
    0x00000000, 0xAFAFAFAF, 0xB9B9B9B9, 0xC3C3C3C3, 0xCDCDCDCD, 0xD7D7D7D7,
    0xE1E1E1E1, 0xEBEBEBEB, 0xF5F5F5F5, 0xFAFAFAFA, 0xFFFFFFFF,
};

namespace {

constexpr std::int32_t DEFAULT_BRIGHTNESS = 4;

// Gives false when the value is missing or is not exactly four bytes long. dwType is fetched but
// not compared, so any four-byte value passes.
bool QueryDword(HKEY hKey, const WCHAR* pszName, DWORD* pValue)
{
    DWORD dwType = 0;
    DWORD cbData = sizeof(DWORD);
    return RegQueryValueExW(hKey, pszName, nullptr, &dwType, reinterpret_cast<BYTE*>(pValue), &cbData) ==
               ERROR_SUCCESS &&
           cbData == sizeof(DWORD);
}

void SetDword(HKEY hKey, const WCHAR* pszName, DWORD dwValue)
{
    RegSetValueExW(hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
}

// The brightness file holds one signed byte; without it (or when it is
// empty) the level is 4.
std::int32_t ReadBrightnessFile()
{
    std::FILE* pFile = _wfopen(BRIGHTNESS_FILE_PATH, u"rb");
    if (pFile == nullptr) return DEFAULT_BRIGHTNESS;
    signed char chLevel = 0;
    const size_t nRead = std::fread(&chLevel, 1, 1, pFile);
    std::fclose(pFile);
    return nRead == 1 ? static_cast<std::int32_t>(chLevel) : DEFAULT_BRIGHTNESS;
}

// Compared unsigned, so negative steps are out of range too.
bool IsVolumeStep(DWORD dwStep) { return dwStep <= 10; }

} // namespace

// Computes 2*level+1 in 64 bits so the doubling cannot overflow, then clamps it to the int32
// range. For example, level 4 gives 9, and INT32_MAX gives INT32_MAX rather than wrapping.
std::int32_t BrightnessRequest(std::int32_t nLevel)
{
    const std::int64_t nRequest = static_cast<std::int64_t>(nLevel) * 2 + 1;
    if (nRequest > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (nRequest < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(nRequest);
}

// Replaced whole, never truncated in place: an ignition cut between the
// truncation and the write would leave an empty file, which reads as level 4
// instead of the driver's last choice.
bool WriteBrightnessFile(std::int32_t nLevel)
{
    // Only the low byte is kept. Level 4 is stored as byte 4, and -1 as 0xFF, which
    // ReadBrightnessFile reads back as signed -1.
    const char chLevel = static_cast<char>(nLevel & 0xFF);
    return ReplaceFile949(WideToAnsi(BRIGHTNESS_FILE_PATH), std::string_view(&chLevel, 1));
}

// Records the key name and the result, and resets m_dwType and m_cbData. On failure m_hKey is set
// to nullptr so that CloseVolumeKey does nothing. A null pszSubKey is recorded as an empty name.
bool LauncherSettings::OpenVolumeKey(HKEY hRoot, const WCHAR* pszSubKey)
{
    m_strKeyName = pszSubKey ? pszSubKey : u"";
    m_lResult = RegOpenKeyExW(hRoot, pszSubKey, 0, KEY_ALL_ACCESS, &m_hKey);
    m_dwType = 0;
    m_cbData = 0;
    if (m_lResult != ERROR_SUCCESS) m_hKey = nullptr;
    return m_lResult == ERROR_SUCCESS;
}

void LauncherSettings::CloseVolumeKey()
{
    if (m_hKey != nullptr) RegCloseKey(m_hKey);
    m_hKey = nullptr;
}

// Any failure (no key, no value, or a value not in the table) yields step 0, just like a stored
// step 0.
int LauncherSettings::GetVolume()
{
    if (!OpenVolumeKey(HKEY_CURRENT_USER, VOLUME_KEY)) return 0;
    DWORD dwValue = 0;
    const bool bRead = QueryDword(m_hKey, u"Volume", &dwValue);
    CloseVolumeKey();
    if (!bRead) return 0;
    for (int nStep = 0; nStep <= 10; ++nStep) {
        if (g_dwVolumeTable[nStep] == dwValue) return nStep;
    }
    return 0;
}

bool LauncherSettings::SetVolume(int nStep)
{
    // The cast to DWORD turns a negative nStep into a huge number, so IsVolumeStep refuses it.
    if (!IsVolumeStep(static_cast<DWORD>(nStep))) return false;
    // When m_nConfigMute is 1, the device and the registry both get step 0's value, whatever step
    // was asked for.
    const int nApplied = m_nConfigMute == 1 ? 0 : nStep;
    // The registry is written only after the device accepts the value. If the key then fails to
    // open, true is still returned, because the device is already set.
    if (waveOutSetVolume(nullptr, g_dwVolumeTable[nApplied]) != MMSYSERR_NOERROR) return false;
    if (OpenVolumeKey(HKEY_CURRENT_USER, VOLUME_KEY)) {
        SetDword(m_hKey, u"Volume", g_dwVolumeTable[nApplied]);
        CloseVolumeKey();
    }
    return true;
}

// "BakVol" is shared: any program may write it, and peers send steps that
// are doubled into it. A step outside 0..10 is never taken up, so what the
// launcher restores, stores and tells the peers is always a real step.
int LauncherSettings::GetBakVol()
{
    if (!OpenVolumeKey(HKEY_CURRENT_USER, VOLUME_KEY)) return m_nBakVol;
    DWORD dwValue = 0;
    if (QueryDword(m_hKey, u"BakVol", &dwValue) && IsVolumeStep(dwValue))
        m_nBakVol = static_cast<std::int32_t>(dwValue);
    CloseVolumeKey();
    return m_nBakVol;
}

void LauncherSettings::SetBakVol(int nStep)
{
    if (!IsVolumeStep(static_cast<DWORD>(nStep))) {
        NKDbgPrintfW(u"[E] BakVol %d is not a volume step; %d kept\r\n", nStep, m_nBakVol);
        return;
    }
    // The cache is updated before the registry, so it holds the new step even when the key cannot
    // be opened.
    m_nBakVol = nStep;
    if (!OpenVolumeKey(HKEY_CURRENT_USER, VOLUME_KEY)) return;
    SetDword(m_hKey, u"BakVol", static_cast<DWORD>(nStep));
    CloseVolumeKey();
}

bool LauncherSettings::SaveState()
{
    // OPEN_EXISTING with no sharing: the record is never created here, only overwritten from its
    // start, and a missing file is logged and gives false.
    HANDLE hFile = CreateFileW(m_strStatePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(u"[E] settings record %s not saved: error %d\r\n", m_strStatePath.c_str(),
                     static_cast<int>(GetLastError()));
        return false;
    }
    // Both values are refreshed only once the file is open, so m_nBrightness changes only when a
    // save is attempted.
    const std::int32_t nVolume = GetBakVol();
    m_nBrightness = ReadBrightnessFile();
    BYTE bytes[SETTINGS_RECORD_SIZE];
    // The muted field is always written as 0 here.
    EncodeSettingsRecord(SettingsRecord{0, nVolume, m_nBrightness}, bytes);
    DWORD cbWritten = 0;
    const BOOL bWritten = WriteFile(hFile, bytes, SETTINGS_RECORD_SIZE, &cbWritten, nullptr);
    // The error is taken before CloseHandle, which may change it.
    const DWORD dwError = GetLastError();
    CloseHandle(hFile);
    // A short write counts as failure, just like a failed one.
    if (bWritten && cbWritten == SETTINGS_RECORD_SIZE) return true;
    NKDbgPrintfW(u"[E] settings record %s not saved: error %d\r\n", m_strStatePath.c_str(), static_cast<int>(dwError));
    return false;
}
