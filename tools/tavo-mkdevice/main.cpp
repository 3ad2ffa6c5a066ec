// Generates the sample device tree: the launcher's configuration, its
// pictures and click sound, the start-up files it copies, the marker folders
// it tests, the screen font, the device-services library and stand-in
// programs for the peers. Run by the build; an integrator can run it to get a
// tree to start from.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/debug_channel.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "settings/launcher_settings.h"
#include "tools/tavo-mkdevice/art.h"
#include "tools/tavo-mkdevice/device_tree.h"
#include "tools/tavo-mkdevice/preview.h"
#include "tools/tavo-mkdevice/sample_config.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFontSource = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

struct StandIn {
    const char* pszPath; // under the device root, '/' separated
    const char* pszTitle;
    const char* pszClass;
};

// Peers of the launcher, each a window with the title (and class) by which the
// launcher finds it. Folder names are spelled one way only: the terminal's
// file system ignores letter case, so "ResidentFlash" and "Residentflash" in
// the launcher's paths both mean the one "Residentflash" folder.
const StandIn kStandIns[] = {
    {"Residentflash/TavoCall/TavoCall.exe", "TavoCall", "TavoCall"},
    {"Residentflash/TavoCall/TavoDTG.exe", "TavoDTG", "TavoDTG"},
    {"Residentflash/enNavi/enNavi.exe", "SKNavi", "SDL_ipc"},
    {"Residentflash/programs/DMBPlayer.exe", "DMBPLAYER", "DMBPLAYER"},
    {"Residentflash/programs/RearCAM.exe", "RearCAM", "RearCAM"},
    {"Residentflash/programs/Setup.exe", "SETUP", "SETUP"},
    {"Residentflash/programs/SelfTest.exe", "SelfTest", "SelfTest"},
    {"SDMMC/SpeedNavi_GiNi/Bin/GiNi_CKVR.exe", "GiNi", "GiNi"},
    {"SDMMC/GNX/Bin/GNXNaviApp_KR.exe", "GiNi", "GNX"},
    {"Windows/explorer.exe", "Desktop", "DesktopExplorerWindow"},
    {"Windows/taskbar.exe", "Taskbar", "HHTaskBar"},
};

// The call program looks in its SOUND folder first, the launcher's own
// resources are the fallback; the sample carries the click in both.
const char* const kClickSounds[] = {"Residentflash/TavoCall/SOUND/CALL_55.WAV",
                                    "Residentflash/TavoCall/Launcher/res/Sound/CALL_55.WAV"};

struct Options {
    std::string strRoot, strMiddleware, strBin, strPreview;
};

const char* const kUsage = "usage: tavo-mkdevice [--root DIR] [--middleware LIB] [--bin DIR] [--preview DIR]\n"
                           "Writes the sample device tree into DIR (--root DIR or its alias --out DIR, else\n"
                           "$TAVO_ROOT, else the build's sample device). Files it makes are replaced; files\n"
                           "the launcher wrote there, such as the settings record, are left as they are. A\n"
                           "symbolic link in place of one of its files is replaced by the file; a link in\n"
                           "place of one of its folders is refused.\n"
                           "  --middleware LIB  the device-services library, installed as \\Windows\\MiddleWare.dll\n"
                           "  --bin DIR         where tavo-peer lives (the stand-in programs run it)\n"
                           "  --preview DIR     also compose mock screens and a sheet of every picture, read\n"
                           "                    back from the tree, as PNG files in DIR\n";

// 0 to go on, else the exit status (-1 for a plain --help).
int ParseArguments(int argc, char** argv, Options* pOptions)
{
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg == "--help" || strArg == "-h") return -1;
        std::string* pValue = nullptr;
        if (strArg == "--root" || strArg == "--out")
            pValue = &pOptions->strRoot;
        else if (strArg == "--middleware")
            pValue = &pOptions->strMiddleware;
        else if (strArg == "--bin")
            pValue = &pOptions->strBin;
        else if (strArg == "--preview")
            pValue = &pOptions->strPreview;
        if (pValue == nullptr || i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "tavo-mkdevice: unknown or incomplete argument %s\n%s", strArg.c_str(), kUsage);
            return 2;
        }
        *pValue = argv[++i];
    }
    if (pOptions->strRoot.empty()) pOptions->strRoot = GetDeviceRoot(); // $TAVO_ROOT or the sample device
    if (pOptions->strBin.empty()) { // beside this program, also when it was found through PATH
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        pOptions->strBin = (ec ? fs::absolute(argv[0]) : self).parent_path().string();
    }
    return 0;
}

