/*
 * Runs one flood against the launcher and measures it. FloodDevice prepares a private device tree,
 * and FloodRun starts the launcher on it, forks the counter, poster and record-sender peers, and
 * taps the screen at idle, during the flood and after it. Along the way it samples the launcher's
 * memory and finally asks it to close. Each peer is a forked child that reports fixed-size figures
 * through a pipe, and a shared go pipe releases them all when its write end closes. FloodPassed
 * judges the gathered figures, and its verdict also decides whether the launcher's log is kept.
 */
#include "soak/flood.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "soak/flood_peers.h"
#include "soak/flood_screen.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Limits for the home screen's first paint and for the counter's ready byte.
constexpr int HOME_WAIT_MS = 20000;
constexpr int READY_WAIT_MS = 10000;
// A face that takes longer than this to follow the finger is a screen the
// driver would call dead (at idle it takes a few milliseconds). Each face is
// waited for much longer, so that the figures show how long it really took.
constexpr int TAP_HANG_MS = 10000;
constexpr int FACE_WAIT_MS = 60000;
constexpr auto TAP_GAP = std::chrono::milliseconds(100);
// The whole flood must be over by then, or the launcher counts as hung.
constexpr auto FLOOD_DEADLINE = std::chrono::minutes(10);
constexpr auto MEMORY_SAMPLE_EVERY = std::chrono::milliseconds(100);
// One deadline shared by the closing peer and by the launcher's own exit in LastWord.
constexpr int EXIT_WAIT_MS = 10000;

// A private copy of the device tree: the flood rewrites the settings record
// and the registry on every volume command. It lives in memory when it can
// (/dev/shm), so that what is measured is the launcher, not the disk's
// flushes. The stand-in programs that the launcher starts by itself (the
// navigation and call programs after a few seconds) become programs that end
// at once: a window of theirs would cover the item the taps press, and a
// second "SKNavi" would take the counter's place.
class FloodDevice {
public:
    FloodDevice(const std::string& strFrom, const std::string& strBinDir)
    {
        std::error_code ec;
        // Falls back to the system's temporary directory when /dev/shm is missing or not writable.
        const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        // The pid in the name keeps parallel runs apart; anything left there from before is
        // removed first.
        m_root = base / ("tavo-flood-" + std::to_string(::getpid()));
        fs::remove_all(m_root, ec);
        fs::copy(strFrom, m_root, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        m_bOk = !ec && MakeVolumeKey(strBinDir);
        if (m_bOk) EndStandInsAtOnce();
    }
    ~FloodDevice()
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    bool Ok() const { return m_bOk; }
    const fs::path& Root() const { return m_root; }

private:
    // The volume commands write the volume into a key that the terminal's
    // system provides and the sample device lacks; without it the launcher
    // would tell the peers step 0 whatever was asked.
    bool MakeVolumeKey(const std::string& strBinDir)
    {
        const std::string strTool = strBinDir + "/tavo-reg", strRoot = m_root.string();
        const char* argv[] = {strTool.c_str(), "--root", strRoot.c_str(), "set", "HKCU\\ControlPanel\\Volume", "Volume",
                              "dword",         "0",      nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
        int nStatus = 0;
        // Succeeds only when the tool starts, is reaped and exits with 0.
        return ::waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
    }

    void EndStandInsAtOnce()
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
            // Symlinks are skipped, so a target outside the copy is never rewritten.
            if (!entry.is_regular_file() || entry.is_symlink()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            // A script that starts with "#!" and mentions tavo-peer becomes one that exits with 0;
            // truncating in place keeps the file's mode, so it stays executable.
            if (strText.rfind("#!", 0) == 0 && strText.find("tavo-peer") != std::string::npos)
                std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "#!/bin/sh\nexit 0\n";
        }
    }

    fs::path m_root;
    bool m_bOk = false;
};

pid_t SpawnLauncher(const std::string& strBinDir, const fs::path& root, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the truncated log and standard error is duplicated onto it, so both
    // streams land in one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string strProgram = strBinDir + "/tavo-launcher";
    const std::string strRoot = root.string();
    char* argv[] = {const_cast<char*>(strProgram.c_str()), const_cast<char*>("--root"),
                    const_cast<char*>(strRoot.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

long StatusKb(pid_t pid, const std::string& strField)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string strLine; std::getline(in, strLine);) {
        // The field must be followed by ':' so that a name is not matched as a prefix of a longer
        // one. "VmRSS:   5120 kB" gives 5120, since atol skips the spaces and stops at " kB". The
        // result is -1 when the field or the process is gone.
        if (strLine.compare(0, strField.size(), strField) == 0 && strLine.size() > strField.size() &&
            strLine[strField.size()] == ':')
            return std::atol(strLine.c_str() + strField.size() + 1);
    }
    return -1;
}

// A forked peer with a pipe for its figures. The child leaves with _exit and
// never touches a connection of the parent's.
struct Child {
    pid_t pid = -1;
    int fdResult = -1;
    bool bDone = false;
    int nExit = -1;

    template <typename F> void Start(F fnBody, int fdCloseInChild)
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        // Flushing stdio first keeps buffered output from being written by both processes.
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // Closing the extra descriptor, e.g. the go pipe's write end, leaves the parent as its
            // only holder, so the parent's close reaches every child as end of file.
            if (fdCloseInChild >= 0) ::close(fdCloseInChild);
            ::_exit(fnBody(fds[1]));
        }
        ::close(fds[1]);
        // If pipe fails, pid stays -1, so Running is false and Read fails.
        fdResult = fds[0];
    }
    bool Running()
    {
        if (bDone || pid <= 0) return false;
        int nStatus = 0;
        if (::waitpid(pid, &nStatus, WNOHANG) != pid) return true;
        bDone = true;
        // A child ended by a signal reports 128 plus the signal, e.g. SIGKILL gives 137.
        nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
        return false;
    }
    template <typename T> bool Read(T* pFigures)
    {
        // One read must deliver the whole struct; a short read, or end of file from a child that
        // died without writing, counts as no figures.
        return fdResult >= 0 && ::read(fdResult, pFigures, sizeof *pFigures) == static_cast<ssize_t>(sizeof *pFigures);
    }
    void End()
    {
        // Only a child still running is killed, and it is reaped so it leaves no zombie.
        if (Running()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            bDone = true;
        }
        if (fdResult >= 0) ::close(fdResult);
        fdResult = -1;
    }
};

