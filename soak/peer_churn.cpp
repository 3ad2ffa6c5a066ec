// tavo-soak-peers: a child process makes peer windows appear and vanish
// (10,000 by default) while this process finds them by class and posts,
// sends (with and without a time-out) and hands copied data to them through
// the X11 platform layer. Every call must succeed with the right answer or
// fail cleanly (no such window, time-out) within its bounded wait.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/host/x11_window_system.h"
#include "platform/kernel_object.h"
#include "platform/services.h"
#include "soak/churn_windows.h"

namespace {

// Windows the child creates in one run unless --windows or --full overrides it; the number is
// passed to RunChurn unchanged.
constexpr long DEFAULT_WINDOWS = 10000;
constexpr long FULL_WINDOWS = 100000;
// Passed to RunChurn as the number of peer windows alive at the same time.
constexpr int ALIVE_AT_ONCE = 4;
// Used twice: as the time-out handed to SendMessageTimeoutW, and, plus LATE_MARGIN_MS, as the
// bound Count holds timed sends and copies to.
constexpr UINT SEND_TIMEOUT_MS = 300;
// Scheduling on a loaded machine, on top of the wait itself.
constexpr long LATE_MARGIN_MS = 1000;

void PrintUsage(std::FILE* pOut)
{
    std::fputs("usage: tavo-soak-peers [--windows N | --full] [--seed N]\n"
               "A child process creates and destroys peer windows (default 10000, --full 100000, four alive at\n"
               "a time; every 50th never answers and lives 400 ms) while this process finds them by class and\n"
               "posts, sends with and without a time-out and hands copied data to them. Prints successes, clean\n"
               "failures and the longest waits; exit code 1 on a wrong answer, an unclean failure, a wait beyond\n"
               "its bound or a crash of either side.\n",
               pOut);
}

// The order fixes the rotation CallOnce walks by index (0 post, 1 timed send, 2 copy, 3 plain
// send, 4 post again) and the index into OP_NAMES and the figures array; OP_COUNT only sizes them.
enum Op { POST, SEND_TIMEOUT, COPY_DATA, SEND_PLAIN, OP_COUNT };
const char* const OP_NAMES[OP_COUNT] = {"post", "send with time-out", "copied data", "send"};

// Every call adds to nCalls and to exactly one of nOk, nWrong, nGone, nTimedOut and nUnclean;
// nLate is counted on its own, so a call can be both answered and late.
struct OpFigures {
    long nCalls = 0;
    long nOk = 0;
    long nGone = 0;     // error 1400: the window vanished
    long nTimedOut = 0; // error 1460
    long nWrong = 0;    // success with a wrong answer
    long nUnclean = 0;  // failure with another error
    long nLate = 0;     // waited beyond the bound
    long nLongestMs = 0;
};

class Sender {
public:
    explicit Sender(unsigned nSeed) : m_random(nSeed) {}

    // nIndex both picks the operation and travels as wParam; uExpected comes from ChurnSendAnswer
    // or ChurnCopyAnswer on the same inputs, and the peer's answer must equal it.
    void CallOnce(HWND hWnd, long nIndex)
    {
        const Op op = static_cast<Op>(nIndex % OP_COUNT);
        OpFigures& figures = m_figures[op];
        ++figures.nCalls;
        const auto start = std::chrono::steady_clock::now();
        // Cleared first so SEND_PLAIN can tell a failure from a real zero answer, and so Count
        // reads an error set by this call only.
        SetLastError(0);
        bool bOk = false;
        unsigned uExpected = 0;
        DWORD_PTR result = 0;
        const WPARAM wParam = static_cast<WPARAM>(nIndex);
        switch (op) {
        case POST:
            bOk = PostMessageW(hWnd, WM_USER + 1, wParam, 0) != 0;
            break;
        case SEND_TIMEOUT:
            uExpected = ChurnSendAnswer(WM_USER + 2, static_cast<unsigned>(wParam));
            bOk = SendMessageTimeoutW(hWnd, WM_USER + 2, wParam, 0, SMTO_NORMAL, SEND_TIMEOUT_MS, &result) != 0;
            break;
        case COPY_DATA: {
            // Drawn fresh for every copy; the expected answer is computed from the same bytes and
            // kind before they are sent.
            std::vector<unsigned char> bytes = RandomBytes();
            const ULONG_PTR nKind = nIndex % 2 ? 6001 : 9991;
            uExpected = ChurnCopyAnswer(nKind, bytes.data(), bytes.size());
            // An empty vector is sent as a null pointer with length 0, so the no-data case is
            // exercised too.
            COPYDATASTRUCT record{nKind, static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
            bOk = SendMessageTimeoutW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL,
                                      SEND_TIMEOUT_MS, &result) != 0;
            break;
        }
        case SEND_PLAIN:
            uExpected = ChurnSendAnswer(WM_USER + 3, static_cast<unsigned>(wParam));
            // SendMessageW has no success flag; the return value is the answer, and a failure
            // shows only through the last error.
            result = static_cast<DWORD_PTR>(SendMessageW(hWnd, WM_USER + 3, wParam, 0));
            // A zero answer counts as success as long as no error was set, since zero can be a
            // real answer.
            bOk = !(result == 0 && GetLastError() != 0);
            break;
        default:
            break;
        }
        // Taken after the call returns either way, so a slow failure is still checked against the
        // bound.
        const long nMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        // The result is narrowed to 32 bits before it is compared with uExpected; for POST it
        // stays 0 and is not looked at.
        Count(op, bOk, static_cast<unsigned>(result), uExpected, nMs);
    }

