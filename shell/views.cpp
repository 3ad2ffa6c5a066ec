/*
 * Forwards each message first to the optional observer and then to the view manager, when one
 * exists.
 */
#include "shell/views.h"

#include "ui/view_manager.h"

namespace {

ViewDispatchFn g_pfnViewObserver = nullptr;

} // namespace

void DispatchToViews(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (g_pfnViewObserver != nullptr) g_pfnViewObserver(uMsg, wParam, lParam);
    if (ViewManager* pViews = ViewManager::GetInstance()) pViews->Dispatch(uMsg, wParam, lParam);
}

void SetViewObserver(ViewDispatchFn pfnObserver) { g_pfnViewObserver = pfnObserver; }