// The parts of one run, torn down in reverse order whatever happens.
class FloodRun {
public:
    FloodRun(const FloodPlan& plan, FloodFigures* pFigures)
        : m_plan(plan), m_figures(*pFigures), m_device(plan.strDeviceDir, plan.strBinDir)
    {
    }
    ~FloodRun()
    {
        if (m_fdGo >= 0) ::close(m_fdGo);
        for (Child* pChild : AllChildren()) pChild->End();
        // A negative exit code means LastWord never reaped the launcher, so it is killed and
        // reaped here.
        if (m_pidLauncher > 0 && m_figures.nExitCode < 0) {
            ::kill(m_pidLauncher, SIGKILL);
            ::waitpid(m_pidLauncher, nullptr, 0);
        }
        std::error_code ec;
        // After a pass the log is deleted; after a failure its path is kept in the figures.
        if (FloodPassed(m_figures))
            fs::remove(LogPath(), ec);
        else
            m_figures.strLauncherLog = LogPath().string();
    }

    void Run()
    {
        // A failed Start leaves its reason in strError and skips every later stage.
        if (!Start()) return;
        MeasureIdle();
        Flood();
        CollectFigures();
        MeasureAfter();
        LastWord();
    }

private:
    // The log sits beside the tree, not inside it, so removing the tree leaves it; e.g.
    // /dev/shm/tavo-flood-1234.log.
    fs::path LogPath() const { return m_device.Root().string() + ".log"; }

    bool Fail(const std::string& strWhy)
    {
        m_figures.strError = strWhy;
        return false;
    }

    std::vector<Child*> AllChildren()
    {
        std::vector<Child*> all{&m_counter, &m_records};
        for (Child& poster : m_posters) all.push_back(&poster);
        return all;
    }

