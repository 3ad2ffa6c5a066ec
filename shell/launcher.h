// The application shell: process entry, start-up and the single-instance rule,
// the launcher's window and its window procedure.
#pragma once

#include "platform/wintypes.h"

// Resources of the program: window title and class name.
constexpr const char16_t* LAUNCHER_TITLE = u"Launcher";
constexpr const char16_t* LAUNCHER_CLASS = u"LAUNCHER";
constexpr int LAUNCHER_WIDTH = 800;
constexpr int LAUNCHER_HEIGHT = 480;

extern HINSTANCE g_hInstance;
extern HANDLE g_hInstanceMutex;
extern UINT g_uMmsBroadcast;
extern UINT g_uZizoBroadcast;

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const WCHAR* pszCmdLine, int nCmdShow);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
LRESULT LauncherWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Forgets the process-wide start-up values (tests start the launcher again in
// one process).
void ResetStartupState();
