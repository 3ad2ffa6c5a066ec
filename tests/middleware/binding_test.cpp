// The launcher's binding finds the library of the sample device by its
// terminal name and gets the three functions it calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/host/process_system.h"
#include "platform/services.h"
#include "settings/device_services.h"

namespace fs = std::filesystem;

// Binds against a copy of the built sample library in a fresh device root with a host process
// system installed, then restores the previous root and services so that later tests find the
// state they had.
TEST(MiddlewareBinding, SampleDeviceLibraryBindsByName)
{
    // The process id keeps parallel runs apart, and remove_all clears a folder left behind by an
    // aborted run.
    const fs::path root = fs::temp_directory_path() / ("tavo-binding-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Windows");
    fs::copy_file(TAVO_BINARY_DIR "/device/Windows/MiddleWare.dll", root / "Windows/MiddleWare.dll");
    // Saved before any change so that both can be put back at the end.
    const std::string strOldRoot = GetDeviceRoot();
    const PlatformServices oldServices = Platform();
    HostProcessSystem processes;
    PlatformServices services = oldServices;
    services.pProcesses = &processes;
    InstallPlatform(services);
    SetDeviceRoot(root.string());

    ASSERT_TRUE(BindDeviceServices());
    EXPECT_NE(g_pfnDeviceServices[DS_REGISTER_CLIENT], nullptr);
    EXPECT_NE(g_pfnDeviceServices[DS_DEREGISTER_CLIENT], nullptr);
    EXPECT_NE(g_pfnDeviceServices[DS_SET_BRIGHTNESS], nullptr);
    EXPECT_EQ(g_pfnDeviceServices[4], nullptr); // ModemRssi is only looked up
    const std::int32_t nId = DeviceRegisterClient(reinterpret_cast<HWND>(std::uintptr_t{0x400001}));
    EXPECT_GE(nId, 1);
    DeviceDeregisterClient(nId);
    UnbindDeviceServices();
    // Unbinding must clear the module handle as well as leave the calls unusable.
    EXPECT_EQ(g_hDeviceServices, nullptr);

    SetDeviceRoot(strOldRoot);
    InstallPlatform(oldServices);
    fs::remove_all(root);
}