    bool Start()
    {
        if (!m_device.Ok()) return Fail("cannot copy and prepare the device tree " + m_plan.strDeviceDir);
        m_pidLauncher = SpawnLauncher(m_plan.strBinDir, m_device.Root(), LogPath());
        if (m_pidLauncher <= 0) return Fail("cannot start " + m_plan.strBinDir + "/tavo-launcher");
        // Every peer starts before this process connects to the X server.
        if (!StartPeers()) return Fail("the counter's windows did not come up");
        m_pScreen = std::make_unique<FloodScreen>();
        if (!m_pScreen->Ok()) return Fail("no X server answers");
        if (!m_pScreen->WaitForItem(HOME_WAIT_MS, nullptr)) return Fail("the home screen was never painted");
        // A short pause after the home screen appears, before the first tap.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return true;
    }

    bool StartPeers()
    {
        long nVolume = 0, nFront = 0;
        // The volume posters' shares add up in nVolume and the rest in nFront, the totals the
        // counter is told to expect.
        for (int i = 0; i < FLOOD_POSTERS; ++i)
            (i < FLOOD_VOLUME_POSTERS ? nVolume : nFront) += PosterShare(m_plan.nPosts, i);
        int ready[2];
        if (::pipe(ready) != 0) return false;
        // The child closes the read end of the ready pipe and the parent its write end, so a
        // counter that dies yields end of file rather than a wait for the full limit.
        m_counter.Start([&](int fd) { return RunCounter(nVolume, nFront, ready[1], fd); }, ready[0]);
        ::close(ready[1]);
        pollfd fdReady{ready[0], POLLIN, 0};
        char ch = 0;
        // Ready means one byte within READY_WAIT_MS; a time-out or end of file both count as not
        // ready.
        const bool bReady = ::poll(&fdReady, 1, READY_WAIT_MS) == 1 && ::read(ready[0], &ch, 1) == 1;
        ::close(ready[0]);
        if (!bReady) return false;

        int go[2];
        if (::pipe(go) != 0) return false;
        m_fdGo = go[1];
        const FloodPlan& plan = m_plan;
        m_posters.resize(FLOOD_POSTERS);
        for (int i = 0; i < FLOOD_POSTERS; ++i)
            m_posters[i].Start([&](int fd) { return RunPoster(i, plan.nPosts, go[0], fd); }, go[1]);
        m_records.Start([&](int fd) { return RunRecordSender(plan.nRecords, plan.nSeed, go[0], fd); }, go[1]);
        ::close(go[0]);
        return true;
    }

    void SampleMemory()
    {
        const auto now = Clock::now();
        // Called from inside tap waits, it reads /proc at most once every 100 ms.
        if (now - m_lastSample < MEMORY_SAMPLE_EVERY) return;
        m_lastSample = now;
        // Taking the maximum keeps a -1 from a vanished process from lowering the peaks.
        m_figures.nPeakRssKb = std::max(m_figures.nPeakRssKb, StatusKb(m_pidLauncher, "VmRSS"));
        m_figures.nPeakHwmKb = std::max(m_figures.nPeakHwmKb, StatusKb(m_pidLauncher, "VmHWM"));
    }

    void Taps(int nCount, std::vector<double>* pSamples)
    {
        for (int i = 0; i < nCount; ++i) TapOnce(pSamples);
    }

    // Both faces count: the pressed one and the normal one after the lift.
    void TapOnce(std::vector<double>* pSamples)
    {
        const FloodScreen::TapTimes times = m_pScreen->Tap(FACE_WAIT_MS, [this] { SampleMemory(); });
        for (double dMs : {times.dPressMs, times.dLiftMs}) {
            // A negative time adds no sample but counts as hung; a time above TAP_HANG_MS is both
            // sampled and counted as hung.
            if (dMs >= 0) pSamples->push_back(dMs);
            if (dMs < 0 || dMs > TAP_HANG_MS) ++m_figures.nTapsHung;
        }
        std::this_thread::sleep_for(TAP_GAP);
    }

