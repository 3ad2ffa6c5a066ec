// The installed implementations of the platform families. The host installs
// its own at start; tests install the in-memory ones.
#pragma once

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/process_system.h"
#include "platform/sound_system.h"
#include "platform/window_system.h"

struct PlatformServices {
    IWindowSystem* pWindows = nullptr;
    IProcessSystem* pProcesses = nullptr;
    ISoundSystem* pSound = nullptr;
    IClock* pClock = nullptr;
    IDebugChannel* pDebug = nullptr;
};

// The services stay owned by the caller and must outlive their use.
void InstallPlatform(const PlatformServices& services);
const PlatformServices& Platform();
