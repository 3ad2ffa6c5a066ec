// The replacement device-services library as the launcher binds it: by name,
// at run time, from the shared object the build makes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using RegisterFn = std::int32_t (*)(std::uintptr_t);
using DeregisterFn = std::int32_t (*)(std::int32_t);
using BrightnessFn = std::int32_t (*)(std::int32_t);

class MiddlewareTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_pLibrary = dlopen(TAVO_BINARY_DIR "/lib/libtavo-middleware.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_pLibrary, nullptr) << dlerror();
        m_backlight = fs::temp_directory_path() / ("tavo-backlight-" + std::to_string(::getpid()));
        fs::create_directories(m_backlight);
    }
    void TearDown() override
    {
        unsetenv("TAVO_BACKLIGHT_DIR");
        fs::remove_all(m_backlight);
        if (m_pLibrary) dlclose(m_pLibrary);
    }
    template <typename Fn> Fn Lookup(const char* pszName) { return reinterpret_cast<Fn>(dlsym(m_pLibrary, pszName)); }
    long ReadBrightness()
    {
        std::ifstream in(m_backlight / "brightness");
        long n = -1;
        in >> n;
        return n;
    }

    void* m_pLibrary = nullptr;
    fs::path m_backlight;
};

TEST_F(MiddlewareTest, ExportsTheThreeCalledFunctionsOnly)
{
    EXPECT_NE(Lookup<void*>("RegisterClient"), nullptr);
    EXPECT_NE(Lookup<void*>("DeregisterClient"), nullptr);
    EXPECT_NE(Lookup<void*>("SetBrightness"), nullptr);
    // Functions that are only looked up need not exist.
    EXPECT_EQ(Lookup<void*>("ModemRssi"), nullptr);
}

TEST_F(MiddlewareTest, RegisteredClientsDeregisterOnce)
{
    auto pfnRegister = Lookup<RegisterFn>("RegisterClient");
    auto pfnDeregister = Lookup<DeregisterFn>("DeregisterClient");
    ASSERT_TRUE(pfnRegister && pfnDeregister);
    const std::int32_t nId = pfnRegister(0x1234);
    EXPECT_GE(nId, 1);
    EXPECT_EQ(pfnDeregister(nId), 0);
    EXPECT_EQ(pfnDeregister(nId), -1);
    EXPECT_EQ(pfnDeregister(-1), -1);
}

TEST_F(MiddlewareTest, BrightnessRequestScalesOntoTheBacklightRange)
{
    auto pfnBrightness = Lookup<BrightnessFn>("SetBrightness");
    ASSERT_NE(pfnBrightness, nullptr);
    std::ofstream(m_backlight / "max_brightness") << "210\n";
    setenv("TAVO_BACKLIGHT_DIR", m_backlight.c_str(), 1);

    struct Case {
        std::int32_t nRequest;
        long nExpected;
    };
    // Levels 0..10 arrive as 1..21; values outside are held to that range.
    for (const Case& c : {Case{1, 10}, Case{9, 90}, Case{21, 210}, Case{-5, 10}, Case{2147483647, 210}}) {
        EXPECT_EQ(pfnBrightness(c.nRequest), 0) << c.nRequest;
        EXPECT_EQ(ReadBrightness(), c.nExpected) << c.nRequest;
    }
}

TEST_F(MiddlewareTest, BrightnessWithoutBacklightIsOnlyLogged)
{
    auto pfnBrightness = Lookup<BrightnessFn>("SetBrightness");
    ASSERT_NE(pfnBrightness, nullptr);
    setenv("TAVO_BACKLIGHT_DIR", (m_backlight / "missing").c_str(), 1);
    EXPECT_EQ(pfnBrightness(9), 1);
}

} // namespace