    // Only wrong answers, unclean failures and late calls count; a vanished window or a timed-out
    // send is an accepted outcome of the churn.
    long Problems() const
    {
        long n = 0;
        for (const auto& f : m_figures) n += f.nWrong + f.nUnclean + f.nLate;
        return n;
    }

    void Print() const
    {
        for (int i = 0; i < OP_COUNT; ++i) {
            const OpFigures& f = m_figures[i];
            std::printf("peer-churn %-18s calls %6ld  ok %6ld  gone %6ld  timed out %5ld  wrong %ld  unclean %ld  "
                        "late %ld  longest %ld ms\n",
                        OP_NAMES[i], f.nCalls, f.nOk, f.nGone, f.nTimedOut, f.nWrong, f.nUnclean, f.nLate,
                        f.nLongestMs);
        }
    }

private:
    // Mostly record-sized, sometimes empty, sometimes larger than one 64 KiB slice.
    std::vector<unsigned char> RandomBytes()
    {
        // One draw in 0..19: 0 gives an empty buffer, 1 gives 65536 to 150000 bytes, and the other
        // 18 give 1 to 64 bytes, so about 5% of copies are empty and 5% exceed 64 KiB.
        const int nShape = std::uniform_int_distribution<int>(0, 19)(m_random);
        const size_t nSize = nShape == 0   ? 0
                             : nShape == 1 ? std::uniform_int_distribution<size_t>(65536, 150000)(m_random)
                                           : std::uniform_int_distribution<size_t>(1, 64)(m_random);
        std::vector<unsigned char> bytes(nSize);
        for (auto& b : bytes) b = static_cast<unsigned char>(m_random());
        return bytes;
    }

    void Count(Op op, bool bOk, unsigned uResult, unsigned uExpected, long nMs)
    {
        OpFigures& f = m_figures[op];
        f.nLongestMs = std::max(f.nLongestMs, nMs);
        // A post may take 1000 ms; a timed send or copy may take 300 + 1000 = 1300 ms, so one
        // returning after 1400 ms is late even if it succeeded; a plain send gets
        // SEND_WAIT_LIMIT_MS plus the margin.
        const long nBound = (op == SEND_PLAIN ? SEND_WAIT_LIMIT_MS : op == POST ? 0 : SEND_TIMEOUT_MS) + LATE_MARGIN_MS;
        if (nMs > nBound) ++f.nLate;
        // Nothing since the call has touched the platform layer, so this is the call's own error.
        const DWORD dwError = GetLastError();
        if (bOk) {
            // A post has no answer to check, so a successful post is always counted as ok.
            if (op != POST && uResult != uExpected) {
                ++f.nWrong;
                std::fprintf(stderr, "%s: answer %u, expected %u\n", OP_NAMES[op], uResult, uExpected);
            } else {
                ++f.nOk;
            }
        } else if (dwError == ERROR_INVALID_WINDOW_HANDLE) {
            ++f.nGone;
        } else if (dwError == ERROR_TIMEOUT && op != POST) {
            ++f.nTimedOut;
        } else {
            ++f.nUnclean;
            std::fprintf(stderr, "%s: failed with error %u\n", OP_NAMES[op], static_cast<unsigned>(dwError));
        }
    }

