// Windows and messages: the launcher's own window, other programs' windows,
// posts, sends, copied data, registered messages, timers, painting and message
// boxes. The host implementation speaks X11; the test one is an in-memory world.
#pragma once

#include "platform/wintypes.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const WCHAR* lpszMenuName;
    const WCHAR* lpszClassName;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Every family of the platform is an interface with a host and a test
// implementation; the free functions below forward to the installed one.
class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;

    virtual ATOM RegisterClass(const WNDCLASSW& wc) = 0;
    virtual HWND CreateWindowEx(DWORD dwExStyle, const WCHAR* pszClass, const WCHAR* pszTitle, DWORD dwStyle, int x,
                                int y, int nWidth, int nHeight, HWND hParent, HINSTANCE hInstance, void* pParam) = 0;
    virtual BOOL ShowWindow(HWND hWnd, int nCmdShow) = 0;
    virtual BOOL UpdateWindow(HWND hWnd) = 0;
    virtual BOOL IsWindow(HWND hWnd) = 0;
    virtual BOOL IsWindowVisible(HWND hWnd) = 0;
    virtual BOOL SetForegroundWindow(HWND hWnd) = 0;
    virtual LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;

    // Message loop: 1 for a message, 0 for the quit message, -1 on error.
    virtual int GetMessage(MSG* pMsg) = 0;
    virtual LRESULT DispatchMessage(const MSG& msg) = 0;
    virtual void PostQuitMessage(int nExitCode) = 0;

    // lParam of WM_COPYDATA points to a COPYDATASTRUCT inside the sender; a
    // window of another program receives its own copy of the bytes.
    virtual LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL SendNotifyMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    // Returns non-zero when the receiver answered within uTimeout ms.
    virtual LRESULT SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                       DWORD_PTR* pResult) = 0;
    virtual UINT RegisterWindowMessage(const WCHAR* pszName) = 0;
    // Either name may be null: a null name matches every window.
    virtual HWND FindWindow(const WCHAR* pszClass, const WCHAR* pszTitle) = 0;

    virtual UINT_PTR SetTimer(HWND hWnd, UINT_PTR nId, UINT uElapse) = 0;
    virtual BOOL KillTimer(HWND hWnd, UINT_PTR nId) = 0;

    virtual BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase) = 0;
    virtual HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint) = 0;
    virtual BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint) = 0;
    virtual HDC GetDC(HWND hWnd) = 0;
    virtual int ReleaseDC(HWND hWnd, HDC hDC) = 0;

    // Modal: the window procedure goes on handling other messages meanwhile.
    virtual int MessageBox(HWND hOwner, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType) = 0;
};

ATOM RegisterClassW(const WNDCLASSW* pWndClass);
HWND CreateWindowExW(DWORD dwExStyle, const WCHAR* pszClass, const WCHAR* pszTitle, DWORD dwStyle, int x, int y,
                     int nWidth, int nHeight, HWND hParent, HMENU hMenu, HINSTANCE hInstance, void* pParam);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL UpdateWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL SetForegroundWindow(HWND hWnd);
LRESULT DefWindowProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL GetMessageW(MSG* pMsg, HWND hWnd, UINT uMin, UINT uMax);
BOOL TranslateMessage(const MSG* pMsg);
LRESULT DispatchMessageW(const MSG* pMsg);
void PostQuitMessage(int nExitCode);
LRESULT SendMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
BOOL SendNotifyMessageW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageTimeoutW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            DWORD_PTR* pResult);
UINT RegisterWindowMessageW(const WCHAR* pszName);
HWND FindWindowW(const WCHAR* pszClass, const WCHAR* pszTitle);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nId, UINT uElapse, TIMERPROC pfnTimer);
BOOL KillTimer(HWND hWnd, UINT_PTR nId);
BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase);
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
int MessageBoxW(HWND hOwner, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType);
