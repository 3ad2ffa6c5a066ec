// The registry tool against the registry calls, on a temporary device root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/test_platform.h"

namespace {

// Outcome of one tool run; nExit stays -1 when the pipe cannot be made or the child did not exit
// normally.
struct ToolResult {
    int nExit = -1;
    std::string strOut;
};

class TavoRegTest : public TestPlatform {
protected:
    void SetUp() override
    {
        m_strTool = std::string(TAVO_BINARY_DIR) + "/bin/tavo-reg";
        if (!std::filesystem::exists(m_strTool)) GTEST_SKIP() << "tavo-reg is not built";
    }

    // Runs the tool with --root pointing at the fixture's temporary root and captures its standard
    // output through a pipe; standard error is left alone. The arguments are taken by value
    // because the tool path and root are prepended to them.
    ToolResult Run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {m_strTool, "--root", RootFolder()});
        int fds[2];
        if (::pipe(fds) != 0) return {};
        const pid_t nPid = ::fork();
        // In the child, stdout becomes the pipe's write end; _exit(127) is reached only if execv
        // fails, and it skips the test framework's exit handlers in the copied process.
        if (nPid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv;
            // execv needs mutable char pointers, which data() of a non-const string gives; args
            // outlives the exec call.
            for (std::string& strArg : args) argv.push_back(strArg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        ToolResult result;
        char buf[4096];
        // End-of-file arrives only because the parent closed its write end above; otherwise read
        // would block after the child exits.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.strOut.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        int nStatus = 0;
        ::waitpid(nPid, &nStatus, 0);
        result.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
        return result;
    }

    std::string m_strTool;
};

TEST_F(TavoRegTest, WritesWhatTheLauncherReads)
{
    // --bytes 64 stores the 12-character string padded out to 64 bytes.
    ASSERT_EQ(
        Run({"set", "HKEY_LOCAL_MACHINE\\SOFTWARE\\KELVAR\\PRODUCT", "MODELID", "sz", "XR4417B52KP9", "--bytes", "64"})
            .nExit,
        0);
    ASSERT_EQ(Run({"set", "HKCU\\ControlPanel\\Volume", "Volume", "dword", "0xEBEBEBEB"}).nExit, 0);
    ASSERT_EQ(Run({"set", "HKCU\\ControlPanel\\Volume", "BakVol", "dword", "8"}).nExit, 0);

    HKEY hKey = nullptr;
    // Opening with a leading backslash finds the key the tool created from a path without one.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\SOFTWARE\\KELVAR\\PRODUCT", 0, 0, &hKey), ERROR_SUCCESS);
    BYTE data[80] = {};
    DWORD dwType = 0, cbData = sizeof data;
    ASSERT_EQ(RegQueryValueExW(hKey, u"MODELID", nullptr, &dwType, data, &cbData), ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_EQ(dwType, REG_SZ);
    ASSERT_EQ(cbData, 64u);
    const std::u16string strModel = u"XR4417B52KP9";
    // The stored value is UTF-16 little-endian: byte 2k is the low byte and byte 2k+1 the high
    // byte of character k, so byte 0 is 0x58 for 'X' and byte 1 is 0; bytes 24 through 63 must be
    // zero.
    for (size_t i = 0; i < 64; ++i) {
        const BYTE expected =
            i < 2 * strModel.size() ? static_cast<BYTE>(i % 2 ? strModel[i / 2] >> 8 : strModel[i / 2] & 0xFF) : 0;
        EXPECT_EQ(data[i], expected) << i;
    }

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &hKey), ERROR_SUCCESS);
    DWORD dwValue = 0;
    cbData = 4;
    ASSERT_EQ(RegQueryValueExW(hKey, u"Volume", nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue), &cbData),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_EQ(dwType, REG_DWORD);
    EXPECT_EQ(dwValue, 0xEBEBEBEBu);
}

TEST_F(TavoRegTest, ReadsAndListsWhatTheLauncherWrote)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    const DWORD dwVolume = 0xEBEBEBEBu;
    ASSERT_EQ(RegSetValueExW(hKey, u"Volume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwVolume), 4),
              ERROR_SUCCESS);
    const char16_t szNotice[] = u"지니";
    ASSERT_EQ(RegSetValueExW(hKey, u"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(szNotice), sizeof szNotice),
              ERROR_SUCCESS);
    RegCloseKey(hKey);

    // Lowercase key and value names still match; a DWORD prints in decimal with its hex form,
    // 0xEBEBEBEB being 3958107115.
    EXPECT_EQ(Run({"get", "HKCU\\controlpanel\\volume", "volume"}).strOut, "3958107115 (0xEBEBEBEB)\n");
    EXPECT_EQ(Run({"get", "HKCU\\ControlPanel\\Volume", "Text"}).strOut, "지니\n");
    // Each list line is the key, value name, type and value, tab-separated; the REG_SZ shows 6
    // bytes because sizeof szNotice counts two characters and the NUL at two bytes each.
    EXPECT_EQ(Run({"list", "HKCU"}).strOut, "HKCU\\ControlPanel\\Volume\tText\tREG_SZ\t지니 (6 bytes)\n"
                                            "HKCU\\ControlPanel\\Volume\tVolume\tREG_DWORD\t3958107115 (0xEBEBEBEB)\n");
    EXPECT_EQ(Run({"delete", "HKCU\\ControlPanel\\Volume", "Text"}).nExit, 0);
    EXPECT_EQ(Run({"get", "HKCU\\ControlPanel\\Volume", "Text"}).nExit, 1);
    // Deleting the parent key without a value name also removes its Volume subkey, leaving nothing
    // to list.
    EXPECT_EQ(Run({"delete", "HKCU\\ControlPanel"}).nExit, 0);
    EXPECT_EQ(Run({"list"}).strOut, "");
}

TEST_F(TavoRegTest, RefusesWrongUsage)
{
    // Each case must exit 2: no command, an unknown hive, a missing value name, a non-numeric or
    // over-32-bit DWORD, an unsupported type, a --bytes too small for the string, an unknown
    // command.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"get", "HKXX\\Key", "Name"},
        {"get", "HKCU\\Key"},
        {"set", "HKCU\\Key", "Name", "dword", "12abc"},
        {"set", "HKCU\\Key", "Name", "dword", "0x100000000"},
        {"set", "HKCU\\Key", "Name", "qword", "1"},
        {"set", "HKCU\\Key", "Name", "sz", "XR4417B52KP9", "--bytes", "10"},
        {"frobnicate"},
    };
    for (const auto& args : cases) EXPECT_EQ(Run(args).nExit, 2) << (args.empty() ? "" : args[0]);
    // A key that does not exist is a runtime failure, exit 1, not a usage error.
    EXPECT_EQ(Run({"get", "HKCU\\Missing", "Name"}).nExit, 1);
    EXPECT_EQ(Run({"--help"}).nExit, 0);
    EXPECT_EQ(Run({"list"}).strOut, ""); // nothing was written by the refused calls
}

TEST_F(TavoRegTest, ADatabaseThatCannotBeOpenedFailsEveryCommand)
{
    // A folder where the database file belongs leaves it unopenable.
    std::filesystem::create_directories(RootFolder() + "/registry.db");
    EXPECT_EQ(Run({"list"}).nExit, 1);
    EXPECT_EQ(Run({"get", "HKCU\\ControlPanel\\Volume", "Volume"}).nExit, 1);
    EXPECT_EQ(Run({"set", "HKCU\\ControlPanel\\Volume", "Volume", "dword", "1"}).nExit, 1);
}

} // namespace
