// The demo face of a stand-in peer: a full-screen window with the program's
// name and a large "홈" button that hands the screen back to the launcher the
// way a real peer does, with command 106 (bring the launcher to the front).
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr int DEMO_WIDTH = 800;
constexpr int DEMO_HEIGHT = 480;
// The home button, bottom centre.
constexpr RECT DEMO_HOME_BUTTON{300, 330, 500, 450};

void EnableDemo(const std::string& strTitle);
bool IsDemo();
// Paint and touches of the demo window; true when the message was the demo's
// own (its result in *pResult).
bool DemoHandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
