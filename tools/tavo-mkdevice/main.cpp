// Generates the sample device tree: the launcher's configuration, the start-up
// files it copies, the marker folders it tests, the font link, the
// device-services library and stand-in programs for the peers. Run by the
// build; an integrator can run it to get a tree to start from.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"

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

bool WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The INI files are in the terminal's code page; the sources here are UTF-8.
std::string ConfigIni()
{
    return Utf8ToAnsi("; 런처 기본 설정\r\n"
                      "[path]\r\n"
                      "nandflash=\\Residentflash\r\n"
                      "\r\n"
                      "[run]\r\n"
                      "tavocall=\\Residentflash\\TavoCall\\TavoCall.exe\r\n"
                      "ennavi=\\Residentflash\\enNavi\\enNavi.exe\r\n"
                      "\r\n"
                      "[setting]\r\n"
                      "company=1\r\n"
                      "ForeLauncher=1\r\n"
                      "ConfigMute=0\r\n"
                      "path=\\Residentflash\\TavoCall\\Launcher\\setting.dat\r\n");
}

struct SampleItem {
    const char* pszTitle;
    const char* pszImage;
    const char* pszExe;
    const char* pszExeTitle;
    const char* pszAction;
    int nEnable;
    int nMessage, nWParam, nLParam;
    const char* pszError;
};

const SampleItem kItems[] = {
    {"Gini", "gini", "\\SDMMC\\SpeedNavi_GiNi\\Bin\\GiNi_CKVR.exe", "GiNi", "excute", 0, 0, 0, 0,
     "내비게이션을 실행할 수 없습니다."},
    {"enNavi", "ennavi", "\\Residentflash\\enNavi\\enNavi.exe", "SKNavi", "excute", 1, 0, 0, 0,
     "엔나비를 실행할 수 없습니다."},
    {"dmb", "dmb", "\\Residentflash\\programs\\DMBPlayer.exe", "DMBPLAYER", "excute", 1, 0, 0, 0,
     "DMB를 실행할 수 없습니다."},
    {"RearCam", "camera", "\\Residentflash\\programs\\RearCAM.exe", "RearCAM", "excute", 1, 0, 0, 0,
     "후방 카메라를 실행할 수 없습니다."},
    {"Call", "call", "\\Residentflash\\TavoCall\\TavoCall.exe", "TavoCall", "message", 1, 1324, 106, 0,
     "콜 프로그램이 실행 중이 아닙니다."},
};

std::string LauncherDat()
{
    std::string text = "; 홈 화면 버튼\r\n";
    int nIndex = 0;
    for (const SampleItem& item : kItems) {
        const std::string strImg = std::string("\\Residentflash\\TavoCall\\Launcher\\res\\Img\\item_") + item.pszImage;
        text += "\r\n[" + std::to_string(nIndex) + "]\r\n";
        text += "x=" + std::to_string(12 + nIndex * 156) + "\r\ny=120\r\nw=150\r\nh=150\r\n";
        text += std::string("title=") + item.pszTitle + "\r\n";
        text += "respath1=" + strImg + "_nor.bmp\r\n";
        text += "respath2=" + strImg + "_sel.bmp\r\n";
        text += "respath3=" + strImg + "_dis.bmp\r\n";
        text += std::string("exepath=") + item.pszExe + "\r\n";
        text += std::string("exetitle=") + item.pszExeTitle + "\r\n";
        text += std::string("action=") + item.pszAction + "\r\n";
        text += "enable=" + std::to_string(item.nEnable) + "\r\n";
        text += "message=" + std::to_string(item.nMessage) + "\r\n";
        text += "wparam=" + std::to_string(item.nWParam) + "\r\n";
        text += "lparam=" + std::to_string(item.nLParam) + "\r\n";
        text += std::string("error=") + item.pszError + "\r\n";
        ++nIndex;
    }
    return Utf8ToAnsi(text);
}

std::string StandInScript(const std::string& strBin, const StandIn& standIn)
{
    // exec -a keeps the program's own file name as argv[0], so the process
    // snapshot names it as the terminal would ("GiNi_CKVR.exe").
    return "#!/bin/bash\n"
           "# Stand-in peer: a window the launcher finds by its title and class.\n"
           "exec -a \"$0\" \"" +
           strBin + "/tavo-peer\" --title \"" + standIn.pszTitle + "\" --class \"" + standIn.pszClass + "\" \"$@\"\n";
}

void MakeExecutable(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

int Usage(int nCode)
{
    std::printf("usage: tavo-mkdevice --out DIR [--middleware LIB] [--bin DIR]\n"
                "       (--root DIR is the same as --out DIR; without either, $TAVO_ROOT)\n"
                "Writes the sample device tree into DIR (kept files are replaced; files the\n"
                "launcher wrote there, such as the settings record, are left as they are).\n"
                "  --middleware LIB  the device-services library, installed as \\Windows\\MiddleWare.dll\n"
                "  --bin DIR         where tavo-peer lives (the stand-in programs run it)\n");
    return nCode;
}

} // namespace

int main(int argc, char** argv)
{
    std::string strOut, strMiddleware, strBin;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        if (strArg == "--help") return Usage(0);
        if (i + 1 >= argc) return Usage(2);
        if (strArg == "--out")
            strOut = argv[++i];
        else if (strArg == "--middleware")
            strMiddleware = argv[++i];
        else if (strArg == "--bin")
            strBin = argv[++i];
        else
            return Usage(2);
    }
    if (strOut.empty() && std::getenv("TAVO_ROOT") != nullptr) strOut = std::getenv("TAVO_ROOT");
    if (strOut.empty()) return Usage(2);
    const fs::path root = fs::absolute(strOut);
    if (strBin.empty()) strBin = fs::absolute(argv[0]).parent_path().string();

    const fs::path launcherDir = root / "Residentflash/TavoCall/Launcher";
    bool bOk = WriteBytes(launcherDir / "config.ini", ConfigIni());
    bOk = WriteBytes(launcherDir / "launcher.dat", LauncherDat()) && bOk;
    bOk = WriteBytes(root / "Residentflash/TavoCall/TPEGDMBINFO.ENV", "TPEG DMB INFO\r\n") && bOk;
    bOk = WriteBytes(root / "Residentflash/programs/Tpegdec_tdc_3D.dll", "stand-in TPEG decoder\n") && bOk;
    fs::create_directories(root / "Residentflash/TavoCall/SOUND");
    fs::create_directories(root / "Windows");

    for (const StandIn& standIn : kStandIns) {
        const fs::path path = root / standIn.pszPath;
        bOk = WriteBytes(path, StandInScript(strBin, standIn)) && bOk;
        MakeExecutable(path);
    }

    std::error_code ec;
    const fs::path fontLink = root / "Residentflash/TavoCall/NanumGothicBold.ttf";
    fs::remove(fontLink, ec);
    fs::create_symlink(kFontSource, fontLink, ec);
    if (ec) std::fprintf(stderr, "tavo-mkdevice: font link: %s\n", ec.message().c_str());

    if (!strMiddleware.empty()) {
        fs::copy_file(strMiddleware, root / "Windows/MiddleWare.dll", fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "tavo-mkdevice: %s: %s\n", strMiddleware.c_str(), ec.message().c_str());
            bOk = false;
        }
    }
    if (!bOk) {
        std::fprintf(stderr, "tavo-mkdevice: could not write the whole tree under %s\n", root.c_str());
        return 1;
    }
    std::printf("tavo-mkdevice: sample device in %s\n", root.c_str());
    return 0;
}
