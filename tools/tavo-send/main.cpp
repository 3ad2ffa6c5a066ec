// tavo-send: posts, sends or hands copied data to a window of the terminal
// found by title or class, the way the launcher and its peers do.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/debug_channel.h"
#include "platform/host/x11_window_system.h"
#include "platform/kernel_object.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

// Status for wrong usage; main prints the usage text to stderr whenever parsing or Run returns it.
constexpr int EXIT_USAGE = 2;

// Writes the help text to stdout for --help, and to stderr after a usage error.
void PrintUsage(FILE* pOut)
{
    std::fputs("usage: tavo-send post|send|notify WINDOW MSG [WPARAM [LPARAM]] [--timeout MS]\n"
               "       tavo-send copydata WINDOW KIND (--hex HEX | --text TEXT | --floats F1 F2) [--timeout MS]\n"
               "       tavo-send broadcast NAME WPARAM LPARAM\n"
               "       tavo-send register NAME\n"
               "       tavo-send find|show|hide|front|visible WINDOW\n"
               "WINDOW is --title TITLE and/or --class CLASS. MSG is a number or the name of a registered message.\n"
               "send and copydata print the receiver's result; register prints the message number; find prints the\n"
               "window id; visible prints 1 or 0. --text is UTF-8 and goes over in code page 949; --floats are two\n"
               "little-endian single-precision numbers (the modem record). Options: --root DIR, --help.\n"
               "Exit code: 0 done, 1 no such window or no answer, 2 usage.\n",
               pOut);
}

// The parsed command line. positional holds the verb and its operands. The b flags record which
// options were given, so an empty --title "" still counts as a title. nTimeout stays -1 without
// --timeout, which means an untimed send.
struct Arguments {
    std::vector<std::string> positional;
    std::string strTitle, strClass, strHex, strText;
    std::vector<std::string> floats;
    bool bTitle = false, bClass = false, bHex = false, bText = false;
    long long nTimeout = -1;
};

// Base 0 accepts decimal, 0x hex and leading-zero octal, and the whole string must be consumed.
bool ParseNumber(const std::string& str, long long* pValue)
{
    if (str.empty()) return false;
    char* pEnd = nullptr;
    errno = 0;
    long long n = std::strtoll(str.c_str(), &pEnd, 0);
    if (errno != 0 || *pEnd != '\0') {
        // Values above the signed range, written in hex, are still 32-bit words.
        errno = 0;
        unsigned long long u = std::strtoull(str.c_str(), &pEnd, 0);
        if (errno != 0 || *pEnd != '\0') return false;
        // Reinterpreted as signed; callers cut the result to 32 bits. For example
        // "0xFFFFFFFFFFFFFFFF" overflows strtoll but parses here and becomes -1.
        n = static_cast<long long>(u);
    }
    *pValue = n;
    return true;
}

// Takes two hex digits per byte: "0aFF" gives bytes 0A FF. Odd length or a non-hex pair fails,
// possibly after earlier bytes were already appended to pBytes.
bool ParseHex(const std::string& str, std::string* pBytes)
{
    if (str.size() % 2) return false;
    for (size_t i = 0; i < str.size(); i += 2) {
        char sz[3] = {str[i], str[i + 1], 0};
        char* pEnd = nullptr;
        long n = std::strtol(sz, &pEnd, 16);
        if (*pEnd) return false;
        pBytes->push_back(static_cast<char>(n));
    }
    return true;
}

// Returns 0 when ready, -1 after printing help (main then exits 0), or EXIT_USAGE.
int ParseArguments(int argc, char** argv, Arguments* pArgs)
{
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        // A value option at the very end has no value, so it falls to the unknown-or-incomplete
        // branch, because it is longer than two characters and starts with "--".
        bool bValue = i + 1 < argc;
        if (s == "--help" || s == "-h") {
            PrintUsage(stdout);
            return -1;
        } else if (s == "--title" && bValue) {
            pArgs->strTitle = argv[++i];
            pArgs->bTitle = true;
        } else if (s == "--class" && bValue) {
            pArgs->strClass = argv[++i];
            pArgs->bClass = true;
        } else if (s == "--hex" && bValue) {
            pArgs->strHex = argv[++i];
            pArgs->bHex = true;
        } else if (s == "--text" && bValue) {
            pArgs->strText = argv[++i];
            pArgs->bText = true;
        } else if (s == "--floats" && i + 2 < argc) {
            // The two --floats values are kept as text here and parsed only in RunCopyData.
            pArgs->floats = {argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (s == "--timeout" && bValue) {
            if (!ParseNumber(argv[++i], &pArgs->nTimeout) || pArgs->nTimeout < 0) return EXIT_USAGE;
        } else if (s == "--root" && bValue) {
            SetDeviceRoot(argv[++i]);
        } else if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "tavo-send: unknown or incomplete option %s\n", s.c_str());
            return EXIT_USAGE;
        } else {
            pArgs->positional.push_back(s);
        }
    }
    // A command line holding only options is a usage error, which also guarantees Run a verb at
    // index 0.
    return pArgs->positional.empty() ? EXIT_USAGE : 0;
}