    void MeasureIdle()
    {
        if (!m_figures.strError.empty()) return;
        Taps(m_plan.nIdleTaps, &m_figures.idleTapsMs);
        m_figures.nIdleRssKb = StatusKb(m_pidLauncher, "VmRSS");
    }

    // Every peer starts at once; taps go on until the last of them is done.
    void Flood()
    {
        const auto start = Clock::now();
        ::close(m_fdGo);
        m_fdGo = -1;
        auto running = [this] {
            bool bAny = false;
            // Running is called before ||, so each child is polled and reaped on every pass, even
            // after one has been found running.
            for (Child* pChild : AllChildren()) bAny = pChild->Running() || bAny;
            return bAny;
        };
        while (running() && Clock::now() - start < FLOOD_DEADLINE) TapOnce(&m_figures.floodTapsMs);
        m_figures.dFloodSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (running()) m_figures.strError = "the flood did not end within its deadline";
    }

    void CollectFigures()
    {
        for (Child& poster : m_posters) {
            PosterFigures figures;
            if (!poster.Read(&figures)) {
                // A poster that delivered no figures counts as one failed post.
                ++m_figures.nPostsFailed;
                continue;
            }
            m_figures.nVolumePosted += figures.nVolume;
            m_figures.nFrontPosted += figures.nFront;
            m_figures.nPostsFailed += figures.nFailed;
        }
        RecordFigures records;
        if (m_records.Read(&records)) {
            m_figures.nRecordsSent = records.nSent;
            m_figures.nRecordsAnswered = records.nAnswered;
            m_figures.nRecordsUnanswered = records.nUnanswered;
            m_figures.nLongestRecordMs = records.nLongestMs;
        }
        // bCounterDone is true only when the counter's figures arrived whole.
        m_figures.bCounterDone = m_counter.Read(&m_figures.count);
    }

