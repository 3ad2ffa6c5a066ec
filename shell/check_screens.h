// The screens' part of the offline configuration check: pictures that are
// missing or cannot be decoded (each launch item's and every built-in one),
// face paths too long for a button, and launch items whose rectangle leaves
// the 800x480 screen or overlaps another item. Warnings only: the launcher
// still starts, showing blanks where pictures fail.
#pragma once

#include <string>
#include <vector>

class LauncherSettings;

struct ScreenWarning {
    int nItem;                // launch item index, -1 for a built-in picture
    std::u16string strTitle;  // the item's title
    std::string strProblem;   // "missing picture", "undecodable picture", "path too long", "off screen", "overlap"
    std::u16string strDetail; // the picture's path, or the other item of an overlap
};

std::vector<ScreenWarning> CheckScreens(const LauncherSettings& settings);
// The warnings as a JSON array, or as lines of the text report.
std::string ScreenWarningsJson(const std::vector<ScreenWarning>& warnings);
std::string ScreenWarningsText(const std::vector<ScreenWarning>& warnings);
