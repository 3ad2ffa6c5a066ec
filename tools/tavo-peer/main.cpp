// tavo-peer: a stand-in for one of the terminal's peer programs. It opens a
// window with the given title and class and prints one JSON line for every
// message or record another program delivers to it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drawing.h"
#include "platform/files.h"
#include "platform/host/debug_channel.h"
#include "platform/host/x11_window_system.h"
#include "platform/services.h"
#include "platform/text.h"
#include "tools/tavo-peer/demo.h"

namespace {

// Defaults: class TavoPeer, a 160x120 window at 0,0, and sends answered with 0.
struct PeerOptions {
    std::string strTitle;
    std::string strClass = "TavoPeer";
    long long nReply = 0;
    bool bHidden = false;
    bool bDemo = false;
    int x = 0, y = 0, nWidth = 160, nHeight = 120;
};

// Read by CALLBACK_PeerProc for the value that answers each send.
PeerOptions g_options;
// Set when the window is destroyed. This lets main tell its own quit apart from a WM_QUIT posted
// by another program, and print only the latter.
bool g_bQuitting = false;

void PrintUsage(FILE* pOut)
{
    std::fputs("usage: tavo-peer --title TITLE [--class CLASS] [--reply N] [--geometry WxH+X+Y] [--hidden]\n"
               "                 [--demo] [--root DIR] [-- PROGRAM ARGUMENTS...]\n"
               "Opens a window with TITLE and CLASS (default TavoPeer) and prints one JSON line per message\n"
               "another program delivers to it:\n"
               "  {\"how\":\"post|send|notify\",\"message\":N,\"wParam\":N,\"lParam\":N}\n"
               "  {\"how\":\"send\",\"message\":74,\"wParam\":N,\"kind\":N,\"bytes\":\"HEX\"}  (copied data)\n"
               "Sends are answered with N (--reply, default 0). Ends on WM_QUIT or WM_DESTROY.\n"
               "--demo: a full-screen window with the title and a large home button that brings the\n"
               "launcher back (command 106), for trying the terminal by hand.\n"
               "TAVO_PEER_GEOMETRY=WxH+X+Y in the environment stands for a --geometry not given, so that\n"
               "the stand-ins a launcher starts can be kept small (in tests, for example).\n",
               pOut);
}

// Two lowercase digits per byte, high nibble first: bytes 0x1A 0x05 give "1a05". Zero bytes give
// an empty string.
std::string Hex(const void* pData, size_t nBytes)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string str;
    const auto* p = static_cast<const unsigned char*>(pData);
    for (size_t i = 0; i < nBytes; ++i) {
        str.push_back(DIGITS[p[i] >> 4]);
        str.push_back(DIGITS[p[i] & 15]);
    }
    return str;
}

void PrintMessage(const char* pszHow, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // For WM_COPYDATA, lParam points at the copied record, so its kind and bytes are printed
    // instead of the pointer value. A zero lParam falls through to the plain line.
    if (uMsg == WM_COPYDATA && lParam) {
        const auto* pData = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::printf("{\"how\":\"%s\",\"message\":%u,\"wParam\":%llu,\"kind\":%llu,\"bytes\":\"%s\"}\n", pszHow, uMsg,
                    static_cast<unsigned long long>(wParam), static_cast<unsigned long long>(pData->dwData),
                    Hex(pData->lpData, pData->cbData).c_str());
    } else {
        std::printf("{\"how\":\"%s\",\"message\":%u,\"wParam\":%llu,\"lParam\":%lld}\n", pszHow, uMsg,
                    static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
    }
    // Flushed after every line, so a reader on a pipe sees each message at once.
    std::fflush(stdout);
}

// CurrentMessageHow tells how the message arrived. Anything but "local" came from another program
// and is printed before any handling. The demo sees only local messages, so a foreign paint or
// click is logged but not acted on. A send is answered with the --reply value in place of
// DefWindowProcW's result.
LRESULT CALLBACK_PeerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    const char* pszHow = CurrentMessageHow();
    bool bFromPeer = std::strcmp(pszHow, "local") != 0;
    if (bFromPeer) PrintMessage(pszHow, uMsg, wParam, lParam);
    if (LRESULT lDemo = 0; !bFromPeer && DemoHandleMessage(hWnd, uMsg, wParam, lParam, &lDemo)) return lDemo;
    if (uMsg == WM_DESTROY) {
        g_bQuitting = true;
        PostQuitMessage(0);
        return 0;
    }
    LRESULT result = DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return std::strcmp(pszHow, "send") == 0 ? static_cast<LRESULT>(g_options.nReply) : result;
}

bool ParseGeometry(const char* psz, PeerOptions* pOptions)
{
    int w = 0, h = 0, x = 0, y = 0;
    // All four fields must parse, and width and height must be positive; X and Y may be negative.
    // For example, "320x240+10+-5" gives a 320x240 window at 10,-5. On failure the options are
    // left unchanged.
    if (std::sscanf(psz, "%dx%d+%d+%d", &w, &h, &x, &y) != 4 || w <= 0 || h <= 0) return false;
    pOptions->nWidth = w;
    pOptions->nHeight = h;
    pOptions->x = x;
    pOptions->y = y;
    return true;
}

