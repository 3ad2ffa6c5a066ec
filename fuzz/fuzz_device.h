// The in-memory test platform for fuzz targets that reach the window layer:
// installed once for the whole run, with a window that records what the
// launcher's handlers tell the screens.
#pragma once

#include "control/commands.h"
#include "platform/window_system.h"
#include "tests/support/test_platform.h"

struct ViewNotice {
    WPARAM wCode = 0;
    LPARAM lValue = 0;
    int nCount = 0;
};

inline ViewNotice g_lastViewNotice;

inline LRESULT FuzzRecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_USER_VIEW_NOTIFY) {
        g_lastViewNotice = {wParam, lParam, g_lastViewNotice.nCount + 1};
        return 0;
    }
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// The window the handlers are given. The fake records every message it
// carries; the record is emptied on each call so that a long run stays small.
inline HWND FuzzWindow()
{
    static TestDevice device;
    static const HWND hWnd = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = FuzzRecordingProc;
        wc.lpszClassName = u"FuzzLauncher";
        RegisterClassW(&wc);
        return CreateWindowExW(0, u"FuzzLauncher", u"Launcher", 0, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    }();
    if (FakeWindow* pWindow = device.Windows().Window(hWnd)) pWindow->ClearEvents();
    return hWnd;
}