    void MeasureAfter()
    {
        const auto end = Clock::now() + std::chrono::seconds(m_plan.nSettleSeconds);
        while (Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_figures.nAfterRssKb = StatusKb(m_pidLauncher, "VmRSS");
        Taps(m_plan.nAfterTaps, &m_figures.afterTapsMs);
    }

    void LastWord()
    {
        // waitpid with WNOHANG returns 0 while the launcher has not exited.
        m_figures.bAliveAtEnd = ::waitpid(m_pidLauncher, nullptr, WNOHANG) == 0;
        if (!m_figures.bAliveAtEnd) return;
        Child last;
        // Passing -1 closes nothing extra in the child.
        last.Start([](int) { return RunLastWord(); }, -1);
        const auto deadline = Clock::now() + std::chrono::milliseconds(EXIT_WAIT_MS);
        while (last.Running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The closing peer counts as answered only if it ended by itself with exit code 0 before
        // the deadline.
        m_figures.bAnsweredSend = !last.Running() && last.nExit == 0;
        last.End();
        for (;;) {
            int nStatus = 0;
            if (::waitpid(m_pidLauncher, &nStatus, WNOHANG) == m_pidLauncher) {
                m_figures.nExitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
                return;
            }
            // Same deadline as the peer's. Once it passes, nExitCode keeps its value, and if that
            // is negative the destructor kills the launcher.
            if (Clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const FloodPlan& m_plan;
    FloodFigures& m_figures;
    FloodDevice m_device;
    pid_t m_pidLauncher = -1;
    std::unique_ptr<FloodScreen> m_pScreen;
    Child m_counter, m_records;
    std::vector<Child> m_posters;
    int m_fdGo = -1;
    // Starts at the clock's epoch, so the first SampleMemory call always samples.
    Clock::time_point m_lastSample{};
};

void PrintTaps(const char* pszWhen, const std::vector<double>& samples)
{
    std::printf("flood faces %-5s n %4zu  median %8.1f ms  p99 %8.1f ms  max %8.1f ms\n", pszWhen, samples.size(),
                Percentile(samples, 0.5), Percentile(samples, 0.99), Percentile(samples, 1.0));
}

} // namespace

FloodFigures RunFlood(const FloodPlan& plan)
{
    FloodFigures figures;
    {
        // The inner scope runs the teardown, and with it the log decision, before the figures are
        // returned.
        FloodRun run(plan, &figures);
        run.Run();
    }
    return figures;
}

double Percentile(std::vector<double> samples, double dFraction)
{
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Nearest rank with rounding over a sorted copy. Five samples at 0.99 give 0.99 * 4 + 0.5 =
    // 4.46, so index 4, the largest; at 0.5 they give 2.5, so index 2, the middle.
    const size_t nIndex = static_cast<size_t>(dFraction * static_cast<double>(samples.size() - 1) + 0.5);
    // The min keeps a fraction above 1 from indexing past the end.
    return samples[std::min(nIndex, samples.size() - 1)];
}

bool MemoryReturned(const FloodFigures& figures)
{
    // A reading of -1 fails the check; otherwise the after reading may exceed idle by at most
    // FLOOD_MEMORY_SLACK_KB.
    return figures.nIdleRssKb > 0 && figures.nAfterRssKb > 0 &&
           figures.nAfterRssKb <= figures.nIdleRssKb + FLOOD_MEMORY_SLACK_KB;
}

bool FloodPassed(const FloodFigures& f)
{
    const FloodCount& c = f.count;
    // A pass needs every post heard in order with nothing unexpected, every record answered, no
    // hung face and memory returned. The launcher must also be alive at the end, answer a send and
    // exit with 0.
    return f.strError.empty() && f.nPostsFailed == 0 && f.bCounterDone && c.nVolumeHeard == f.nVolumePosted &&
           c.nFrontHeard == f.nFrontPosted && c.nVolumeOutOfOrder == 0 && c.nUnexpected == 0 &&
           f.nRecordsUnanswered == 0 && f.nRecordsAnswered == f.nRecordsSent && f.nTapsHung == 0 && MemoryReturned(f) &&
           f.bAliveAtEnd && f.bAnsweredSend && f.nExitCode == 0;
}

void PrintFloodFigures(const FloodFigures& f)
{
    const FloodCount& c = f.count;
    std::printf("flood posts   volume %ld posted, %ld heard, %ld out of order;  front %ld posted, %ld heard;  "
                "%ld failed, %ld unexpected%s\n",
                f.nVolumePosted, c.nVolumeHeard, c.nVolumeOutOfOrder, f.nFrontPosted, c.nFrontHeard, f.nPostsFailed,
                c.nUnexpected, f.bCounterDone ? "" : "  (THE COUNTER GAVE NO FIGURES)");
    std::printf("flood records %ld sent, %ld answered, %ld unanswered, longest wait %ld ms\n", f.nRecordsSent,
                f.nRecordsAnswered, f.nRecordsUnanswered, f.nLongestRecordMs);
    std::printf("flood lasted  %.1f s\n", f.dFloodSeconds);
    PrintTaps("idle", f.idleTapsMs);
    PrintTaps("flood", f.floodTapsMs);
    PrintTaps("after", f.afterTapsMs);
    // Integer division: 10000 ms prints as 10 s.
    std::printf("flood faces   %d not shown within %d s\n", f.nTapsHung, TAP_HANG_MS / 1000);
    std::printf("flood memory  idle %ld KiB  peak %ld KiB (VmHWM %ld KiB)  after %ld KiB  (%s: at most %ld KiB above "
                "idle)\n",
                f.nIdleRssKb, f.nPeakRssKb, f.nPeakHwmKb, f.nAfterRssKb,
                MemoryReturned(f) ? "returned" : "NOT RETURNED", FLOOD_MEMORY_SLACK_KB);
    std::printf("flood end     alive %s, answered a send %s, exit code %d on WM_CLOSE\n", f.bAliveAtEnd ? "yes" : "NO",
                f.bAnsweredSend ? "yes" : "NO", f.nExitCode);
    if (!f.strError.empty()) std::printf("flood FAILED: %s\n", f.strError.c_str());
    if (!f.strLauncherLog.empty()) std::printf("flood launcher output kept in %s\n", f.strLauncherLog.c_str());
}