// 0 when the arguments are usable, else the exit code.
int ParseArguments(int argc, char** argv, PeerOptions* pOptions)
{
    // Records an explicit --geometry. It then wins over --demo's full screen in either order:
    // --demo before it is overwritten, and --demo after it sees this flag. It also makes
    // TAVO_PEER_GEOMETRY be ignored.
    bool bGeometry = false;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        // An option that needs a value but comes last fails its branch and ends in the
        // unknown-argument error.
        bool bHasValue = i + 1 < argc;
        if (strArg == "--help" || strArg == "-h") {
            PrintUsage(stdout);
            // -1 tells main to exit with 0 after the help text.
            return -1;
        } else if (strArg == "--demo") {
            pOptions->bDemo = true;
            // Full screen, unless a --geometry says otherwise.
            if (!bGeometry) {
                pOptions->x = pOptions->y = 0;
                pOptions->nWidth = DEMO_WIDTH;
                pOptions->nHeight = DEMO_HEIGHT;
            }
        } else if (strArg == "--hidden") {
            pOptions->bHidden = true;
        } else if (strArg == "--title" && bHasValue) {
            pOptions->strTitle = argv[++i];
        } else if (strArg == "--class" && bHasValue) {
            pOptions->strClass = argv[++i];
        } else if (strArg == "--reply" && bHasValue) {
            // Base 0 accepts decimal, 0x hex or leading-0 octal. Text that is not a number gives
            // 0, with no error.
            pOptions->nReply = std::strtoll(argv[++i], nullptr, 0);
        } else if (strArg == "--root" && bHasValue) {
            // Takes effect at once, but main afterwards lets a set TAVO_ROOT replace it.
            SetDeviceRoot(argv[++i]);
        } else if (strArg == "--geometry" && bHasValue) {
            if (!ParseGeometry(argv[++i], pOptions)) return 2;
            bGeometry = true;
        } else if (strArg == "--") {
            // The rest is the command line the launcher gave the program this
            // peer stands in for ("-TPEG" for a navigation program): accepted,
            // not acted on.
            break;
        } else {
            std::fprintf(stderr, "tavo-peer: unknown or incomplete argument %s\n", argv[i]);
            return 2;
        }
    }
    const char* pszGeometry = std::getenv("TAVO_PEER_GEOMETRY");
    // Applies only without --geometry, and then also replaces --demo's full-screen size. An empty
    // value is ignored; a malformed one is an error.
    if (!bGeometry && pszGeometry != nullptr && *pszGeometry != '\0' && !ParseGeometry(pszGeometry, pOptions)) {
        std::fprintf(stderr, "tavo-peer: TAVO_PEER_GEOMETRY is not WxH+X+Y: %s\n", pszGeometry);
        return 2;
    }
    if (pOptions->strTitle.empty()) {
        PrintUsage(stderr);
        return 2;
    }
    // Called only after every check has passed, so the demo gets the final title.
    if (pOptions->bDemo) EnableDemo(pOptions->strTitle);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Help (-1) exits with 0; a bad argument exits with its own code.
    if (int nCode = ParseArguments(argc, argv, &g_options)) return nCode < 0 ? 0 : nCode;
    if (const char* pszRoot = std::getenv("TAVO_ROOT")) SetDeviceRoot(pszRoot);

    // What the windows layer refuses from other programs goes to stderr;
    // made first, it outlives the window system, which may log while it ends.
    HostDebugChannel debug;
    std::string strError;
    std::unique_ptr<IWindowSystem> pWindows = CreateX11WindowSystem(&strError);
    if (!pWindows) {
        std::fprintf(stderr, "tavo-peer: %s\n", strError.c_str());
        return 1;
    }
    PlatformServices services;
    services.pWindows = pWindows.get();
    services.pDebug = &debug;
    InstallPlatform(services);

    std::u16string strClass = Utf8ToWide(g_options.strClass);
    std::u16string strTitle = Utf8ToWide(g_options.strTitle);
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_PeerProc;
    wc.hbrBackground = CreateSolidBrush(RGB(0x30, 0x40, 0x50));
    wc.lpszClassName = strClass.c_str();
    // The window is created only when the class registers; a failure in either step leaves hWnd
    // null.
    HWND hWnd =
        RegisterClassW(&wc)
            ? CreateWindowExW(0, strClass.c_str(), strTitle.c_str(), g_options.bHidden ? 0 : WS_VISIBLE, g_options.x,
                              g_options.y, g_options.nWidth, g_options.nHeight, nullptr, nullptr, nullptr, nullptr)
            : nullptr;
    if (!hWnd) {
        DeleteObject(wc.hbrBackground);
        return 1;
    }

    MSG msg{};
    int nResult = 0;
    // GetMessageW returns 0 on WM_QUIT and a negative value on error; either ends the loop.
    while ((nResult = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // A WM_QUIT that did not come from this window's own destruction was posted from outside.
    // GetMessageW returned it without dispatch, so the procedure never printed it, and it is
    // reported here as a post.
    if (nResult == 0 && !g_bQuitting) PrintMessage("post", WM_QUIT, msg.wParam, msg.lParam);
    // The window is gone or the loop is over: nothing paints with the brush now.
    DeleteObject(wc.hbrBackground);
    // Exits with 1 after a message-loop error, else with the WM_QUIT's wParam, which is 0 after
    // the window's own PostQuitMessage(0).
    return nResult < 0 ? 1 : static_cast<int>(msg.wParam);
}
