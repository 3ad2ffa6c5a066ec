#include "soak/flood_peers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/x11_window_system.h"
#include "platform/services.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wire numbers of the terminal: commands to the launcher and what it posts
// to the peers on them.
constexpr UINT WM_USER_COMMAND = 1324;
constexpr WPARAM CMD_NOTHING = 104; // handled and answered, changes nothing
constexpr WPARAM CMD_FORE_LAUNCHER = 106;
constexpr WPARAM CMD_VOLUME_SET = 401;
constexpr UINT WM_PEER_VOLUME = 1325;
constexpr WPARAM PEER_VOLUME_CODE = 803;
constexpr WPARAM PEER_SKNAVI_FRONT_CODE = 505;
constexpr unsigned long KIND_CALL_BUTTON = 6001;
constexpr unsigned long KIND_MODEM = 9991;
constexpr unsigned long UNKNOWN_KINDS[] = {0, 1, 74, 1069, 6000, 6002, 9006, 9990, 9992, 0xFFFFFFFFul};
constexpr size_t RECORD_MOST_BYTES = 64 * 1024;

// A record not answered within this long counts as lost: the launcher
// answers every record, and nothing it does on one takes seconds.
constexpr UINT RECORD_WAIT_MS = 30000;
constexpr int FIND_LAUNCHER_MS = 10000;
// The counter ends this long after the last expected post, to catch extra
// ones, or when nothing came for QUIET_MS.
constexpr auto LINGER = std::chrono::milliseconds(500);
constexpr auto QUIET = std::chrono::seconds(30);

// The process's own window system, with a window of its own.
class Peer {
public:
    Peer()
    {
        std::string strError;
        m_pWindows = CreateX11WindowSystem(&strError);
        if (!m_pWindows) return;
        PlatformServices services;
        services.pWindows = m_pWindows.get();
        InstallPlatform(services);
    }
    ~Peer()
    {
        InstallPlatform(PlatformServices{});
        m_pWindows.reset();
    }
    bool Ok() const { return m_pWindows != nullptr; }

    HWND AddWindow(const char16_t* pszClass, const char16_t* pszTitle, WNDPROC pfnProc)
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = pfnProc;
        wc.lpszClassName = pszClass;
        RegisterClassW(&wc);
        // Never shown: a peer window need not be mapped to be found and told.
        return CreateWindowExW(0, pszClass, pszTitle, 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    }

private:
    std::unique_ptr<IWindowSystem> m_pWindows;
};

LRESULT QuietProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Blocks until the parent closes its end of the pipe: every peer starts at once.
void WaitForGo(int fdGo)
{
    char ch = 0;
    while (::read(fdGo, &ch, 1) > 0) {
    }
}