    std::mt19937 m_random;
    OpFigures m_figures[OP_COUNT];
};

// Returns false when main should exit at once with *pExit: 0 after --help, 2 after an unknown
// option or one missing its value; a non-numeric --windows parses as 0 through atol.
bool ParseOptions(int argc, char** argv, long* pnWindows, unsigned* pnSeed, int* pExit)
{
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--help" || s == "-h") {
            PrintUsage(stdout);
            *pExit = 0;
            return false;
        } else if (s == "--full") {
            *pnWindows = FULL_WINDOWS;
        } else if (s == "--windows" && i + 1 < argc) {
            *pnWindows = std::atol(argv[++i]);
        } else if (s == "--seed" && i + 1 < argc) {
            *pnSeed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
        } else {
            PrintUsage(stderr);
            *pExit = 2;
            return false;
        }
    }
    return true;
}

// The churning child reports its figures on a pipe when it is done.
pid_t StartChurn(long nWindows, int* pfdFigures)
{
    int fds[2];
    // Returns -1 when the pipe or the fork fails, and main then exits with 1.
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    // The child closes the read end, runs the churn and leaves through _exit, which skips exit
    // handlers and the stdio buffers copied from the parent; its exit code is 0 only when the
    // whole ChurnFigures struct went into the pipe.
    if (pid == 0) {
        ::close(fds[0]);
        ChurnFigures figures;
        std::string strError;
        if (!RunChurn(nWindows, ALIVE_AT_ONCE, &figures, &strError)) {
            std::fprintf(stderr, "churn: %s\n", strError.c_str());
            ::_exit(1);
        }
        const ssize_t nWritten = ::write(fds[1], &figures, sizeof figures);
        ::_exit(nWritten == static_cast<ssize_t>(sizeof figures) ? 0 : 1);
    }
    ::close(fds[1]);
    *pfdFigures = fds[0];
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    long nWindows = DEFAULT_WINDOWS;
    unsigned nSeed = 1;
    int nExit = 0;
    if (!ParseOptions(argc, argv, &nWindows, &nSeed, &nExit)) return nExit;

    // The child makes its own connection; fork before this process has one.
    int fdFigures = -1;
    const pid_t pidChurn = StartChurn(nWindows, &fdFigures);
    if (pidChurn < 0) return 1;

    std::string strError;
    std::unique_ptr<IWindowSystem> pWindows = CreateX11WindowSystem(&strError);
    if (!pWindows) {
        std::fprintf(stderr, "tavo-soak-peers: %s\n", strError.c_str());
        ::kill(pidChurn, SIGKILL);
        ::waitpid(pidChurn, nullptr, 0);
        return 1;
    }
    PlatformServices services;
    // services.pWindows borrows the object owned by pWindows, which must outlive the installation.
    services.pWindows = pWindows.get();
    InstallPlatform(services);

    Sender sender(nSeed);
    long nCalls = 0, nNotFound = 0;
    int nStatus = 0;
    // Each byte of CHURN_CLASS becomes one UTF-16 unit for the wide FindWindowW call.
    const std::u16string strClass(CHURN_CLASS, CHURN_CLASS + std::strlen(CHURN_CLASS));
    // waitpid with WNOHANG returns 0 while the child runs, so calls go out back to back until the
    // churn ends, and the same call reaps the child into nStatus.
    while (::waitpid(pidChurn, &nStatus, WNOHANG) == 0) {
        HWND hWnd = FindWindowW(strClass.c_str(), nullptr);
        // Between one window's end and the next one's start the class may not be found; such
        // lookups are only counted, not judged.
        if (hWnd == nullptr) {
            ++nNotFound;
            continue;
        }
        // nCalls grows only for found windows, so the operations rotate evenly over real calls.
        sender.CallOnce(hWnd, nCalls++);
    }
    ChurnFigures churn;
    // The child has exited, so any figures it wrote are already in the pipe; a short read, as when
    // the child failed before writing, marks the churn as failed.
    const bool bFigures = ::read(fdFigures, &churn, sizeof churn) == static_cast<ssize_t>(sizeof churn);
    ::close(fdFigures);
    const bool bChurnOk = WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0 && bFigures;

    std::printf("peer-churn windows %ld  sends answered %ld  copies answered %ld  copies refused %ld  posts seen %ld"
                "  lookups without a window %ld\n",
                churn.nWindows, churn.nSendsAnswered, churn.nCopiesAnswered, churn.nCopiesRefused, churn.nPostsSeen,
                nNotFound);
    sender.Print();
    if (!bChurnOk) std::printf("peer-churn THE CHURNING PROCESS FAILED\n");
    // Removes the services before pWindows is destroyed at return, so nothing installed points at
    // a freed window system.
    InstallPlatform(PlatformServices{});
    // Exit 0 needs a clean child and no wrong, unclean or late call.
    return bChurnOk && sender.Problems() == 0 ? 0 : 1;
}