// Searches by class, title or both; an option that was not given passes null, so it matches any
// window.
HWND FindTarget(const Arguments& args)
{
    std::u16string strClass = Utf8ToWide(args.strClass), strTitle = Utf8ToWide(args.strTitle);
    HWND hWnd = FindWindowW(args.bClass ? strClass.c_str() : nullptr, args.bTitle ? strTitle.c_str() : nullptr);
    if (!hWnd) std::fprintf(stderr, "tavo-send: no such window\n");
    return hWnd;
}

// A number is used directly as the message id, cut to 32 bits. Other text is registered as a
// window message name, and a result of 0 means registration failed.
bool ParseMessage(const std::string& str, UINT* pMsg)
{
    long long n = 0;
    if (ParseNumber(str, &n)) {
        *pMsg = static_cast<UINT>(n);
        return true;
    }
    std::u16string strName = Utf8ToWide(str);
    *pMsg = RegisterWindowMessageW(strName.c_str());
    return *pMsg != 0;
}

// Reports the last error code of the failed call and yields exit code 1.
int Fail(const char* pszWhat)
{
    std::fprintf(stderr, "tavo-send: %s failed, error %u\n", pszWhat, static_cast<unsigned>(GetLastError()));
    return 1;
}

int SendAndPrint(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, long long nTimeout)
{
    // Cleared first, so that in the untimed path a result of 0 with no error is told apart from a
    // failed send.
    SetLastError(0);
    DWORD_PTR result = 0;
    if (nTimeout >= 0) {
        // With a timeout, a false return counts as failure, whether the call timed out or failed.
        if (!SendMessageTimeoutW(hWnd, uMsg, wParam, lParam, SMTO_NORMAL, static_cast<UINT>(nTimeout), &result))
            return Fail("send");
    } else {
        result = static_cast<DWORD_PTR>(SendMessageW(hWnd, uMsg, wParam, lParam));
        if (result == 0 && GetLastError() != 0) return Fail("send");
    }
    // Passed through LRESULT so a negative result keeps its sign when printed.
    std::printf("%lld\n", static_cast<long long>(static_cast<LRESULT>(result)));
    return 0;
}

// pos[1] is MSG, with optional pos[2] WPARAM and pos[3] LPARAM. All of it is parsed before the
// window search, so a usage error is reported without looking for windows.
int RunMessage(const std::string& strVerb, const Arguments& args)
{
    const auto& pos = args.positional;
    UINT uMsg = 0;
    long long w = 0, l = 0;
    if (pos.size() < 2 || pos.size() > 4 || !ParseMessage(pos[1], &uMsg) ||
        (pos.size() > 2 && !ParseNumber(pos[2], &w)) || (pos.size() > 3 && !ParseNumber(pos[3], &l)))
        return EXIT_USAGE;
    HWND hWnd = FindTarget(args);
    if (!hWnd) return 1;
    // wParam is zero-extended from 32 bits and lParam sign-extended: -1 becomes 0xFFFFFFFF as a
    // WPARAM but stays -1 as an LPARAM.
    WPARAM wParam = static_cast<WPARAM>(static_cast<uint32_t>(w));
    LPARAM lParam = static_cast<LPARAM>(static_cast<int32_t>(l));
    // post and notify do not wait for the receiver and print nothing; only send prints a result.
    if (strVerb == "post") return PostMessageW(hWnd, uMsg, wParam, lParam) ? 0 : Fail("post");
    if (strVerb == "notify") return SendNotifyMessageW(hWnd, uMsg, wParam, lParam) ? 0 : Fail("notify");
    return SendAndPrint(hWnd, uMsg, wParam, lParam, args.nTimeout);
}

