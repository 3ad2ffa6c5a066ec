/*
 * Simulates windows without a display: each window is a heap record holding its procedure, size,
 * visibility, paint flags and a memory surface. Its handle is the address of the tag inside that
 * record, so Find compares addresses, and the calls that look a window up return FALSE, zero or
 * null for an unknown handle. Sends run the procedure at once; posts queue until RunPending
 * delivers them and then paints each visible invalid window.
 */
#include "platform/offscreen_windows.h"

#include "platform/drawing.h"

// Only its address matters; inside a heap-allocated Window it stays fixed as the vector grows.
struct WindowHandleTag {};

struct OffscreenWindowSystem::Window {
    WNDPROC pfnProc = nullptr;
    int nWidth = 0;
    int nHeight = 0;
    bool bVisible = false;
    bool bInvalid = false;
    bool bErase = false;
    // Memory device context of the window's size, deleted by the destructor.
    HDC hSurface = nullptr;
    WindowHandleTag handle; // its address is the window's handle
};

namespace {

// Bounds the posted messages one RunPending delivers, so a window that keeps
// posting to itself cannot hold a preview forever.
constexpr int MAX_POSTS_PER_RUN = 10000;

HWND HandleOf(WindowHandleTag* pHandle) { return reinterpret_cast<HWND>(pHandle); }

} // namespace

OffscreenWindowSystem::OffscreenWindowSystem() = default;

OffscreenWindowSystem::~OffscreenWindowSystem()
{
    for (auto& pWindow : m_windows) {
        if (pWindow->hSurface != nullptr) DeleteDC(pWindow->hSurface);
    }
}

// Linear scan that returns null for any handle not in the list.
OffscreenWindowSystem::Window* OffscreenWindowSystem::Find(HWND hWnd)
{
    for (auto& pWindow : m_windows) {
        if (HandleOf(&pWindow->handle) == hWnd) return pWindow.get();
    }
    return nullptr;
}

// Re-registering a name replaces its procedure, and the atom counts distinct names: A then B give
// 1 and 2, and A again gives 2.
ATOM OffscreenWindowSystem::RegisterClass(const WNDCLASSW& wc)
{
    if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr) return 0;
    m_classes[wc.lpszClassName] = wc.lpfnWndProc;
    return static_cast<ATOM>(m_classes.size());
}

// WM_CREATE is sent after the record is listed because SendMessage finds the procedure through
// Find; a reply of -1 drops the newest record and yields null.
HWND OffscreenWindowSystem::CreateWindowEx(DWORD, const WCHAR* pszClass, const WCHAR*, DWORD dwStyle, int, int,
                                           int nWidth, int nHeight, HWND, HINSTANCE, void*)
{
    const auto it = m_classes.find(pszClass != nullptr ? pszClass : u"");
    if (it == m_classes.end() || nWidth <= 0 || nHeight <= 0) return nullptr;
    auto pWindow = std::make_unique<Window>();
    pWindow->pfnProc = it->second;
    pWindow->nWidth = nWidth;
    pWindow->nHeight = nHeight;
    pWindow->hSurface = CreateSurfaceDC(nWidth, nHeight);
    pWindow->bVisible = (dwStyle & WS_VISIBLE) != 0;
    const HWND hWnd = HandleOf(&pWindow->handle);
    m_windows.push_back(std::move(pWindow));
    if (SendMessage(hWnd, WM_CREATE, 0, 0) == -1) {
        m_windows.pop_back();
        return nullptr;
    }
    return hWnd;
}

BOOL OffscreenWindowSystem::ShowWindow(HWND hWnd, int nCmdShow)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr) return FALSE;
    // Returns the earlier visibility; any command but SW_HIDE or SW_MINIMIZE shows the window, and
    // becoming visible marks it for erase and repaint.
    const BOOL bWasVisible = pWindow->bVisible ? TRUE : FALSE;
    pWindow->bVisible = nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE;
    if (pWindow->bVisible && !bWasVisible) InvalidateRect(hWnd, nullptr, TRUE);
    return bWasVisible;
}

BOOL OffscreenWindowSystem::UpdateWindow(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr) return FALSE;
    // A hidden window stays invalid until it is shown, so nothing is painted for it meanwhile.
    if (pWindow->bVisible && pWindow->bInvalid) SendMessage(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL OffscreenWindowSystem::IsWindow(HWND hWnd) { return Find(hWnd) != nullptr ? TRUE : FALSE; }

BOOL OffscreenWindowSystem::IsWindowVisible(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    return pWindow != nullptr && pWindow->bVisible ? TRUE : FALSE;
}

BOOL OffscreenWindowSystem::SetForegroundWindow(HWND hWnd) { return IsWindow(hWnd); }

LRESULT OffscreenWindowSystem::DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

int OffscreenWindowSystem::GetMessage(MSG* pMsg)
{
    if (m_posted.empty()) {
        // Nothing will ever arrive: the loop ends as if asked to quit.
        *pMsg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(m_nQuitCode), 0, 0, {}};
        return 0;
    }
    *pMsg = m_posted.front();
    m_posted.pop_front();
    return pMsg->message == WM_QUIT ? 0 : 1;
}

