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

// Each test dlopens the built library afresh and gets its own backlight folder; TearDown also
// unsets TAVO_BACKLIGHT_DIR, so one test's folder never reaches the next.
class MiddlewareTest : public testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every symbol at open, so an unresolved reference fails here with
        // dlerror's message rather than at a later call.
        m_pLibrary = dlopen(TAVO_BINARY_DIR "/lib/libtavo-middleware.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_pLibrary, nullptr) << dlerror();
        m_backlight = fs::temp_directory_path() / ("tavo-backlight-" + std::to_string(::getpid()));
        fs::create_directories(m_backlight);
    }
    void TearDown() override
    {
        unsetenv("TAVO_BACKLIGHT_DIR");
        fs::remove_all(m_backlight);
        // TearDown runs even after a failed assertion in SetUp, when the handle can still be null.
        if (m_pLibrary) dlclose(m_pLibrary);
    }
    template <typename Fn> Fn Lookup(const char* pszName) { return reinterpret_cast<Fn>(dlsym(m_pLibrary, pszName)); }
    // Gives -1 when the file cannot be opened or is empty, because extraction then leaves n
    // untouched.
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
    // A second deregistration of the same id and an id never issued both fail with -1.
    EXPECT_EQ(pfnDeregister(nId), -1);
    EXPECT_EQ(pfnDeregister(-1), -1);
}

TEST_F(MiddlewareTest, BrightnessRequestScalesOntoTheBacklightRange)
{
    auto pfnBrightness = Lookup<BrightnessFn>("SetBrightness");
    ASSERT_NE(pfnBrightness, nullptr);
    setenv("TAVO_BACKLIGHT_DIR", m_backlight.c_str(), 1);

    struct Case {
        long nMax;
        std::int32_t nRequest;
        long nExpected;
    };
    // Levels 0..10 arrive as 1..21; larger requests are the brightest; the
    // backlight never goes fully dark.
    for (const Case& c :
         {Case{210, 1, 10}, Case{210, 9, 90}, Case{210, 21, 210}, Case{210, 0, 1}, Case{210, 22, 210},
          Case{210, 2147483647, 210}, Case{7, 1, 1}, Case{7, 9, 3}, Case{7, 21, 7}, Case{1, 1, 1}, Case{4437, 9, 1901},
          Case{9223372036854775807L, 21, 9223372036854775807L}, Case{9223372036854775807L, 20, 8784163844623596006L}}) {
        // Each expectation equals nMax × nRequest / 21 rounded down, held between 1 and nMax:
        // 210×9/21 = 90, 4437×9/21 = 1901.57 → 1901, 7×1/21 = 0 → 1, and 22 on 210 gives 220 →
        // 210. With the largest long, nMax × 20 exceeds 64 bits, yet 8784163844623596006 is the
        // exact quotient, so the scaling must not wrap.
        std::ofstream(m_backlight / "max_brightness") << c.nMax << "\n";
        EXPECT_EQ(pfnBrightness(c.nRequest), 0) << c.nMax << " " << c.nRequest;
        EXPECT_EQ(ReadBrightness(), c.nExpected) << c.nMax << " " << c.nRequest;
    }
}

// A brightness byte 0xFF makes the launcher ask for -1; no request below 0
// may reach the backlight.
TEST_F(MiddlewareTest, NegativeBrightnessIsRefusedAndTheBacklightKept)
{
    auto pfnBrightness = Lookup<BrightnessFn>("SetBrightness");
    ASSERT_NE(pfnBrightness, nullptr);
    std::ofstream(m_backlight / "max_brightness") << "210\n";
    std::ofstream(m_backlight / "brightness") << "90\n";
    setenv("TAVO_BACKLIGHT_DIR", m_backlight.c_str(), 1);
    // The smallest int32 is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in int.
    for (std::int32_t nRequest : {-1, -5, -2147483647 - 1}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(pfnBrightness(nRequest), -1) << nRequest;
        const std::string strLog = testing::internal::GetCapturedStderr();
        EXPECT_NE(strLog.find("brightness " + std::to_string(nRequest) + " refused"), std::string::npos) << strLog;
        // The 90 written beforehand proves that the refusal wrote nothing.
        EXPECT_EQ(ReadBrightness(), 90) << nRequest;
    }
}

TEST_F(MiddlewareTest, BrightnessWithoutBacklightIsOnlyLogged)
{
    auto pfnBrightness = Lookup<BrightnessFn>("SetBrightness");
    ASSERT_NE(pfnBrightness, nullptr);
    setenv("TAVO_BACKLIGHT_DIR", (m_backlight / "missing").c_str(), 1);
    // 1 marks the missing backlight, apart from 0 for success and -1 for a refused request.
    EXPECT_EQ(pfnBrightness(9), 1);
}

} // namespace
