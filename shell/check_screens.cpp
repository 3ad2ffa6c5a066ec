/*
 * Checks what the screens would show. Every built-in picture under the flash root and each launch
 * item's three face pictures must exist and decode, face paths must fit a button, and each item's
 * rectangle must stay on screen and not overlap another item. Warnings go into one vector:
 * built-in pictures first with item -1, then each item in index order. Each overlapping pair is
 * reported once, under the lower index. ScreenWarningsJson and ScreenWarningsText render the same
 * list, as a JSON array or as text lines.
 */
#include "shell/check_screens.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/image.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"
#include "ui/ui.h"

namespace {

// Built-in pictures: the tail after the flash root.
std::vector<const char16_t*> BuiltInPictures()
{
    // Fixed pictures come first, then the GPS, lamp and antenna sets, then a normal and a selected
    // face for each call button. This order sets the order of the built-in warnings.
    std::vector<const char16_t*> tails = {HOME_BACKGROUND_FILE,  HOME_LOGO_FILE,         VOLUME_NORMAL_FILE,
                                          VOLUME_MUTE_FILE,      POPUP_BACKGROUND_FILE,  POPUP_ICON_FILE,
                                          POPUP_OK_NORMAL_FILE,  POPUP_OK_SELECTED_FILE, POPUP_NO_NORMAL_FILE,
                                          POPUP_NO_SELECTED_FILE};
    tails.insert(tails.end(), std::begin(GPS_PICTURE_FILES), std::end(GPS_PICTURE_FILES));
    tails.insert(tails.end(), std::begin(LAMP_PICTURE_FILES), std::end(LAMP_PICTURE_FILES));
    tails.insert(tails.end(), std::begin(ANTENNA_PICTURE_FILES), std::end(ANTENNA_PICTURE_FILES));
    for (const CallButtonSpec& spec : CALL_BUTTON_SPECS) {
        tails.push_back(spec.pszNormal);
        tails.push_back(spec.pszSelected);
    }
    return tails;
}

// The problem of a picture as the screens would load it, or empty.
std::string PictureProblem(const std::u16string& strPath)
{
    // Existence is tested before decoding, so a missing file and a broken one give different
    // problems.
    if (GetFileAttributesW(strPath.c_str()) == INVALID_FILE_ATTRIBUTES) return "missing picture";
    KitImage image;
    if (!image.Load(strPath, ImageFormatForPath(IMAGE_TYPE_AUTO, strPath))) return "undecodable picture";
    return "";
}

void CheckItemPictures(int nItem, const LaunchItem& item, std::vector<ScreenWarning>* pWarnings)
{
    for (const WCHAR* pszPath : {item.respath1, item.respath2, item.respath3}) {
        const std::u16string strPath = pszPath;
        // An empty path is a face left blank on purpose.
        if (strPath.empty()) continue;
        // A path whose length reaches BUTTON_PATH_CAPACITY is reported without being opened. With
        // a capacity of N, a path of N-1 characters still passes.
        std::string strProblem =
            strPath.size() >= static_cast<size_t>(BUTTON_PATH_CAPACITY) ? "path too long" : PictureProblem(strPath);
        if (!strProblem.empty()) pWarnings->push_back({nItem, item.title, strProblem, strPath});
    }
}

// Edges are computed in long long so x+w cannot overflow int. Rectangles are half-open, so items
// that only touch, such as x 0 to 100 and x 100 to 200, do not overlap.
bool Overlap(const LaunchItem& a, const LaunchItem& b)
{
    const long long nLeft = std::max<long long>(a.x, b.x);
    const long long nRight = std::min<long long>(static_cast<long long>(a.x) + a.w, static_cast<long long>(b.x) + b.w);
    const long long nTop = std::max<long long>(a.y, b.y);
    const long long nBottom = std::min<long long>(static_cast<long long>(a.y) + a.h, static_cast<long long>(b.y) + b.h);
    return nLeft < nRight && nTop < nBottom;
}

// A zero or negative size counts as off screen. An item may end exactly at the edge: x 700 with w
// 100 on the 800-wide screen passes.
bool OffScreen(const LaunchItem& item)
{
    return item.x < 0 || item.y < 0 || item.w <= 0 || item.h <= 0 ||
           static_cast<long long>(item.x) + item.w > SCREEN_WIDTH ||
           static_cast<long long>(item.y) + item.h > SCREEN_HEIGHT;
}

std::string Json(const std::u16string& strText)
{
    std::string strOut = "\"";
    for (char ch : WideToUtf8(strText)) {
        if (ch == '"' || ch == '\\') {
            strOut += '\\';
            strOut += ch;
        } else if (static_cast<unsigned char>(ch) < 0x20) {
            char szEscape[8];
            std::snprintf(szEscape, sizeof szEscape, "\\u%04x", static_cast<unsigned char>(ch));
            strOut += szEscape;
        } else {
            strOut += ch;
        }
    }
    return strOut + "\"";
}

} // namespace

std::vector<ScreenWarning> CheckScreens(const LauncherSettings& settings)
{
    std::vector<ScreenWarning> warnings;
    for (const char16_t* pszTail : BuiltInPictures()) {
        // The tail is appended directly to m_strNandFlash, with no separator added between them.
        const std::u16string strPath = settings.m_strNandFlash + pszTail;
        const std::string strProblem = PictureProblem(strPath);
        if (!strProblem.empty()) warnings.push_back({-1, u"", strProblem, strPath});
    }
    // Without an item array, only the built-in pictures are checked.
    if (settings.m_pItems == nullptr) return warnings;
    for (int i = 0; i < settings.m_nItems; ++i) {
        const LaunchItem& item = settings.m_pItems[i];
        CheckItemPictures(i, item, &warnings);
        if (OffScreen(item)) warnings.push_back({i, item.title, "off screen", u""});
        // j starts after i, so each pair is tested once and reported under item i, with j in the
        // detail.
        for (int j = i + 1; j < settings.m_nItems; ++j) {
            const LaunchItem& other = settings.m_pItems[j];
            if (Overlap(item, other)) {
                warnings.push_back({i, item.title, "overlap",
                                    u"item " + Utf8ToWide(std::to_string(j)) + u" " + std::u16string(other.title)});
            }
        }
    }
    return warnings;
}

std::string ScreenWarningsJson(const std::vector<ScreenWarning>& warnings)
{
    std::string strOut = "[";
    for (size_t i = 0; i < warnings.size(); ++i) {
        const ScreenWarning& warning = warnings[i];
        strOut += (i > 0 ? ", " : "");
        // strProblem is written unescaped; it only ever holds the fixed problem texts. Built-in
        // pictures have an empty title.
        strOut += "{\"item\": " + std::to_string(warning.nItem) + ", \"title\": " + Json(warning.strTitle) +
                  ", \"problem\": \"" + warning.strProblem + "\", \"detail\": " + Json(warning.strDetail) + "}";
    }
    return strOut + "]";
}

std::string ScreenWarningsText(const std::vector<ScreenWarning>& warnings)
{
    std::string strOut = "[screens] " + std::to_string(warnings.size()) + " warnings\n";
    for (const ScreenWarning& warning : warnings) {
        strOut += "  ";
        // A negative index marks a built-in picture, which has no title to print.
        strOut += warning.nItem < 0 ? "built-in"
                                    : "item " + std::to_string(warning.nItem) + " " + WideToUtf8(warning.strTitle);
        strOut += ": " + warning.strProblem;
        if (!warning.strDetail.empty()) strOut += " " + WideToUtf8(warning.strDetail);
        strOut += "\n";
    }
    return strOut;
}
