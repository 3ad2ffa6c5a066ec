/*
 * Builds the host services as function-level statics and installs them twice: first without
 * windows, so the other families are already in place while the X11 window system is created, then
 * again with windows added.
 */
#include "platform/host/host_platform.h"

#include <memory>

#include "platform/host/clock.h"
#include "platform/host/debug_channel.h"
#include "platform/host/process_system.h"
#include "platform/host/sound_system.h"
#include "platform/host/x11_window_system.h"
#include "platform/services.h"

bool InstallHostPlatform(std::string* pError)
{
    // The services live as long as the process.
    static std::unique_ptr<IWindowSystem> s_pWindows;
    static HostProcessSystem s_processes;
    static HostSoundSystem s_sound;
    static HostClock s_clock;
    static HostDebugChannel s_debug;

    PlatformServices services;
    services.pProcesses = &s_processes;
    services.pSound = &s_sound;
    services.pClock = &s_clock;
    services.pDebug = &s_debug;
    InstallPlatform(services);

    // When creation fails, the first installation stays in place without windows.
    s_pWindows = CreateX11WindowSystem(pError);
    if (!s_pWindows) return false;
    services.pWindows = s_pWindows.get();
    InstallPlatform(services);
    return true;
}
