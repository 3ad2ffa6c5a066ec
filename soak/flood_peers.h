// The peer processes of the flood, each with its own X connection and its own
// window through the platform layer: the counter that owns the windows the
// launcher tells ("SETUP" and the SK navigation window), the posters of
// commands, the sender of copied-data records, and the last word (a send,
// then WM_CLOSE). Each is the body of a forked process: it returns the exit
// code and writes its figures on a pipe.
#pragma once

#include "soak/flood.h"

// Volume posters tell their steps apart: poster p sets steps 5p+1 .. 5p+5 in
// turn, so that the step the launcher passes on names the poster and its
// place in the cycle.
constexpr int FLOOD_VOLUME_POSTERS = 2;
constexpr int FLOOD_STEPS_PER_POSTER = 5;
// One more poster asks for the launcher in front (command 106).
constexpr int FLOOD_POSTERS = FLOOD_VOLUME_POSTERS + 1;

struct PosterFigures {
    long nVolume = 0;
    long nFront = 0;
    long nFailed = 0;
};

struct RecordFigures {
    long nSent = 0;
    long nAnswered = 0;
    long nUnanswered = 0;
    long nLongestMs = 0;
};

// How many of nPosts poster nIndex posts.
long PosterShare(long nPosts, int nIndex);

// Each waits for fdGo to close before it starts, and writes its figures to
// fdResult at the end.
int RunPoster(int nIndex, long nPosts, int fdGo, int fdResult);
int RunRecordSender(long nRecords, unsigned nSeed, int fdGo, int fdResult);
// Owns the windows of "SETUP", the SK navigation program and the call
// program. Writes a byte to fdReady once they exist; ends when every expected
// post was heard or none came for a while, and writes a FloodCount.
int RunCounter(long nExpectedVolume, long nExpectedFront, int fdReady, int fdResult);
// Exit code 0 when the launcher answered a send; then posts it WM_CLOSE.
int RunLastWord();
