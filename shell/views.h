// The shell's door to the screens: every call reaches the view manager through
// GetInstance (the screens' singleton is made on first use), so a missing
// instance makes the call do nothing.
#pragma once

#include "control/program_controller.h"
#include "platform/wintypes.h"

// Dispatch of the view manager.
void DispatchToViews(UINT uMsg, WPARAM wParam, LPARAM lParam);
// Sees every message the shell hands to the view manager, before it does
// (null: none). Tests watch the shell's side of the screens with it.
void SetViewObserver(ViewDispatchFn pfnObserver);
