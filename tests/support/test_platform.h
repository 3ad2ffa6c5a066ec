// The in-memory test platform that every logic test of the launcher runs on.
// This folder owns the fakes of the platform families with outside behaviour
// (windows and messages, processes, sound and devices, clock, debug channel)
// and the fixture that installs them over a fresh temporary device root.
// Files and the registry are the real code, working inside that root.
//
// Use: derive a fixture from TestPlatform (or keep a TestDevice in any other
// scope); every test gets its own device root, windows, processes and clock.
// The fixture does not destroy the launcher's own singletons: tests that
// create them release them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_debug_channel.h"
#include "tests/support/fake_process_system.h"
#include "tests/support/fake_sound_system.h"
#include "tests/support/fake_window_system.h"

// One simulated terminal: installed on construction, removed (with its device
// root folder) on destruction, restoring what was installed before.
class TestDevice {
public:
    TestDevice();
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    FakeWindowSystem& Windows() { return m_windows; }
    FakeProcessSystem& Processes() { return m_processes; }
    FakeSoundSystem& Sound() { return m_sound; }
    FakeClock& Clock() { return m_clock; }
    FakeDebugChannel& Debug() { return m_debug; }

    // The host folder of the device root.
    const std::string& RootFolder() const { return m_strRoot; }
    // The host path of a terminal path ("\SDMMC\GNX\Bin"), UTF-8.
    std::string HostPath(std::string_view strTerminalPath) const;

    // Files under the device root at terminal paths; missing folders are made.
    void WriteDeviceFile(std::string_view strTerminalPath, std::string_view bytes = {});
    void MakeDeviceFolder(std::string_view strTerminalPath);
    std::optional<std::string> ReadDeviceFile(std::string_view strTerminalPath) const;
    bool DeviceFileExists(std::string_view strTerminalPath) const;
    bool DeviceFolderExists(std::string_view strTerminalPath) const;
    void RemoveDevicePath(std::string_view strTerminalPath);
    // Every file under the root by its path relative to the root ('/'
    // separated) with its bytes; folders end in '/' with no bytes. The
    // registry database is left out unless asked for.
    std::map<std::string, std::string> ListDeviceFiles(bool bWithRegistry = false) const;

    // Shorthands of the window system.
    void PumpMessages() { m_windows.PumpMessages(); }
    void AdvanceTime(DWORD dwMilliseconds) { m_windows.AdvanceTime(dwMilliseconds); }
    FakeWindow& AddPeer(const WCHAR* pszClass, const WCHAR* pszTitle) { return m_windows.AddPeer(pszClass, pszTitle); }

private:
    FakeClock m_clock;
    FakeDebugChannel m_debug;
    FakeSoundSystem m_sound;
    FakeProcessSystem m_processes{m_clock};
    FakeWindowSystem m_windows{m_clock};
    std::string m_strRoot;
    std::string m_strOldRoot;
    PlatformServices m_oldServices;
};

// The GoogleTest base class of logic tests.
class TestPlatform : public ::testing::Test, public TestDevice {};

// A file of the source tree (test data), as a host path.
std::string SourceFile(std::string_view strRelative);
