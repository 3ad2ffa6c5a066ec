// The churning side of tavo-soak-peers: plain xcb windows that take part in
// the peer protocol (class "TavoChurn") appear and vanish in a loop, answering
// sends and copied data while they live; every 50th window never answers and
// lives longer than a send's time-out.
#pragma once

#include <chrono>
#include <string>

struct ChurnFigures {
    long nWindows = 0;
    long nSendsAnswered = 0;
    long nCopiesAnswered = 0;
    long nCopiesRefused = 0; // property missing or shorter than announced
    long nPostsSeen = 0;
};

constexpr const char* CHURN_CLASS = "TavoChurn";
constexpr int CHURN_SILENT_EVERY = 50;
constexpr std::chrono::milliseconds CHURN_SILENT_LIFE{400};

// Creates nWindows windows, at most nAlive at a time. False when no X
// server answers (the reason in *pError).
bool RunChurn(long nWindows, int nAlive, ChurnFigures* pFigures, std::string* pError);

// What a churn window answers: a send -> message + wParam; copied data ->
// kind + the sum of its bytes + 1.
unsigned ChurnSendAnswer(unsigned uMsg, unsigned wParam);
unsigned ChurnCopyAnswer(unsigned long long nKind, const unsigned char* pBytes, size_t nSize);
