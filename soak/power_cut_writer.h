// The writer side of tavo-soak-powercut: rewrites one kind of state in a loop
// and reports every write on a pipe before it starts ("P") and once it
// returned success ("C"), so the checker knows what must survive a kill.
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr const char16_t* SOAK_REGISTRY_KEY = u"Software\\TavoSoak";
// The version file as this launcher writes it, and as an older one left it.
constexpr const char* SOAK_VERSION_TEXT = "version v1.1.20";
constexpr const char* SOAK_OLD_VERSION_TEXT = "version v1.1.19";

// Runs until killed; returns only when a write fails (exit code 1).
int RunWriter(const std::string& strScenario, const std::string& strRoot, int fdReport);

// Bytes as lower-case hex, as the reports spell file contents.
std::string HexText(const void* pBytes, size_t nSize);

// A registry value as the reports spell it: "dword:<n>" or "sz:<UTF-8 text>".
std::string SoakRegistryValueText(DWORD dwType, const BYTE* pData, DWORD cbData);
