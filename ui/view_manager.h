// ViewManager: the one object through which the window procedure reaches the
// screens. It owns the home view and, while a notice is shown, the popup; it
// paints them (popup over home) and routes messages to the popup while it is
// open, else to the home view.
#pragma once

#include <memory>
#include <vector>

#include "platform/wintypes.h"

class HomeView;
class PopupView;
class Widget;

class ViewManager {
public:
    // Null only when the instance cannot be allocated; the next call tries again.
    static ViewManager* GetInstance();
    // Views still open are deleted without being closed or painted.
    static void DestroyInstance();
    // The controller's view hook: Dispatch of the instance, if there is one.
    static void DispatchToViews(UINT uMsg, WPARAM wParam, LPARAM lParam);

    virtual ~ViewManager();

    // Also hands DispatchToViews to the program controller, whose volume
    // commands ask for the volume indicator's repaint through it.
    bool SetOwner(HWND hWnd);
    void OpenView(LPARAM nViewId);
    void CloseView(LPARAM nViewId);
    void Paint(HDC hDC);
    void TickClock(HWND hWnd);
    void EnableGiniButton();
    bool Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND Owner() const { return m_hOwner; }
    HomeView* Home() const { return m_pHome.get(); }
    PopupView* Popup() const { return m_pPopup.get(); }

private:
    ViewManager();

    template <typename View> void CloseFrom(std::unique_ptr<View>& pView);

    static ViewManager* s_pInstance;
    HWND m_hOwner = nullptr;
    std::unique_ptr<HomeView> m_pHome;
    std::unique_ptr<PopupView> m_pPopup;
    // A view closed while a message is inside it (a click's action can make
    // the window procedure close it re-entrantly) lives on, no longer
    // reachable, until the outermost Dispatch has left it.
    int m_nDispatchDepth = 0;
    std::vector<std::unique_ptr<Widget>> m_closed;
};
