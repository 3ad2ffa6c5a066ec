// The host families (processes, sound, clock) installed over a temporary
// device root, with the captured debug channel of the test platform.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/host/clock.h"
#include "platform/host/process_system.h"
#include "platform/host/sound_system.h"
#include "platform/services.h"
#include "tests/support/test_platform.h"

class HostFamiliesTest : public TestPlatform {
protected:
    void SetUp() override
    {
        PlatformServices services = Platform();
        services.pProcesses = &m_processes;
        services.pSound = &m_sound;
        services.pClock = &m_clock;
        InstallPlatform(services);
    }

    // A program file on the device at a terminal path, made executable.
    void WriteProgram(const std::string& strTerminalPath, const std::string& strText)
    {
        WriteDeviceFile(strTerminalPath, strText);
        ::chmod(HostPath(strTerminalPath).c_str(), 0755);
    }

    // The TestDevice base puts back what was installed before.
    HostProcessSystem m_processes;
    HostSoundSystem m_sound{false};
    HostClock m_clock;
};