// KIND becomes dwData. The data comes from --hex first, then --text, then --floats, whichever is
// given first in that order.
int RunCopyData(const Arguments& args)
{
    long long nKind = 0;
    if (args.positional.size() != 2 || !ParseNumber(args.positional[1], &nKind)) return EXIT_USAGE;
    std::string strBytes;
    if (args.bHex) {
        if (!ParseHex(args.strHex, &strBytes)) return EXIT_USAGE;
    } else if (args.bText) {
        // Sent without a terminating NUL, since cbData below is strBytes.size().
        strBytes = Utf8ToAnsi(args.strText);
    } else if (args.floats.size() == 2) {
        for (const auto& strFloat : args.floats) {
            char* pEnd = nullptr;
            float f = std::strtof(strFloat.c_str(), &pEnd);
            if (*pEnd) return EXIT_USAGE;
            unsigned char b[4];
            // Each number adds 4 bytes, so --floats always yields 8 bytes of data.
            std::memcpy(b, &f, 4); // the terminal is little-endian, as the record is
            strBytes.append(reinterpret_cast<const char*>(b), 4);
        }
    } else {
        return EXIT_USAGE;
    }
    HWND hWnd = FindTarget(args);
    if (!hWnd) return 1;
    // cbData is the byte count, and an empty payload passes a null pointer.
    COPYDATASTRUCT cds{static_cast<ULONG_PTR>(static_cast<uint32_t>(nKind)), static_cast<DWORD>(strBytes.size()),
                       strBytes.empty() ? nullptr : strBytes.data()};
    // Always sent rather than posted, because cds and strBytes live only in this frame until
    // SendAndPrint returns.
    return SendAndPrint(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), args.nTimeout);
}

// Any verb not matched below is "visible", since Run routes only the five window verbs here.
int RunWindowVerb(const std::string& strVerb, const Arguments& args)
{
    HWND hWnd = FindTarget(args);
    if (!hWnd) return 1;
    if (strVerb == "find") {
        // The window id is printed as an unsigned decimal number.
        std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(hWnd)));
    } else if (strVerb == "show") {
        // show and hide count as done whatever ShowWindow returns.
        ShowWindow(hWnd, SW_SHOW);
    } else if (strVerb == "hide") {
        ShowWindow(hWnd, SW_HIDE);
    } else if (strVerb == "front") {
        if (!SetForegroundWindow(hWnd)) return Fail("front");
    } else {
        std::printf("%d\n", IsWindowVisible(hWnd) ? 1 : 0);
    }
    return 0;
}

// Routes on the verb. An unknown verb, or register or broadcast with the wrong operand count, ends
// in EXIT_USAGE.
int Run(const Arguments& args)
{
    const std::string& strVerb = args.positional[0];
    if (strVerb == "post" || strVerb == "send" || strVerb == "notify") return RunMessage(strVerb, args);
    if (strVerb == "copydata") return RunCopyData(args);
    if (strVerb == "find" || strVerb == "show" || strVerb == "hide" || strVerb == "front" || strVerb == "visible")
        return RunWindowVerb(strVerb, args);
    if (strVerb == "register" && args.positional.size() == 2) {
        std::u16string strName = Utf8ToWide(args.positional[1]);
        UINT uMsg = RegisterWindowMessageW(strName.c_str());
        if (!uMsg) return Fail("register");
        std::printf("%u\n", uMsg);
        return 0;
    }
    if (strVerb == "broadcast" && args.positional.size() == 4) {
        long long w = 0, l = 0;
        std::u16string strName = Utf8ToWide(args.positional[1]);
        if (!ParseNumber(args.positional[2], &w) || !ParseNumber(args.positional[3], &l)) return EXIT_USAGE;
        UINT uMsg = RegisterWindowMessageW(strName.c_str());
        if (!uMsg) return Fail("register");
        // Broadcast accepts only a message name, which is registered first, then posted to
        // HWND_BROADCAST with the same 32-bit extension as RunMessage.
        return PostMessageW(HWND_BROADCAST, uMsg, static_cast<WPARAM>(static_cast<uint32_t>(w)),
                            static_cast<LPARAM>(static_cast<int32_t>(l)))
                   ? 0
                   : Fail("broadcast");
    }
    return EXIT_USAGE;
}

} // namespace

// Arguments are parsed before the window system opens, so --help and usage errors need no display.
int main(int argc, char** argv)
{
    Arguments args;
    if (int nCode = ParseArguments(argc, argv, &args)) {
        // -1 means help was already printed, which counts as success.
        if (nCode < 0) return 0;
        PrintUsage(stderr);
        return nCode;
    }
    // What the windows layer refuses from other programs while a send waits
    // goes to stderr; made first, it outlives the window system, which may log while it ends.
    HostDebugChannel debug;
    std::string strError;
    std::unique_ptr<IWindowSystem> pWindows = CreateX11WindowSystem(&strError);
    // If the window system cannot be opened, the program exits 1 and prints the reason it
    // reported.
    if (!pWindows) {
        std::fprintf(stderr, "tavo-send: %s\n", strError.c_str());
        return 1;
    }
    PlatformServices services;
    services.pWindows = pWindows.get();
    services.pDebug = &debug;
    // services points at debug and at the window system, and both stay alive until main returns
    // after Run.
    InstallPlatform(services);
    int nCode = Run(args);
    // A usage error found by Run prints the help text to stderr, as a parse error does.
    if (nCode == EXIT_USAGE) PrintUsage(stderr);
    return nCode;
}