LRESULT OffscreenWindowSystem::DispatchMessage(const MSG& msg)
{
    return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Queues nothing: it halts RunPending and sets the code GetMessage reports once the queue is
// empty.
void OffscreenWindowSystem::PostQuitMessage(int nExitCode)
{
    m_bQuit = true;
    m_nQuitCode = nExitCode;
}

LRESULT OffscreenWindowSystem::SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr) return 0;
    // Runs synchronously on the caller's stack; an unknown window gets 0 without a call.
    return pWindow->pfnProc(hWnd, uMsg, wParam, lParam);
}

BOOL OffscreenWindowSystem::PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (Find(hWnd) == nullptr) return FALSE;
    m_posted.push_back(MSG{hWnd, uMsg, wParam, lParam, 0, {}});
    return TRUE;
}

BOOL OffscreenWindowSystem::SendNotifyMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (Find(hWnd) == nullptr) return FALSE;
    SendMessage(hWnd, uMsg, wParam, lParam);
    return TRUE;
}

LRESULT OffscreenWindowSystem::SendMessageTimeout(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT, UINT,
                                                  DWORD_PTR* pResult)
{
    if (Find(hWnd) == nullptr) return 0;
    const LRESULT lResult = SendMessage(hWnd, uMsg, wParam, lParam);
    if (pResult != nullptr) *pResult = static_cast<DWORD_PTR>(lResult);
    return 1;
}

UINT OffscreenWindowSystem::RegisterWindowMessage(const WCHAR* pszName)
{
    if (pszName == nullptr) return 0;
    // emplace keeps an existing entry, so a name keeps its first number; new names count up from
    // REGISTERED_MESSAGE_FIRST.
    const auto [it, bNew] =
        m_registered.emplace(pszName, REGISTERED_MESSAGE_FIRST + static_cast<UINT>(m_registered.size()));
    return it->second;
}

HWND OffscreenWindowSystem::FindWindow(const WCHAR*, const WCHAR*) { return nullptr; }

UINT_PTR OffscreenWindowSystem::SetTimer(HWND hWnd, UINT_PTR nId, UINT) { return IsWindow(hWnd) ? nId : 0; }

BOOL OffscreenWindowSystem::KillTimer(HWND hWnd, UINT_PTR) { return IsWindow(hWnd); }

BOOL OffscreenWindowSystem::InvalidateRect(HWND hWnd, const RECT*, BOOL bErase)
{
    // One update region per window is all a preview needs: the whole window.
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr) return FALSE;
    pWindow->bInvalid = true;
    // Erase requests accumulate until BeginPaint clears them.
    pWindow->bErase = pWindow->bErase || bErase != FALSE;
    return TRUE;
}

// Reports the whole window and consumes both flags, so a WM_PAINT that skips BeginPaint is sent
// again by the next UpdateWindow.
HDC OffscreenWindowSystem::BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint)
{
    Window* pWindow = Find(hWnd);
    if (pWindow == nullptr || pPaint == nullptr) return nullptr;
    *pPaint = PAINTSTRUCT{};
    pPaint->hdc = pWindow->hSurface;
    pPaint->rcPaint = RECT{0, 0, pWindow->nWidth, pWindow->nHeight};
    pPaint->fErase = pWindow->bErase ? TRUE : FALSE;
    pWindow->bInvalid = false;
    pWindow->bErase = false;
    return pWindow->hSurface;
}

BOOL OffscreenWindowSystem::EndPaint(HWND hWnd, const PAINTSTRUCT*) { return IsWindow(hWnd); }

HDC OffscreenWindowSystem::GetDC(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    return pWindow != nullptr ? pWindow->hSurface : nullptr;
}

int OffscreenWindowSystem::ReleaseDC(HWND, HDC hDC) { return hDC != nullptr ? 1 : 0; }

int OffscreenWindowSystem::MessageBox(HWND, const WCHAR*, const WCHAR*, UINT) { return IDOK; }

void OffscreenWindowSystem::RunPending()
{
    // Messages posted during dispatch join this run, so only the cap ends a self-posting loop.
    for (int n = 0; n < MAX_POSTS_PER_RUN && !m_posted.empty() && !m_bQuit; ++n) {
        const MSG msg = m_posted.front();
        m_posted.pop_front();
        DispatchMessage(msg);
    }
    for (auto& pWindow : m_windows) UpdateWindow(HandleOf(&pWindow->handle));
}

HDC OffscreenWindowSystem::Surface(HWND hWnd)
{
    Window* pWindow = Find(hWnd);
    return pWindow != nullptr ? pWindow->hSurface : nullptr;
}