HWND FindLauncher()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(FIND_LAUNCHER_MS);
    for (;;) {
        if (HWND hWnd = FindWindowW(u"LAUNCHER", u"Launcher")) return hWnd;
        if (Clock::now() > deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

template <typename T> int Report(int fdResult, const T& figures)
{
    return ::write(fdResult, &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures) ? 0 : 1;
}

struct CounterState {
    FloodCount count;
    int nextStep[FLOOD_VOLUME_POSTERS] = {};
    HWND hSetup = nullptr;
    HWND hSkNavi = nullptr;
    HWND hCall = nullptr;
    Clock::time_point lastHeard = Clock::now();
};
CounterState* g_pCounter = nullptr;

LRESULT CounterProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CounterState* pState = g_pCounter;
    // Only what the launcher posted counts; the rest (its notifications of
    // the volume on focus changes, this program's own paint) is not asked for.
    if (!pState || hWnd == pState->hCall || std::strcmp(CurrentMessageHow(), "post") != 0)
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    pState->lastHeard = Clock::now();
    FloodCount& count = pState->count;
    constexpr LPARAM nLastStep = FLOOD_VOLUME_POSTERS * FLOOD_STEPS_PER_POSTER;
    if (hWnd == pState->hSetup && uMsg == WM_PEER_VOLUME && wParam == PEER_VOLUME_CODE && lParam >= 1 &&
        lParam <= nLastStep) {
        const int nPoster = static_cast<int>((lParam - 1) / FLOOD_STEPS_PER_POSTER);
        const int nStep = static_cast<int>((lParam - 1) % FLOOD_STEPS_PER_POSTER);
        ++count.nVolumeHeard;
        if (nStep != pState->nextStep[nPoster]) ++count.nVolumeOutOfOrder;
        pState->nextStep[nPoster] = (nStep + 1) % FLOOD_STEPS_PER_POSTER;
    } else if (hWnd == pState->hSkNavi && uMsg == WM_PEER_VOLUME && wParam == PEER_SKNAVI_FRONT_CODE && lParam == 0) {
        ++count.nFrontHeard;
    } else {
        ++count.nUnexpected;
    }
    return 0;
}

// Record i of the flood: valid modem and call-button records, records of the
// two kinds of every size up to 64 KiB, and records of kinds nobody knows.
class RecordMaker {
public:
    explicit RecordMaker(unsigned nSeed) : m_random(nSeed) {}

    std::vector<unsigned char> Make(long i, unsigned long* pKind)
    {
        switch (i % 4) {
        case 0:
            *pKind = KIND_MODEM;
            return Modem(-60.0f - static_cast<float>(i % 70), -static_cast<float>(i % 20));
        case 1:
            *pKind = KIND_CALL_BUTTON;
            return CallButton(static_cast<unsigned char>(i % 3), static_cast<unsigned char>((i / 3) % 2), i);
        case 2:
            *pKind = (i / 4) % 2 ? KIND_CALL_BUTTON : KIND_MODEM;
            return Random(SweptSize(i / 4));
        default:
            *pKind = UNKNOWN_KINDS[(i / 4) % std::size(UNKNOWN_KINDS)];
            return Random(SweptSize(i / 4 + 1));
        }
    }

private:
    static std::vector<unsigned char> Modem(float fRssi, float fEcio)
    {
        std::vector<unsigned char> bytes(8);
        std::memcpy(bytes.data(), &fRssi, 4);
        std::memcpy(bytes.data() + 4, &fEcio, 4);
        return bytes;
    }

    static std::vector<unsigned char> CallButton(unsigned char nButton, unsigned char nShow, long i)
    {
        std::vector<unsigned char> bytes{nButton, nShow};
        if (nButton == 2) {
            const std::string strText = "flood " + std::to_string(i);
            bytes.insert(bytes.end(), strText.begin(), strText.end());
        }
        return bytes;
    }

    // Small sizes one by one, sizes around each power of two, and any size.
    size_t SweptSize(long k)
    {
        switch (k % 3) {
        case 0:
            return static_cast<size_t>((k / 3) % 17);
        case 1: {
            const size_t nPower = size_t{1} << ((k / 3) % 17);
            return std::min(RECORD_MOST_BYTES, nPower + static_cast<size_t>((k / 51) % 3) - 1);
        }
        default:
            return std::uniform_int_distribution<size_t>(0, RECORD_MOST_BYTES)(m_random);
        }
    }

    std::vector<unsigned char> Random(size_t nSize)
    {
        std::vector<unsigned char> bytes(nSize);
        for (auto& b : bytes) b = static_cast<unsigned char>(m_random());
        return bytes;
    }

    std::mt19937 m_random;
};

} // namespace

long PosterShare(long nPosts, int nIndex)
{
    const long nEach = nPosts / FLOOD_POSTERS;
    return nIndex == FLOOD_POSTERS - 1 ? nPosts - nEach * (FLOOD_POSTERS - 1) : nEach;
}

