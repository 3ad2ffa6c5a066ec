// Binding the device-services library by name, calls through its table.
#include <gtest/gtest.h>

#include <vector>

#include "platform/text.h"
#include "settings/device_services.h"
#include "tests/support/test_platform.h"

namespace {

// Calls recorded by the fake exports, cleared in SetUp because these globals outlive each test.
std::vector<std::uintptr_t> g_registered;
std::vector<std::int32_t> g_deregistered;
std::vector<std::int32_t> g_brightness;

std::int32_t FakeRegister(std::uintptr_t hWnd)
{
    g_registered.push_back(hWnd);
    // The returned id 7 is what the test later hands to DeviceDeregisterClient.
    return 7;
}
std::int32_t FakeDeregister(std::int32_t nId)
{
    g_deregistered.push_back(nId);
    return 0;
}
std::int32_t FakeBrightness(std::int32_t nValue)
{
    g_brightness.push_back(nValue);
    return 0;
}

class DeviceServicesTest : public TestPlatform {
protected:
    void SetUp() override
    {
        g_registered.clear();
        g_deregistered.clear();
        g_brightness.clear();
    }
    // Unbinding in TearDown keeps a loaded library from carrying over into the next test.
    void TearDown() override { UnbindDeviceServices(); }
};

TEST_F(DeviceServicesTest, LooksUpTheNamesInOrderAndCallsTheThree)
{
    // The fake library exports three of the names; BindDeviceServices finds it by its file name.
    FakeModule& module = Processes().AddLibrary(u"MiddleWare.dll");
    module.ExportFunction("RegisterClient", &FakeRegister)
        .ExportFunction("DeregisterClient", &FakeDeregister)
        .ExportFunction("SetBrightness", &FakeBrightness);
    ASSERT_TRUE(BindDeviceServices());

    EXPECT_EQ(WideToUtf8(g_pszDeviceServiceNames[0]), "RegisterClient");
    EXPECT_EQ(WideToUtf8(g_pszDeviceServiceNames[19]), "ModelIdentification");
    EXPECT_EQ(WideToUtf8(g_pszDeviceServiceNames[24]), "SetBrightness");
    // Names the library does not export leave their slots in the call table null.
    for (int i = 2; i < 24; ++i) EXPECT_EQ(g_pfnDeviceServices[i], nullptr) << i;

    HWND hWnd = reinterpret_cast<HWND>(std::uintptr_t{0x5000});
    EXPECT_EQ(DeviceRegisterClient(hWnd), 7);
    DeviceSetBrightness(9);
    DeviceDeregisterClient(7);
    EXPECT_EQ(g_registered, std::vector<std::uintptr_t>{0x5000});
    EXPECT_EQ(g_brightness, std::vector<std::int32_t>{9});
    EXPECT_EQ(g_deregistered, std::vector<std::int32_t>{7});

    UnbindDeviceServices();
    EXPECT_EQ(g_hDeviceServices, nullptr);
    // Unbinding clears the handle and releases the library.
    EXPECT_EQ(Processes().LoadedLibraries(), 0);
}

TEST_F(DeviceServicesTest, MissingFunctionsAreSkipped)
{
    Processes().AddLibrary(u"MiddleWare.dll").ExportFunction("SetBrightness", &FakeBrightness);
    ASSERT_TRUE(BindDeviceServices());
    // A missing entry is never called: the register wrapper returns -1 and the other calls do
    // nothing.
    EXPECT_EQ(DeviceRegisterClient(nullptr), -1);
    DeviceDeregisterClient(3);
    DeviceSetBrightness(1);
    EXPECT_TRUE(g_registered.empty());
    EXPECT_TRUE(g_deregistered.empty());
    EXPECT_EQ(g_brightness, std::vector<std::int32_t>{1});
}

TEST_F(DeviceServicesTest, MissingLibraryBindsNothingAndCallsNothing)
{
    // With no library at all, binding fails and the wrappers behave as they do when an entry is
    // missing.
    EXPECT_FALSE(BindDeviceServices());
    EXPECT_EQ(g_hDeviceServices, nullptr);
    EXPECT_EQ(DeviceRegisterClient(nullptr), -1);
    DeviceSetBrightness(9);
    EXPECT_TRUE(g_brightness.empty());
}

} // namespace