std::string StandInScript(const std::string& strBin, const StandIn& standIn)
{
    // exec -a keeps the program's own file name as argv[0], so the process
    // snapshot names it as the terminal would ("GiNi_CKVR.exe").
    return "#!/bin/bash\n"
           "# Stand-in peer: a window the launcher finds by its title and class.\n"
           "exec -a \"$0\" \"" +
           strBin + "/tavo-peer\" --demo --title \"" + standIn.pszTitle + "\" --class \"" + standIn.pszClass +
           "\" -- \"$@\"\n";
}

void WriteFiles(DeviceTree& tree, const Options& options)
{
    const std::string strLauncher = "Residentflash/TavoCall/Launcher/";
    tree.WriteFile(strLauncher + "config.ini", ConfigIni());
    tree.WriteFile(strLauncher + "launcher.dat", LauncherDat());
    tree.WriteFile("Residentflash/TavoCall/TPEGDMBINFO.ENV", "TPEG DMB INFO\r\n");
    tree.WriteFile("Residentflash/programs/Tpegdec_tdc_3D.dll", "stand-in TPEG decoder\n");
    tree.MakeFolder("Windows");
    for (const StandIn& standIn : kStandIns)
        tree.WriteFile(standIn.pszPath, StandInScript(options.strBin, standIn), 0755);
    // A copy, not a link: links are not followed inside a device root.
    tree.CopyIn(kFontSource, "Residentflash/TavoCall/NanumGothicBold.ttf");
    if (!options.strMiddleware.empty()) tree.CopyIn(options.strMiddleware, "Windows/MiddleWare.dll", 0755);
    const std::string strClick = ClickSoundWav();
    for (const char* pszSound : kClickSounds) tree.WriteFile(pszSound, strClick);
}

// The terminal's system keeps the volume under this key from the factory; the
// launcher opens it and never creates it, so without it the driver's volume
// would not be remembered. Values already there are the driver's and stay.
void WriteVolumeKey(DeviceTree& tree)
{
    constexpr DWORD DEFAULT_STEP = 8;
    SetDeviceRoot(tree.Root().string());
    HKEY hKey = nullptr;
    LONG nError =
        RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    const struct {
        const WCHAR* pszName;
        DWORD dwValue;
    } values[] = {{u"Volume", g_dwVolumeTable[DEFAULT_STEP]}, {u"BakVol", DEFAULT_STEP}};
    for (const auto& value : values) {
        if (nError != ERROR_SUCCESS) break;
        if (RegQueryValueExW(hKey, value.pszName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) continue;
        nError = RegSetValueExW(hKey, value.pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.dwValue),
                                sizeof value.dwValue);
    }
    if (hKey != nullptr) RegCloseKey(hKey);
    if (nError != ERROR_SUCCESS)
        tree.Fail(tree.Root() / "registry.db", "the volume key could not be written (error " + std::to_string(nError) + ")");
}

void WritePictures(DeviceTree& tree)
{
    Scene scene;
    std::vector<ArtFile> files;
    DrawSceneArt(scene, files);
    DrawStatusArt(scene, files);
    DrawCallButtonArt(scene, files);
    DrawPopupArt(scene, files);
    DrawItemArt(scene, SampleItemArt(), files);
    for (const ArtFile& file : files) {
        const std::string bytes = EncodePicture(file.strPath, file.surface.get());
        if (bytes.empty()) {
            tree.Fail(file.strPath, "the picture could not be drawn or encoded");
            return;
        }
        tree.WriteFile(file.strPath, bytes);
    }
}

int Run(int argc, char** argv)
{
    Options options;
    if (int nCode = ParseArguments(argc, argv, &options)) {
        if (nCode > 0) return nCode;
        std::fputs(kUsage, stdout);
        return 0;
    }
    HostDebugChannel debug;
    PlatformServices services;
    services.pDebug = &debug;
    InstallPlatform(services);
    DeviceTree tree(fs::absolute(options.strRoot));
    if (tree.Prepare()) {
        WriteFiles(tree, options);
        WritePictures(tree);
        if (tree.Ok()) WriteVolumeKey(tree);
    }
    if (!tree.Ok()) {
        std::fprintf(stderr, "tavo-mkdevice: %s\n", tree.Error().c_str());
        return 1;
    }
    if (!options.strPreview.empty()) {
        std::string strError;
        if (!WritePreview(tree.Root(), SampleItemArt(), options.strPreview, &strError)) {
            std::fprintf(stderr, "tavo-mkdevice: preview: %s\n", strError.c_str());
            return 1;
        }
    }
    std::printf("tavo-mkdevice: sample device in %s\n", tree.Root().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int nCode = 1;
    try {
        nCode = Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavo-mkdevice: %s\n", error.what());
        return 1;
    }
    // Output that could not be written (a full disk, a closed pipe) is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tavo-mkdevice: cannot write the output\n");
        return 1;
    }
    return nCode;
}
