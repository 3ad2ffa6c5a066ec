#include "soak/power_cut_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"
#include "shell/launcher.h"

namespace {

void Report(int fd, const std::string& strLine)
{
    const std::string strOut = strLine + "\n";
    // Shorter than PIPE_BUF: the line arrives whole or not at all.
    if (::write(fd, strOut.data(), strOut.size()) != static_cast<ssize_t>(strOut.size())) ::_exit(3);
}

// SaveState stores the backup volume from the registry and the level of the
// brightness file; both are set first, then the record is rewritten. The
// update counts as under way from the first of the three writes.
int WriteRecords(int fd)
{
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    pSettings->m_strStatePath = u"\\Residentflash\\TavoCall\\state.dat";
    Report(fd, "R");
    for (unsigned i = 0;; ++i) {
        const int nVolume = static_cast<int>(i % 11);
        const int nLevel = 1 + static_cast<int>(i % 10);
        std::uint8_t bytes[SETTINGS_RECORD_SIZE];
        EncodeSettingsRecord(SettingsRecord{0, nVolume, nLevel}, bytes);
        const std::string strValue = HexText(bytes, sizeof bytes);
        Report(fd, "P record " + strValue);
        pSettings->SetBakVol(nVolume);
        if (!WriteBrightnessFile(nLevel)) {
            Report(fd, "F WriteBrightnessFile");
            return 1;
        }
        if (!pSettings->SaveState()) {
            Report(fd, "F SaveState");
            return 1;
        }
        Report(fd, "C record " + strValue);
    }
}

int WriteBrightness(int fd)
{
    Report(fd, "R");
    for (unsigned i = 0;; ++i) {
        const int nLevel = 1 + static_cast<int>(i % 10);
        Report(fd, "P brightness " + std::to_string(nLevel));
        if (!WriteBrightnessFile(nLevel)) {
            Report(fd, "F WriteBrightnessFile");
            return 1;
        }
        Report(fd, "C brightness " + std::to_string(nLevel));
    }
}

// The launcher writes the same text at every start; what it replaces is the
// file an older launcher left (see Prepare), so the new content is told from
// the old one.
int WriteVersion(int fd)
{
    Report(fd, "R");
    for (;;) {
        Report(fd, std::string("P version ") + SOAK_VERSION_TEXT);
        if (!WriteVersionFile()) {
            Report(fd, "F WriteVersionFile");
            return 1;
        }
        Report(fd, std::string("C version ") + SOAK_VERSION_TEXT);
    }
}

bool SetValue(HKEY hKey, const char16_t* pszName, DWORD dwType, const void* pData, DWORD cbData)
{
    return RegSetValueExW(hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), cbData) == ERROR_SUCCESS;
}

// A REG_DWORD and a REG_SZ of changing length, each through its own handle as
// the launcher's callers open one per operation.
int WriteRegistry(int fd)
{
    Report(fd, "R");
    for (unsigned i = 0;; ++i) {
        HKEY hKey = nullptr;
        DWORD dwDisposition = 0;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, SOAK_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                            &dwDisposition) != ERROR_SUCCESS) {
            Report(fd, "F RegCreateKeyExW");
            return 1;
        }
        const DWORD dwCount = (static_cast<DWORD>(::getpid()) << 12) ^ i;
        const std::string strCount = SoakRegistryValueText(REG_DWORD, reinterpret_cast<const BYTE*>(&dwCount), 4);
        Report(fd, "P Count " + strCount);
        if (!SetValue(hKey, u"Count", REG_DWORD, &dwCount, sizeof dwCount)) {
            Report(fd, "F RegSetValueExW Count");
            return 1;
        }
        Report(fd, "C Count " + strCount);

        const std::u16string strLabel =
            AnsiToWide("label-" + std::to_string(dwCount) + "-" + std::string(i % 64, static_cast<char>('a' + i % 26)));
        const DWORD cbLabel = static_cast<DWORD>((strLabel.size() + 1) * sizeof(char16_t));
        const std::string strText =
            SoakRegistryValueText(REG_SZ, reinterpret_cast<const BYTE*>(strLabel.c_str()), cbLabel);
        Report(fd, "P Label " + strText);
        if (!SetValue(hKey, u"Label", REG_SZ, strLabel.c_str(), cbLabel)) {
            Report(fd, "F RegSetValueExW Label");
            return 1;
        }
        Report(fd, "C Label " + strText);
        RegCloseKey(hKey);
    }
}

} // namespace

std::string HexText(const void* pBytes, size_t nSize)
{
    std::string strText;
    char sz[4];
    for (size_t i = 0; i < nSize; ++i) {
        std::snprintf(sz, sizeof sz, "%02x", static_cast<const unsigned char*>(pBytes)[i]);
        strText += sz;
    }
    return strText;
}

std::string SoakRegistryValueText(DWORD dwType, const BYTE* pData, DWORD cbData)
{
    if (dwType == REG_DWORD && cbData == 4) {
        DWORD dwValue = 0;
        std::memcpy(&dwValue, pData, 4);
        return "dword:" + std::to_string(dwValue);
    }
    if (dwType == REG_SZ) {
        std::u16string strText(cbData / 2, u'\0');
        std::memcpy(strText.data(), pData, strText.size() * 2);
        while (!strText.empty() && strText.back() == u'\0') strText.pop_back();
        return "sz:" + WideToUtf8(strText);
    }
    return "type" + std::to_string(dwType) + ":" + std::to_string(cbData) + " bytes";
}

int RunWriter(const std::string& strScenario, const std::string& strRoot, int fdReport)
{
    SetDeviceRoot(strRoot);
    if (strScenario == "record") return WriteRecords(fdReport);
    if (strScenario == "brightness") return WriteBrightness(fdReport);
    if (strScenario == "registry") return WriteRegistry(fdReport);
    if (strScenario == "version") return WriteVersion(fdReport);
    return 2;
}
