// The message-flood scenario: the real launcher on a private copy of the
// sample device under the X server in DISPLAY, flooded by peer processes with
// command posts and copied-data records while the screen is tapped. Shared by
// tavo-soak-flood and the host test that runs a small flood.
#pragma once

#include <string>
#include <vector>

struct FloodPlan {
    long nPosts = 100000;  // command posts in all, spread over the posters
    long nRecords = 10000; // copied-data records in all
    int nIdleTaps = 20;    // taps measured before the flood
    int nAfterTaps = 5;    // taps measured once the flood is over
    int nSettleSeconds = 5;
    unsigned nSeed = 1;
    std::string strBinDir;    // where tavo-launcher is
    std::string strDeviceDir; // the sample device tree to copy
};

// What a counter window heard from the launcher. Volume posts carry a step
// that names their poster; each poster's steps must arrive in its order.
struct FloodCount {
    long nVolumeHeard = 0;
    long nVolumeOutOfOrder = 0; // a step other than the poster's next one
    long nFrontHeard = 0;       // 1325 / 505 / 0 to the SK navigation window
    long nUnexpected = 0;       // posts of the launcher that no command asked for
};

struct FloodFigures {
    // Posts and records, as planned and as done.
    long nVolumePosted = 0;
    long nFrontPosted = 0;
    long nPostsFailed = 0;
    long nRecordsSent = 0;
    long nRecordsAnswered = 0;
    long nRecordsUnanswered = 0;
    long nLongestRecordMs = 0;
    FloodCount count;
    bool bCounterDone = false;
    // Seconds from the start of the flood until every peer was done (the
    // counter ends half a second after the last command it expected).
    double dFloodSeconds = 0;
    // Milliseconds from a press to the pressed face and from a lift to the
    // normal face; a face that did not come within the bound is a hang.
    std::vector<double> idleTapsMs, floodTapsMs, afterTapsMs;
    int nTapsHung = 0;
    // Launcher memory, KiB (VmRSS; VmHWM for the peak).
    long nIdleRssKb = 0, nPeakRssKb = 0, nPeakHwmKb = 0, nAfterRssKb = 0;
    // The end: alive, answered a send, ended with exit code 0 on WM_CLOSE.
    bool bAliveAtEnd = false;
    bool bAnsweredSend = false;
    int nExitCode = -1;
    std::string strError;       // a reason the scenario could not run at all
    std::string strLauncherLog; // the launcher's output, kept when the run failed
};

// After the flood, memory above the idle level by more than this counts as
// not returned. The idle level itself moves by a few hundred KiB between
// readings. The records' random texts of up to 64 KiB, shown as notices, fill
// the font's glyph caches, which stay: about 1 MiB after 3,000 records, 3 MiB
// after 10,000 and 4.4 MiB after 30,000, levelling off with the glyphs the
// font has (posts alone come back within 1.2 MiB). A flood's freed events
// kept by the allocator come to 2 to 8 MiB more (30,000 to 100,000 posts).
constexpr long FLOOD_MEMORY_SLACK_KB = 6 * 1024;

FloodFigures RunFlood(const FloodPlan& plan);

double Percentile(std::vector<double> samples, double dFraction);
bool MemoryReturned(const FloodFigures& figures);
// Every post heard once and in order, every record answered, no tap hung,
// memory back, the launcher alive and cleanly ended.
bool FloodPassed(const FloodFigures& figures);
void PrintFloodFigures(const FloodFigures& figures);
