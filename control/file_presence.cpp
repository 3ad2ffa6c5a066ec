// The attribute test behind the lock file and the card's marker folders.
#include "control/file_presence.h"

#include "platform/files.h"

bool PathExists(const WCHAR* pszPath) { return GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES; }

bool IsLauncherLocked() { return PathExists(LOCK_FILE_PATH); }

bool IsGnxInstalled() { return PathExists(GNX_BIN_PATH); }

bool IsGiNiChosen() { return IsGnxInstalled() || !PathExists(SD_CARD_PATH) || PathExists(GINI_BIN_PATH); }
