// The sample configuration: config.ini, launcher.dat and the launch items'
// buttons, in the terminal's code page.
#pragma once

#include <string>
#include <vector>

#include "tools/tavo-mkdevice/art.h"

std::string ConfigIni();
std::string LauncherDat();
// The sample items' tiles: label, glyph, rectangle and the three face files.
std::vector<ItemArt> SampleItemArt();
