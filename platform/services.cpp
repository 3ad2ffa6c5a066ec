// The free functions of the families with a host and a test implementation
// forward to the installed services.
#include "platform/services.h"

#include <cstdarg>

#include "platform/text.h"

namespace {

// One process-wide set of service pointers, all null until InstallPlatform runs; the forwarding
// functions below read it on every call, so the platform must be installed before the first of
// them.
PlatformServices g_services;

// Dereferences the window system without a check, so every windowing call needs pWindows
// installed.
IWindowSystem& Windows() { return *g_services.pWindows; }

} // namespace

// Copies the five pointers only; a later install replaces all of them, so a field left null in the
// new set becomes null again.
void InstallPlatform(const PlatformServices& services) { g_services = services; }

// Returns a reference to the same global, so it reflects any later InstallPlatform.
const PlatformServices& Platform() { return g_services; }

// Windows and messages.
ATOM RegisterClassW(const WNDCLASSW* pWndClass) { return pWndClass ? Windows().RegisterClass(*pWndClass) : 0; }

// The menu handle is dropped; the window system receives every other argument in the same order.
HWND CreateWindowExW(DWORD dwExStyle, const WCHAR* pszClass, const WCHAR* pszTitle, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hParent, HMENU, HINSTANCE hInstance, void* pParam)
{
    return Windows().CreateWindowEx(dwExStyle, pszClass, pszTitle, dwStyle, x, y, nWidth, nHeight, hParent, hInstance,
                                    pParam);
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) { return Windows().ShowWindow(hWnd, nCmdShow); }
BOOL UpdateWindow(HWND hWnd) { return Windows().UpdateWindow(hWnd); }
BOOL IsWindow(HWND hWnd) { return Windows().IsWindow(hWnd); }
BOOL IsWindowVisible(HWND hWnd) { return Windows().IsWindowVisible(hWnd); }
BOOL SetForegroundWindow(HWND hWnd) { return Windows().SetForegroundWindow(hWnd); }

LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return Windows().DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// The window and message-range filters are ignored: each call takes the next message the window
// system gives.
BOOL GetMessageW(MSG* pMsg, HWND, UINT, UINT) { return Windows().GetMessage(pMsg); }

// Keyboard translation has nothing to do on a touch terminal.
BOOL TranslateMessage(const MSG*) { return FALSE; }

// A null message returns 0 without reaching the window system.
LRESULT DispatchMessageW(const MSG* pMsg) { return pMsg ? Windows().DispatchMessage(*pMsg) : 0; }
void PostQuitMessage(int nExitCode) { Windows().PostQuitMessage(nExitCode); }

LRESULT SendMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return Windows().SendMessage(hWnd, uMsg, wParam, lParam);
}

BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return Windows().PostMessage(hWnd, uMsg, wParam, lParam);
}

BOOL SendNotifyMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return Windows().SendNotifyMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            DWORD_PTR* pResult)
{
    return Windows().SendMessageTimeout(hWnd, uMsg, wParam, lParam, fuFlags, uTimeout, pResult);
}

UINT RegisterWindowMessageW(const WCHAR* pszName) { return pszName ? Windows().RegisterWindowMessage(pszName) : 0; }
HWND FindWindowW(const WCHAR* pszClass, const WCHAR* pszTitle) { return Windows().FindWindow(pszClass, pszTitle); }

// The callback procedure is dropped; only the window, id and interval reach the window system.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nId, UINT uElapse, TIMERPROC) { return Windows().SetTimer(hWnd, nId, uElapse); }
BOOL KillTimer(HWND hWnd, UINT_PTR nId) { return Windows().KillTimer(hWnd, nId); }

BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase) { return Windows().InvalidateRect(hWnd, pRect, bErase); }
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint) { return Windows().BeginPaint(hWnd, pPaint); }
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint) { return Windows().EndPaint(hWnd, pPaint); }
HDC GetDC(HWND hWnd) { return Windows().GetDC(hWnd); }
int ReleaseDC(HWND hWnd, HDC hDC) { return Windows().ReleaseDC(hWnd, hDC); }

int MessageBoxW(HWND hOwner, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType)
{
    return Windows().MessageBox(hOwner, pszText, pszCaption, uType);
}

// Local time.
void GetLocalTime(SYSTEMTIME* pTime) { g_services.pClock->GetLocalTime(pTime); }
// The clock, like the window system, is not checked for null, unlike the debug channel below.
DWORD GetTickCount() { return g_services.pClock->GetTickCount(); }

// Debug channel.
void NKDbgPrintfW(const WCHAR* pszFormat, ...)
{
    // Output is optional: without a format or an installed debug channel the message is dropped
    // and the arguments are never read.
    if (pszFormat == nullptr || g_services.pDebug == nullptr) return;
    va_list args;
    va_start(args, pszFormat);
    std::u16string strText = FormatWideV(pszFormat, args);
    // The argument list is ended before writing, once FormatWideV has consumed it.
    va_end(args);
    g_services.pDebug->Write(strText);
}
