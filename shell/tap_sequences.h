// The hidden service gestures: a series of screen areas tapped in order. The
// self-test series starts the terminal's self test; the quit series asks
// "Quit?" and on Yes hands the terminal back to the system shell. Both watch
// every touch-down before the screens get it and never hide it from them.
#pragma once

#include "platform/wintypes.h"

constexpr int SELF_TEST_TAP_COUNT = 3;
constexpr int QUIT_TAP_COUNT = 5;

constexpr const char16_t* SELF_TEST_PATH = u"\\ResidentFlash\\Programs\\SelfTest.exe";

// The areas in tapping order (left, top, right, bottom).
extern const RECT g_rcSelfTestTaps[SELF_TEST_TAP_COUNT];
extern const RECT g_rcQuitTaps[QUIT_TAP_COUNT];

// How many areas of each series have been hit in a row.
extern std::int32_t g_nSelfTestTapStep;
extern std::int32_t g_nQuitTapStep;

// WM_LBUTTONDOWN of the launcher's window: advances both series, acts on a
// completed one, then hands the touch to the screens.
void OnTouchDown(HWND hWnd, WPARAM wParam, LPARAM lParam);
