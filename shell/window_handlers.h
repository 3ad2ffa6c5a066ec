// The window procedure's handlers, one file each: creation and tear-down with
// the configuration reload (window_create.cpp), timers, focus, sound and the
// lamp and call-program notifications (window_timers.cpp).
#pragma once

#include "platform/wintypes.h"

LRESULT OnCreate(HWND hWnd);
LRESULT OnDestroy(HWND hWnd);
void OnReloadConfig(HWND hWnd);

LRESULT OnTimer(HWND hWnd, UINT_PTR nId);
void OnSetFocus(HWND hWnd);
void OnKillFocus();
void OnSoundOff();
void OnSoundOn();
// WM_USER_VIEW_NOTIFY codes that the shell acts on before the screens.
void OnLampIndex(HWND hWnd, LPARAM lIndex);
void OnCallProgramStarted(HWND hWnd);

// Command c: HandleCommand (WM_USER_COMMAND, c, 0) of the controller.
void RunCommand(UINT nCode);
