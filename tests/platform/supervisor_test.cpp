// The launcher's reports to systemd, read from a notify socket of the test's
// own, the way the service manager would receive them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/supervisor.h"

namespace {

// Each test gets a datagram socket bound at a path of its own and exported as NOTIFY_SOCKET, so
// supervisor calls made in the test land here instead of at a real service manager; TearDown
// undoes all three steps.
class NotifySocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test binaries apart, and the unlink clears a socket file
        // left by an earlier run, without which bind would fail.
        m_strPath = (std::filesystem::temp_directory_path() / ("tavo-notify-" + std::to_string(getpid()))).string();
        ::unlink(m_strPath.c_str());
        // Nonblocking, so Received can drain whatever is queued and stop instead of waiting for
        // more.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(m_fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zeroed address supplies the terminating NUL; a path longer than sun_path allows
        // would be cut.
        m_strPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::setenv("NOTIFY_SOCKET", m_strPath.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(m_fd);
        ::unlink(m_strPath.c_str());
    }
    std::vector<std::string> Received()
    {
        std::vector<std::string> lines;
        char buffer[512];
        // Each datagram becomes one entry; the loop ends once recv reports nothing left to read.
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof(buffer), 0)) > 0;) lines.emplace_back(buffer, n);
        return lines;
    }

    std::string m_strPath;
    int m_fd = -1;
};

TEST_F(NotifySocket, ReadinessAndStatusReachTheManager)
{
    supervisor::NotifyStatus("loading configuration");
    supervisor::NotifyStatus("two\nlines");
    supervisor::NotifyReady();
    const std::vector<std::string> lines = Received();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "STATUS=loading configuration");
    EXPECT_EQ(lines[1], "STATUS=two lines"); // a newline cannot smuggle in another assignment
    // Only the prefix is checked, so the readiness message may carry more assignments after
    // READY=1.
    EXPECT_EQ(lines[2].rfind("READY=1\n", 0), 0u);
}

TEST_F(NotifySocket, AMissingConfigurationIsReadyWithoutWatchdogAndKeepsItsBackslashes)
{
    // The input holds single backslashes and a newline; the expected text doubles each backslash
    // and turns the newline into a space.
    supervisor::NotifyReadyWithoutWatchdog("configuration missing: cannot open \\Residentflash\\config.ini\n(x)");
    const std::vector<std::string> lines = Received();
    ASSERT_EQ(lines.size(), 1u);
    // The manager unescapes a doubled backslash to one.
    EXPECT_EQ(
        lines[0],
        "READY=1\nWATCHDOG_USEC=0\nSTATUS=configuration missing: cannot open \\\\Residentflash\\\\config.ini (x)");
}

TEST_F(NotifySocket, WatchdogPingsAreRateLimited)
{
    ::setenv("WATCHDOG_USEC", "60000000", 1);
    // A hundred pings in quick succession under a 60-second watchdog must yield exactly one
    // datagram.
    for (int i = 0; i < 100; ++i) supervisor::PingWatchdog();
    ::unsetenv("WATCHDOG_USEC");
    const std::vector<std::string> lines = Received();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WATCHDOG=1");
}

// No fixture here: with no NOTIFY_SOCKET the calls must simply return, and the test passes as long
// as none of them aborts.
TEST(Supervisor, WithoutAManagerNothingHappens)
{
    ::unsetenv("NOTIFY_SOCKET");
    supervisor::NotifyReady();
    supervisor::NotifyStatus("idle");
    supervisor::PingWatchdog();
}

} // namespace
