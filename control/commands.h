// Message numbers, view codes and command codes that the controller receives
// and sends. They are the wire protocol with the peer programs: never change a
// number. The shell's window procedure routes the launcher's private messages
// by these names too.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// Private messages of the launcher's window.
constexpr UINT WM_USER_LCD_REDRAW = 1128;
constexpr UINT WM_USER_DMBVIEW_EXEC = 1156;
constexpr UINT WM_USER_DMBVIEW_MODE = 1157;
constexpr UINT WM_USER_COMMAND = 1324;
constexpr UINT WM_USER_EXT_COMMAND = 2025;
constexpr UINT WM_USER_LAUNCHER_COMMAND = 2026;
constexpr UINT WM_USER_VIEW_COMMAND = 2027;
constexpr UINT WM_USER_VIEW_NOTIFY = 2028;
constexpr UINT WM_USER_DEVICE_CHANGE = 2152;
constexpr UINT WM_STORAGE_NOTIFY = 49162;

// Messages to peer programs.
constexpr UINT WM_PEER_VOLUME = 1325;        // to SKNavi, DMB player, SETUP
constexpr UINT WM_PEER_MODEM_EXIT = 2119;    // to TavoModem, TavoMeter
constexpr UINT WM_CALL_COMMAND = 3036;       // to TavoCall (actions 121, 122)
constexpr UINT WM_CALL_REQUEST = 3040;       // to TavoCall (action 123)
constexpr UINT WM_CALL_DMBVIEW_MODE = 49161; // to TavoCall, fixed like 49162

constexpr WPARAM PEER_VOLUME_CODE = 803;
constexpr WPARAM PEER_SKNAVI_FRONT_CODE = 505;
constexpr WPARAM CALL_DMBVIEW_MODE_CODE = 52;

// Copied-data record kinds.
constexpr ULONG_PTR RECORD_GINI_VOLUME = 1069;
constexpr ULONG_PTR RECORD_CALL_NOTICE = 9006;

// Peers send 32-bit values: the upper half of a wider message parameter
// (WPARAM or LPARAM) carries nothing.
constexpr int AsInt(std::uintptr_t uParam) { return static_cast<int>(static_cast<DWORD>(uParam)); }

// The bound on every wait for another program.
constexpr UINT PEER_SEND_TIMEOUT_MS = 5000;

// View codes of 2027 and 2028 that the controller sends.
constexpr WPARAM VIEW_OPEN = 2;
constexpr WPARAM VIEW_CLOSE = 3;
// Sent to the launcher's own window, but no view acts on them: 4 before the
// launcher is raised by command 103 and when the SD card fails, 5 before the
// call program is started by command 102.
constexpr WPARAM VIEW_UNHANDLED_4 = 4;
constexpr WPARAM VIEW_UNHANDLED_5 = 5;
constexpr WPARAM VIEW_POPUP_TEXT = 7;
constexpr WPARAM VIEW_INVALIDATE = 8;
constexpr WPARAM VIEW_POPUP_LAYOUT = 9;
constexpr WPARAM VIEW_CALL_STARTED = 120;
constexpr LPARAM VIEW_ID_HOME = 1000;
constexpr LPARAM VIEW_ID_POPUP = 1001;

// Action codes of Execute (0 to LAST_LAUNCH_INDEX are launch item indexes).
constexpr UINT LAST_LAUNCH_INDEX = 100;
constexpr int ACTION_MUTE_TOGGLE = 113;
constexpr int ACTION_CALL_PROGRAM = 114;
constexpr int ACTION_EXIT_TO_DESKTOP = 115;
constexpr int ACTION_POPUP_OK = 117;
constexpr int ACTION_POPUP_NO = 118;
constexpr int ACTION_CALL_RIDE = 121;
constexpr int ACTION_CALL_INFO = 122;
constexpr int ACTION_CALL_TURN = 123;

// Command codes of 1324, 2025 and 2026.
constexpr UINT CMD_CALL_PROGRAM = 102;
constexpr UINT CMD_RAISE_LAUNCHER = 103;
constexpr UINT CMD_FORE_LAUNCHER = 106;
constexpr UINT CMD_NOTIFY_VOLUME_IF_0 = 107;
constexpr UINT CMD_DMB_START = 301;
constexpr UINT CMD_DMB_KEEP = 302;
constexpr UINT CMD_VOLUME_SET = 401;
constexpr UINT CMD_VOLUME_UP = 402;
constexpr UINT CMD_VOLUME_DOWN = 403;
constexpr UINT CMD_NOTIFY_VOLUME = 404;
constexpr UINT CMD_REAR_CAMERA = 410;
constexpr UINT CMD_VOLUME_SET_ALL = 3405;
constexpr UINT CMD_SAVE_STATE = 3505;
constexpr UINT CMD_NAV_START = 9000;
constexpr UINT CMD_EXIT_TO_DESKTOP = 9001;
constexpr UINT CMD_DTG_START = 9002;
constexpr UINT CMD_VIEWER_CLOSE = 9003;
constexpr UINT CMD_R3_START = 9900;

// 2152 and 49162 events that mean the SD card cannot be read.
constexpr WPARAM DEVICE_CHANGE_SD_EVENT = 32772;
constexpr LPARAM DEVICE_CHANGE_SD_FAILED = 100;

// The volume indicator of the home screen (left, top, right, bottom), repainted
// by the volume step commands.
inline constexpr RECT g_rcVolumeIndicator = {522, 0, 661, 88};

// Command 9003 looks for the viewer this many times, 300 ms apart.
constexpr int VIEWER_CLOSE_ATTEMPTS = 10;
constexpr DWORD VIEWER_CLOSE_WAIT_MS = 300;
