// Windows without a display: the program's own windows drawn onto memory
// surfaces, for previews of the screens written to files. There are no other
// programs (nothing is found, nothing reaches a peer), no input and no
// timers; sends run the window procedure at once and posts wait for
// RunPending, which also paints what is invalid.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_system.h"

class OffscreenWindowSystem : public IWindowSystem {
public:
    OffscreenWindowSystem();
    ~OffscreenWindowSystem() override;

    ATOM RegisterClass(const WNDCLASSW& wc) override;
    HWND CreateWindowEx(DWORD dwExStyle, const WCHAR* pszClass, const WCHAR* pszTitle, DWORD dwStyle, int x, int y,
                        int nWidth, int nHeight, HWND hParent, HINSTANCE hInstance, void* pParam) override;
    BOOL ShowWindow(HWND hWnd, int nCmdShow) override;
    BOOL UpdateWindow(HWND hWnd) override;
    BOOL IsWindow(HWND hWnd) override;
    BOOL IsWindowVisible(HWND hWnd) override;
    BOOL SetForegroundWindow(HWND hWnd) override;
    LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    int GetMessage(MSG* pMsg) override;
    LRESULT DispatchMessage(const MSG& msg) override;
    void PostQuitMessage(int nExitCode) override;
    LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    BOOL SendNotifyMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                               DWORD_PTR* pResult) override;
    UINT RegisterWindowMessage(const WCHAR* pszName) override;
    HWND FindWindow(const WCHAR* pszClass, const WCHAR* pszTitle) override;
    UINT_PTR SetTimer(HWND hWnd, UINT_PTR nId, UINT uElapse) override;
    BOOL KillTimer(HWND hWnd, UINT_PTR nId) override;
    BOOL InvalidateRect(HWND hWnd, const RECT* pRect, BOOL bErase) override;
    HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint) override;
    BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint) override;
    HDC GetDC(HWND hWnd) override;
    int ReleaseDC(HWND hWnd, HDC hDC) override;
    int MessageBox(HWND hOwner, const WCHAR* pszText, const WCHAR* pszCaption, UINT uType) override;

    // Delivers the posted messages, then paints every invalid window.
    void RunPending();
    // The surface a window is drawn on (its pixels stay the window's).
    HDC Surface(HWND hWnd);

private:
    struct Window;
    Window* Find(HWND hWnd);

    std::map<std::u16string, WNDPROC> m_classes;
    std::vector<std::unique_ptr<Window>> m_windows;
    std::deque<MSG> m_posted;
    std::map<std::u16string, UINT> m_registered;
    bool m_bQuit = false;
    int m_nQuitCode = 0;
};
