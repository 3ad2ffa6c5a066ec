// The presence tests the controller acts on: the lock file that keeps enNavi,
// the DMB player and the navigation programs from starting, and the marker
// folders of the SD card that choose the navigation program. Each is read anew
// at every use; nothing is cached, so a card or lock that comes and goes is
// seen at the next command.
#pragma once

#include "platform/wintypes.h"

constexpr const char16_t* LOCK_FILE_PATH = u"\\ResidentFlash\\TavoCall\\TavoLock";
constexpr const char16_t* SD_CARD_PATH = u"\\SDMMC";
constexpr const char16_t* GNX_BIN_PATH = u"\\SDMMC\\GNX\\Bin";
constexpr const char16_t* GINI_BIN_PATH = u"\\SDMMC\\SpeedNavi_GiNi\\Bin";

// The attribute test: a file or folder of exactly that name (no wildcards).
bool PathExists(const WCHAR* pszPath);

bool IsLauncherLocked();
bool IsGnxInstalled();
// GiNi when a GNX or GiNi installation is on the card, or when there is no
// card at all; otherwise the SK navigation program.
bool IsGiNiChosen();
