// The launcher's own messages and timers as the window procedure names them.
// The controller's command codes and the private message numbers it shares
// with the shell live in control/commands.h, the view codes in ui/view_codes.h. Every number is what
// peer programs speak: never change one.
#pragma once

#include "control/commands.h"
#include "platform/wintypes.h"
#include "ui/view_codes.h"

// Private messages handled by the shell itself.
constexpr UINT WM_USER_VIEW_EVENT = 2154;
constexpr UINT WM_USER_RELOAD_CONFIG = 2254;
constexpr UINT WM_USER_SOUND_OFF = 4024;
constexpr UINT WM_USER_SOUND_ON = 4025;

// Broadcast codes (wParam) of MMS_MSG_BROADCAST.
constexpr WPARAM MMS_RAISE_LAUNCHER = 1005;
constexpr WPARAM MMS_FORE_LAUNCHER = 1008;
constexpr WPARAM MMS_VOLUME = 1009;
constexpr WPARAM MMS_CALL_PROGRAM = 1013;
constexpr WPARAM MMS_GUIDE_ON = 1016;
constexpr WPARAM MMS_GUIDE_ON_2 = 1017;
constexpr WPARAM MMS_GUIDE_OFF = 1019;
constexpr WPARAM MMS_MENU_ON = 1020;
constexpr WPARAM MMS_MENU_OFF = 1021;

// Broadcast codes (wParam) of ZIZOZUVIDAVIV_MSG_BROADCAST.
constexpr WPARAM ZIZO_CALL_PROGRAM = 1001;
constexpr WPARAM ZIZO_FORE_LAUNCHER = 1014;
constexpr WPARAM ZIZO_RAISE_LAUNCHER = 1015;
constexpr WPARAM ZIZO_MENU_ON = 1314;
constexpr WPARAM ZIZO_MENU_OFF = 1315;

// lParam of WM_POWER_MODE_CHANGE that asks to keep the settings record.
constexpr LPARAM POWER_MODE_SAVE_STATE = 1000;

// Timers of the launcher's window.
constexpr UINT_PTR TIMER_NAV_START = 2;
constexpr UINT_PTR TIMER_CALL_START = 3;
constexpr UINT_PTR TIMER_FOCUS = 4;
constexpr UINT_PTR TIMER_DMB_CHECK = 9;
constexpr UINT_PTR TIMER_DTG_START = 10;
constexpr UINT_PTR TIMER_FORE_LAUNCHER = 11;
constexpr UINT_PTR TIMER_CLOCK = 12;
constexpr UINT_PTR TIMER_NC3_TAKEON = 13;
constexpr UINT_PTR TIMER_HOME_READY = 14;

constexpr UINT NAV_START_MS = 3000;
constexpr UINT CALL_START_MS = 30000;
constexpr UINT FOCUS_MS = 500;
constexpr UINT DMB_CHECK_MS = 60000;
constexpr UINT FORE_LAUNCHER_MS = 3000;
constexpr UINT CLOCK_MS = 1000;
constexpr UINT NC3_TAKEON_MS = 60000;
constexpr UINT HOME_READY_MS = 10000;

// Copied-data record kinds the launcher reads.
constexpr ULONG_PTR COPYDATA_CALL_BUTTON = 6001;
constexpr ULONG_PTR WM_CDMA_STATUS_RSP = 9991;

// The peer command that sets the DMB player's volume.
constexpr UINT DMB_VOLUME_COMMAND = CMD_VOLUME_SET;