int RunPoster(int nIndex, long nPosts, int fdGo, int fdResult)
{
    Peer peer;
    if (!peer.Ok()) return 1;
    peer.AddWindow(u"TavoFlood", (u"flood-poster-" + std::u16string(1, u'0' + nIndex)).c_str(), QuietProc);
    WaitForGo(fdGo);
    const HWND hLauncher = FindLauncher();
    PosterFigures figures;
    const long nShare = PosterShare(nPosts, nIndex);
    // Without a window a post would stay in this program's own queue.
    if (hLauncher == nullptr) {
        figures.nFailed = nShare;
        Report(fdResult, figures);
        return 1;
    }
    for (long i = 0; i < nShare; ++i) {
        bool bPosted = false;
        if (nIndex < FLOOD_VOLUME_POSTERS) {
            const LPARAM nStep = nIndex * FLOOD_STEPS_PER_POSTER + i % FLOOD_STEPS_PER_POSTER + 1;
            bPosted = PostMessageW(hLauncher, WM_USER_COMMAND, CMD_VOLUME_SET, nStep) != 0;
            figures.nVolume += bPosted;
        } else {
            bPosted = PostMessageW(hLauncher, WM_USER_COMMAND, CMD_FORE_LAUNCHER, 0) != 0;
            figures.nFront += bPosted;
        }
        figures.nFailed += !bPosted;
    }
    return Report(fdResult, figures);
}

int RunRecordSender(long nRecords, unsigned nSeed, int fdGo, int fdResult)
{
    Peer peer;
    if (!peer.Ok()) return 1;
    const HWND hOwn = peer.AddWindow(u"TavoFlood", u"flood-records", QuietProc);
    WaitForGo(fdGo);
    const HWND hLauncher = FindLauncher();
    RecordMaker maker(nSeed);
    RecordFigures figures;
    for (long i = 0; i < nRecords; ++i) {
        unsigned long nKind = 0;
        std::vector<unsigned char> bytes = maker.Make(i, &nKind);
        COPYDATASTRUCT record{nKind, static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
        DWORD_PTR result = 0;
        const auto start = Clock::now();
        const bool bAnswered =
            SendMessageTimeoutW(hLauncher, WM_COPYDATA, reinterpret_cast<WPARAM>(hOwn),
                                reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, RECORD_WAIT_MS, &result) != 0;
        const long nMs =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        ++figures.nSent;
        bAnswered ? ++figures.nAnswered : ++figures.nUnanswered;
        figures.nLongestMs = std::max(figures.nLongestMs, nMs);
    }
    return Report(fdResult, figures);
}

int RunCounter(long nExpectedVolume, long nExpectedFront, int fdReady, int fdResult)
{
    Peer peer;
    if (!peer.Ok()) return 1;
    CounterState state;
    g_pCounter = &state;
    state.hSetup = peer.AddWindow(u"TavoFlood", u"SETUP", CounterProc);
    state.hSkNavi = peer.AddWindow(u"SDL_ipc", u"SKNavi", CounterProc);
    // The call program runs, as on the terminal: the launcher raises it
    // instead of starting it 30 s after its own start, and so asks for
    // itself in front (command 106) only when a poster does.
    state.hCall = peer.AddWindow(u"TavoCall", u"TavoCall", CounterProc);
    if (::write(fdReady, "r", 1) != 1) return 1;
    // A timer wakes the loop, so that the end is seen while nothing comes.
    SetTimer(nullptr, 0, 100, nullptr);
    const long nExpected = nExpectedVolume + nExpectedFront;
    Clock::time_point allHeard{};
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        DispatchMessageW(&msg);
        const FloodCount& count = state.count;
        const auto now = Clock::now();
        if (allHeard == Clock::time_point{} && count.nVolumeHeard + count.nFrontHeard >= nExpected) allHeard = now;
        if (allHeard != Clock::time_point{} && now - allHeard > LINGER) break;
        if (now - state.lastHeard > QUIET) break;
    }
    g_pCounter = nullptr;
    return Report(fdResult, state.count);
}

int RunLastWord()
{
    Peer peer;
    if (!peer.Ok()) return 1;
    peer.AddWindow(u"TavoFlood", u"flood-last-word", QuietProc);
    const HWND hLauncher = FindLauncher();
    DWORD_PTR result = 0;
    const bool bAnswered =
        hLauncher && SendMessageTimeoutW(hLauncher, WM_USER_COMMAND, CMD_NOTHING, 0, SMTO_NORMAL, 10000, &result) != 0;
    if (hLauncher) PostMessageW(hLauncher, WM_CLOSE, 0, 0);
    return bAnswered ? 0 : 1;
}
