// tavo-launcher: the home-screen launcher of the taxi terminal.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/host/host_platform.h"
#include "platform/process_system.h"
#include "platform/supervisor.h"
#include "platform/window_system.h"
#include "shell/check_config.h"
#include "shell/launcher.h"
#include "shell/render.h"

namespace {

// Prints to stdout and returns nCode unchanged, so each caller chooses the exit code: 0 for
// --help, 2 for a wrong command line.
int Usage(int nCode)
{
    std::printf("usage: tavo-launcher [--root DIR] [--check-config [--json]]\n"
                "       tavo-launcher --render FILE.png [--root DIR] [...] (--render --help)\n"
                "Starts the launcher on the device tree DIR (default: $TAVO_ROOT, else the\n"
                "sample device of the build). A second launcher on the same device exits at once.\n"
                "  --root DIR       the folder that the terminal's root \\ maps to\n"
                "  --check-config   read the configuration as the launcher would, change nothing,\n"
                "                   and report it (exit 0 when it loads)\n"
                "  --json           the report as one JSON object\n"
                "  --help           this text\n"
                "Exit codes:\n"
                "  0   the launcher handed the terminal to the desktop (or another launcher runs)\n"
                "  18  the configuration (config.ini, launcher.dat) is missing\n"
                "  1   the platform could not be set up (no X display, no device root)\n"
                "  2   a wrong command line\n");
    return nCode;
}

} // namespace

int main(int argc, char** argv)
{
    // The render mode parses the whole command line itself, so its options never reach the loop
    // below.
    if (IsRenderCall(argc, argv)) return RenderMain(argc, argv);
    bool bCheck = false;
    bool bJson = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return Usage(0);
        if (std::strcmp(argv[i], "--check-config") == 0) {
            bCheck = true;
        } else if (std::strcmp(argv[i], "--json") == 0) {
            bJson = true;
        } else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            SetDeviceRoot(argv[++i]);
        } else {
            std::fprintf(stderr, "tavo-launcher: unknown argument %s\n", argv[i]);
            return Usage(2);
        }
    }
    if (bCheck) {
        std::string strReport, strError;
        const int nStatus = CheckConfig(bJson, &strReport, &strError);
        if (nStatus != 0) std::fprintf(stderr, "tavo-launcher: %s\n", strError.c_str());
        // The report is printed even when the check failed, after the error line on stderr.
        std::fputs(strReport.c_str(), stdout);
        // A report that did not arrive (a full disk, a closed pipe) is a failure.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "tavo-launcher: cannot write the report: %s\n", std::strerror(errno));
            // A successful check whose report was lost becomes 1; a failing check keeps its own
            // code.
            return nStatus == 0 ? 1 : nStatus;
        }
        return nStatus;
    }
    std::string strError;
    // Only the launcher itself needs the host platform; the configuration check ran without it.
    if (!InstallHostPlatform(&strError)) {
        std::fprintf(stderr, "tavo-launcher: %s\n", strError.c_str());
        return 1;
    }
    std::fprintf(stderr, "tavo-launcher: device root %s\n", GetDeviceRoot().c_str());
    // The hooks are set before WinMain, so the first message-loop pass already pings the watchdog.
    g_serviceHooks.pfnLoopPass = &supervisor::PingWatchdog;
    g_serviceHooks.pfnHomeShown = &supervisor::NotifyReady;
    g_serviceHooks.pfnConfigMissing = [](const char* pszReason) { supervisor::NotifyReadyWithoutWatchdog(pszReason); };
    // WinMain's result is the process's exit code: 0, or 18 when the configuration is missing.
    return WinMain(reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(1)), nullptr, u"", SW_SHOW);
}
