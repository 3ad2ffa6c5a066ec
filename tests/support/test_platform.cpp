/*
 * Sets up and tears down the TestDevice fixture and gives it file helpers that work at terminal
 * paths. The constructor makes a fresh temporary folder, saves the device root and platform
 * services already in place, then points the device root at the new folder and installs the member
 * fakes. The destructor undoes these steps in reverse order and deletes the folder. Each file
 * helper maps a terminal path through HostPath first and then uses std::filesystem on the host
 * path; an empty host path means the path has no file.
 */
#include "tests/support/test_platform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/files.h"
#include "platform/kernel_object.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

std::string MakeTempRoot()
{
    const char* pszTemp = std::getenv("TMPDIR");
    // When TMPDIR is unset or empty the folder goes under /tmp; mkdtemp fills in the six X's in
    // place, so the change is made on a copy and the template stays intact for the failure
    // message.
    std::string strTemplate = std::string(pszTemp && *pszTemp ? pszTemp : "/tmp") + "/tavo-device-XXXXXX";
    std::string strBuffer = strTemplate;
    if (::mkdtemp(strBuffer.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary device root from " << strTemplate;
        // On failure the root is empty, and the destructor then skips the removal.
        return std::string();
    }
    return strBuffer;
}

// rfind from position 0 is a prefix test, so any top-level name starting with "registry.db"
// counts, such as "registry.db.bak".
bool IsRegistryFile(const std::string& strName) { return strName.rfind("registry.db", 0) == 0; }

} // namespace

// Members initialise in declaration order, so the fakes exist before these three. The old root and
// services are read here, before SetDeviceRoot and InstallPlatform replace them.
TestDevice::TestDevice() : m_strRoot(MakeTempRoot()), m_strOldRoot(GetDeviceRoot()), m_oldServices(Platform())
{
    SetDeviceRoot(m_strRoot);
    PlatformServices services;
    services.pWindows = &m_windows;
    services.pProcesses = &m_processes;
    services.pSound = &m_sound;
    services.pClock = &m_clock;
    services.pDebug = &m_debug;
    InstallPlatform(services);
    // Each test starts with the last error cleared.
    SetLastError(ERROR_SUCCESS);
}

TestDevice::~TestDevice()
{
    // Restoring in reverse order lets nested devices hand the platform back to the enclosing one.
    InstallPlatform(m_oldServices);
    SetDeviceRoot(m_strOldRoot);
    SetLastError(ERROR_SUCCESS);
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_strRoot.empty()) fs::remove_all(m_strRoot, error);
}

std::string TestDevice::HostPath(std::string_view strTerminalPath) const
{
    // The terminal path is widened and resolved by the real file code, so the fixture and the code
    // under test map paths the same way; the result is empty when no device path matches.
    return ResolvePath(Utf8ToWide(strTerminalPath));
}

void TestDevice::WriteDeviceFile(std::string_view strTerminalPath, std::string_view bytes)
{
    const fs::path path = HostPath(strTerminalPath);
    // An ASSERT in a void function returns at once, so nothing is written outside the root.
    ASSERT_FALSE(path.empty()) << "no device path for " << strTerminalPath;
    fs::create_directories(path.parent_path());
    // trunc replaces any existing file, and the default empty bytes leave a zero-length file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void TestDevice::MakeDeviceFolder(std::string_view strTerminalPath)
{
    const fs::path path = HostPath(strTerminalPath);
    ASSERT_FALSE(path.empty()) << "no device path for " << strTerminalPath;
    fs::create_directories(path);
}

std::optional<std::string> TestDevice::ReadDeviceFile(std::string_view strTerminalPath) const
{
    const fs::path path = HostPath(strTerminalPath);
    std::error_code error;
    // Passing the error_code makes a missing path count as "not a file" instead of throwing;
    // folders also give nullopt.
    if (path.empty() || !fs::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    // The file is read whole and in binary, so bytes such as "\r\n" come back unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TestDevice::DeviceFileExists(std::string_view strTerminalPath) const
{
    std::error_code error;
    const fs::path path = HostPath(strTerminalPath);
    return !path.empty() && fs::is_regular_file(path, error);
}

bool TestDevice::DeviceFolderExists(std::string_view strTerminalPath) const
{
    std::error_code error;
    const fs::path path = HostPath(strTerminalPath);
    return !path.empty() && fs::is_directory(path, error);
}

void TestDevice::RemoveDevicePath(std::string_view strTerminalPath)
{
    const fs::path path = HostPath(strTerminalPath);
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
}

std::map<std::string, std::string> TestDevice::ListDeviceFiles(bool bWithRegistry) const
{
    std::map<std::string, std::string> files;
    std::error_code error;
    // The walk stops at the first error set by the constructor or by increment, and returns what
    // it has gathered so far.
    for (auto it = fs::recursive_directory_iterator(m_strRoot, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string strRelative = fs::relative(it->path(), m_strRoot, error).generic_string();
        if (it->is_directory(error)) {
            // Folders get a trailing '/' and empty bytes, e.g. "SDMMC/".
            files[strRelative + "/"] = std::string();
            continue;
        }
        // Only registry files directly under the root (depth 0) are skipped; a file of that name
        // deeper down is listed.
        if (!bWithRegistry && it.depth() == 0 && IsRegistryFile(it->path().filename().string())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        files[strRelative] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::string SourceFile(std::string_view strRelative)
{
    // TAVO_SOURCE_DIR is a build-time macro; the result is only a concatenated path and is not
    // checked to exist.
    return std::string(TAVO_SOURCE_DIR) + "/" + std::string(strRelative);
}
