/*
 * Keeps at most one home view and one popup, opening them on the open code and closing them on the
 * close code carried by 2027 and 2028. Closing also invalidates the area the view covered. Every
 * message then goes to the popup while it is open, else to the home view. A depth counter keeps a
 * view closed during such a call alive in m_closed until the outermost Dispatch returns. The
 * controller reaches Dispatch through the static hook that SetOwner registers.
 */
#include "ui/view_manager.h"

#include <new>

#include "control/program_controller.h"
#include "platform/window_system.h"
#include "ui/home_view.h"
#include "ui/popup_view.h"
#include "ui/widget.h"

ViewManager* ViewManager::s_pInstance = nullptr;

namespace {

// Constructs, places and enables a view, then creates it; the view stays open
// whatever Create gives (it shows what it managed to build).
template <typename View> void OpenInto(std::unique_ptr<View>& pView, const Place& place, HWND hOwner)
{
    // A second open of a view that is already open is ignored, so an open view is never rebuilt or
    // moved.
    if (pView != nullptr) return;
    View* pNew = new (std::nothrow) View;
    if (pNew == nullptr) return;
    pView.reset(pNew);
    pNew->SetRect(place.x, place.y, place.nWidth, place.nHeight);
    pNew->SetEnabled(true);
    // Create sends 2028 / 8 back through Dispatch, which must already find
    // the new view stored.
    pNew->Create(hOwner);
}

} // namespace

template <typename View> void ViewManager::CloseFrom(std::unique_ptr<View>& pView)
{
    if (pView == nullptr) return;
    const RECT rc{pView->Left(), pView->Top(), pView->Left() + pView->Width(), pView->Top() + pView->Height()};
    InvalidateRect(m_hOwner, &rc, TRUE);
    if (m_nDispatchDepth > 0) {
        // The moved-from pointer is now null, so Paint, TickClock and routing skip the view at
        // once, while its memory stays valid for the call still running inside it.
        m_closed.push_back(std::move(pView));
    } else {
        pView.reset();
    }
}

ViewManager::ViewManager() = default;
ViewManager::~ViewManager() = default;

ViewManager* ViewManager::GetInstance()
{
    // Built on first use; if allocation fails, the next call tries again.
    if (s_pInstance == nullptr) s_pInstance = new (std::nothrow) ViewManager;
    return s_pInstance;
}

void ViewManager::DestroyInstance()
{
    delete s_pInstance;
    s_pInstance = nullptr;
}

void ViewManager::DispatchToViews(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (s_pInstance != nullptr) s_pInstance->Dispatch(uMsg, wParam, lParam);
}

bool ViewManager::SetOwner(HWND hWnd)
{
    m_hOwner = hWnd;
    if (ProgramController* pController = ProgramController::GetInstance()) {
        pController->SetViewDispatch(&ViewManager::DispatchToViews);
    }
    return true;
}

void ViewManager::OpenView(LPARAM nViewId)
{
    // Ids other than home and popup are ignored, and so is an open while allocation fails.
    if (nViewId == VIEW_ID_HOME) OpenInto(m_pHome, HOME_VIEW_PLACE, m_hOwner);
    if (nViewId == VIEW_ID_POPUP) OpenInto(m_pPopup, POPUP_VIEW_PLACE, m_hOwner);
}

void ViewManager::CloseView(LPARAM nViewId)
{
    if (nViewId == VIEW_ID_HOME) CloseFrom(m_pHome);
    if (nViewId == VIEW_ID_POPUP) CloseFrom(m_pPopup);
}

void ViewManager::Paint(HDC hDC)
{
    if (m_pHome != nullptr) m_pHome->Paint(hDC);
    if (m_pPopup != nullptr) m_pPopup->Paint(hDC);
}

void ViewManager::TickClock(HWND hWnd)
{
    // The popup covers part of the clock: no tick draws over it.
    if (m_pPopup == nullptr && m_pHome != nullptr) m_pHome->TickClock(hWnd);
}

void ViewManager::EnableGiniButton()
{
    if (m_pHome != nullptr) m_pHome->EnableGiniButton();
}

bool ViewManager::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Open, close and invalidate run before routing, so a popup opened here already receives this
    // same message, and a closed one no longer does.
    if (uMsg == WM_USER_VIEW_COMMAND || uMsg == WM_USER_VIEW_NOTIFY) {
        if (wParam == VIEW_OPEN) OpenView(lParam);
        if (wParam == VIEW_CLOSE) CloseView(lParam);
        if (wParam == VIEW_INVALIDATE) InvalidateRect(m_hOwner, reinterpret_cast<const RECT*>(lParam), TRUE);
    }
    ++m_nDispatchDepth;
    if (m_pPopup != nullptr) {
        m_pPopup->HandleMessage(uMsg, wParam, lParam);
    } else if (m_pHome != nullptr) {
        m_pHome->HandleMessage(uMsg, wParam, lParam);
    }
    // Only the outermost call clears m_closed. For example, a click at depth 1 makes the window
    // procedure close the popup through a nested Dispatch at depth 2. The popup is parked, and it
    // is freed only when depth returns to 0.
    if (--m_nDispatchDepth == 0) m_closed.clear();
    return true;
}
