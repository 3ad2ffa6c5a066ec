/*
 * Builds the sample launcher configuration from one table of five items. LauncherDat writes each
 * item's rectangle, face files and launch fields as a numbered INI section. SampleItemArt gives
 * the art code the same rectangles and face paths, so the pictures drawn and the paths the
 * configuration names come from one source. Both INI texts use CRLF line ends and are converted
 * from UTF-8 to the terminal's code page as the last step.
 */
#include "tools/tavo-mkdevice/sample_config.h"

#include "platform/text.h"

namespace {

// One launch item. Its three face file names are built from pszImage and pszFormat; the launch
// fields are copied into its launcher.dat section as they stand.
struct SampleItem {
    const char* pszTitle;
    const char* pszImage;  // face files item_<image>_nor / _sel / _dis
    const char* pszFormat; // BMP and PNG faces are mixed on purpose: both must work
    const char* pszLabel;
    const char* pszGlyph;
    const char* pszExe;
    const char* pszExeTitle;
    const char* pszAction;
    int nEnable;
    int nMessage, nWParam, nLParam;
    const char* pszError;
};

// Order matters: an item's index gives both its section number and its tile position. Item 0 is
// also the one the preview draws disabled while GiNi is not ready.
const SampleItem kItems[] = {
    {"Gini", "gini", "bmp", "내비게이션", "pin", "\\SDMMC\\SpeedNavi_GiNi\\Bin\\GiNi_CKVR.exe", "GiNi", "excute", 0, 0,
     0, 0, "내비게이션을 실행할 수 없습니다."},
    {"enNavi", "ennavi", "png", "엔나비", "arrow", "\\Residentflash\\enNavi\\enNavi.exe", "SKNavi", "excute", 1, 0, 0,
     0, "엔나비를 실행할 수 없습니다."},
    {"dmb", "dmb", "bmp", "DMB", "tv", "\\Residentflash\\programs\\DMBPlayer.exe", "DMBPLAYER", "excute", 1, 0, 0, 0,
     "DMB를 실행할 수 없습니다."},
    {"RearCam", "camera", "png", "후방카메라", "camera", "\\Residentflash\\programs\\RearCAM.exe", "RearCAM", "excute",
     1, 0, 0, 0, "후방 카메라를 실행할 수 없습니다."},
    {"Call", "call", "bmp", "콜", "taxi", "\\Residentflash\\TavoCall\\TavoCall.exe", "TavoCall", "message", 1, 1324,
     106, 0, "콜 프로그램이 실행 중이 아닙니다."},
};

// Five tiles in a row across the logo band, 12 pixels apart, midway between
// the status bar and the call buttons.
ArtRect ItemRect(int nIndex) { return {16 + nIndex * 156, 140, 144, 150}; }

constexpr const char* kItemImgDir = "Residentflash/TavoCall/Launcher/res/Img/item_";

// For example, the enNavi item's selected face is
// Residentflash/TavoCall/Launcher/res/Img/item_ennavi_sel.png.
std::string FaceFile(const SampleItem& item, const char* pszFace)
{
    return std::string(kItemImgDir) + item.pszImage + "_" + pszFace + "." + item.pszFormat;
}

// The configuration names files as the terminal does: "\Residentflash\...".
std::string TerminalPath(const std::string& strRelative)
{
    // For example, Residentflash/TavoCall/x.bmp becomes \Residentflash\TavoCall\x.bmp.
    std::string strPath = "\\" + strRelative;
    for (char& ch : strPath)
        if (ch == '/') ch = '\\';
    return strPath;
}

} // namespace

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

std::string LauncherDat()
{
    // Sections are numbered from 0 in kItems order, and each x is 16 + index * 156. Item 2, for
    // example, gets x=328, y=140, w=144, h=150.
    std::string text = "; 홈 화면 버튼\r\n";
    int nIndex = 0;
    for (const SampleItem& item : kItems) {
        const ArtRect rect = ItemRect(nIndex);
        text += "\r\n[" + std::to_string(nIndex) + "]\r\n";
        text += "x=" + std::to_string(rect.x) + "\r\ny=" + std::to_string(rect.y) + "\r\nw=" + std::to_string(rect.w) +
                "\r\nh=" + std::to_string(rect.h) + "\r\n";
        text += std::string("title=") + item.pszTitle + "\r\n";
        text += "respath1=" + TerminalPath(FaceFile(item, "nor")) + "\r\n";
        text += "respath2=" + TerminalPath(FaceFile(item, "sel")) + "\r\n";
        text += "respath3=" + TerminalPath(FaceFile(item, "dis")) + "\r\n";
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
    // The code page conversion runs once on the whole assembled text.
    return Utf8ToAnsi(text);
}

// Listed in kItems order, so each tile's index matches its section in launcher.dat.
std::vector<ItemArt> SampleItemArt()
{
    std::vector<ItemArt> items;
    int nIndex = 0;
    for (const SampleItem& item : kItems) {
        items.push_back({item.pszLabel, item.pszGlyph, ItemRect(nIndex++), FaceFile(item, "nor"), FaceFile(item, "sel"),
                         FaceFile(item, "dis")});
    }
    return items;
}
