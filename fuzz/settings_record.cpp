// Any bytes as the launcher's settings record (the file named by [setting]
// path): the real configuration reading must take them without crashing,
// decode the bytes that are there and keep the defaults for the rest.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_root.h"
#include "platform/files.h"
#include "settings/launcher_settings.h"

namespace {

void WriteHostFile(const std::filesystem::path& path, const void* pData, size_t nSize)
{
    std::filesystem::create_directories(path.parent_path());
    std::FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr) std::abort();
    if (nSize > 0 && std::fwrite(pData, 1, nSize, pFile) != nSize) std::abort();
    std::fclose(pFile);
}

// The two INI files stay the same for every input; only the record changes.
void PrepareRoot()
{
    static const bool bPrepared = [] {
        SetDeviceRoot(FuzzRoot().string());
        const char szConfig[] = "[setting]\r\npath=\\Residentflash\\TavoCall\\state.dat\r\n";
        WriteHostFile(FuzzRoot() / "Residentflash/TavoCall/Launcher/config.ini", szConfig, sizeof szConfig - 1);
        WriteHostFile(FuzzRoot() / "Residentflash/TavoCall/Launcher/launcher.dat", "", 0);
        return true;
    }();
    (void)bPrepared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    PrepareRoot();
    WriteHostFile(FuzzRoot() / "Residentflash/TavoCall/state.dat", pData, nSize);

    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    const SettingsRecord defaults{0, pSettings->m_nBakVol, pSettings->m_nBrightness};
    ConfigReading reading = pSettings->ReadConfig();
    if (!reading.strFailedFile.empty()) std::abort();

    const RecordOrigin expected = nSize >= SETTINGS_RECORD_SIZE ? RecordOrigin::File : RecordOrigin::ShortFile;
    if (reading.recordOrigin != expected) std::abort();
    std::uint8_t wanted[SETTINGS_RECORD_SIZE];
    EncodeSettingsRecord(defaults, wanted);
    std::copy_n(pData, std::min<size_t>(nSize, SETTINGS_RECORD_SIZE), wanted);
    std::uint8_t got[SETTINGS_RECORD_SIZE];
    EncodeSettingsRecord(reading.record, got);
    if (!std::equal(got, got + SETTINGS_RECORD_SIZE, wanted)) std::abort();
    // Whatever the record holds, the level handed on is never 0 and the
    // brightness request never overflows.
    if (LoadedLevel(reading.record) == 0) std::abort();
    (void)BrightnessRequest(reading.record.brightness);
    reading.Discard();
    return 0;
}
