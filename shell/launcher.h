// The application shell: process entry, start-up and the single-instance rule,
// the launcher's window and its window procedure (creation, tear-down, timers,
// private and broadcast messages), the copied-data records of peers
// (copy_data.h) and the hidden tap sequences (tap_sequences.h). The shell
// wires the screens, the controller and the settings together; it owns the
// numbering of the launcher's own messages and timers (window_messages.h).
#pragma once

#include "platform/wintypes.h"
#include "shell/window_messages.h"

// Resources of the program: window title and class name.
constexpr const char16_t* LAUNCHER_TITLE = u"Launcher";
constexpr const char16_t* LAUNCHER_CLASS = u"LAUNCHER";
constexpr int LAUNCHER_WIDTH = 800;
constexpr int LAUNCHER_HEIGHT = 480;

// Exit codes of the process.
constexpr int EXIT_TO_DESKTOP = 0;
constexpr int EXIT_CONFIG_MISSING = 18;

extern HINSTANCE g_hInstance;
extern HANDLE g_hInstanceMutex;
extern UINT g_uMmsBroadcast;
extern UINT g_uZizoBroadcast;

// Process-wide values of the window procedure.
extern bool g_bGiniGuide;
extern bool g_bGiniMenu;
extern std::int32_t g_bDmbCheck;
extern std::int32_t g_nNc3State;
extern std::int32_t g_nClientId;
extern UINT g_uKelvarBroadcast;
extern UINT g_uPowerModeChange;

// What the process tells the service manager that supervises it on a terminal:
// a pass of the message loop (the watchdog), the first home screen shown
// (readiness) and, instead of it, the configuration missing (with the reason
// naming the file, shown before the error box waits for its tap). The
// program's entry sets them; tests leave them empty.
struct ServiceHooks {
    void (*pfnLoopPass)() = nullptr;
    void (*pfnHomeShown)() = nullptr;
    void (*pfnConfigMissing)(const char* pszReason) = nullptr;
};
extern ServiceHooks g_serviceHooks;

int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, const WCHAR* pszCmdLine, int nCmdShow);
BOOL InitInstance(HINSTANCE hInstance, int nCmdShow);
LRESULT LauncherWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Writes "version.ini" beside the fixed program path ("version v1.1.20",
// 15 bytes); false when it could not be written.
bool WriteVersionFile();

// Forgets the process-wide start-up values (tests start the launcher again in
// one process).
void ResetStartupState();
// Puts the window procedure's values and the tap-sequence steps back to their
// initial state.
void ResetWindowState();
