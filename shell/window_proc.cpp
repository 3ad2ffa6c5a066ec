#include "platform/window_system.h"
#include "shell/launcher.h"

// The window procedure of LauncherWindow. The screens, the controller and the
// settings are not wired in yet: the window only ends the message loop when it
// is destroyed.
LRESULT LauncherWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    default:
        return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
}
