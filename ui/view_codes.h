// The view codes (wParam of 2027 and 2028) that the screens act on, beside
// those the controller sends (control/commands.h), and the views' geometry.
#pragma once

#include "control/commands.h"
#include "platform/wintypes.h"

constexpr WPARAM VIEW_ANTENNA_LEVEL = 6;
constexpr WPARAM VIEW_GPS_STATE = 11;
constexpr WPARAM VIEW_LAMP_INDEX = 12;
constexpr WPARAM VIEW_CALL_SHOW = 13;
constexpr WPARAM VIEW_CALL_HIDE = 14;

// Call buttons by the index that 13 and 14 carry.
constexpr LPARAM CALL_BUTTON_RIDE = 0;
constexpr LPARAM CALL_BUTTON_INFO = 1;
constexpr LPARAM CALL_BUTTON_TURN = 2;

// Popup button layouts (view code 9).
constexpr LPARAM POPUP_LAYOUT_OK = 0;
constexpr LPARAM POPUP_LAYOUT_OK_NO = 1;

// Where an element is placed, as configured: x, y, width, height.
struct Place {
    int x;
    int y;
    int nWidth;
    int nHeight;
};

// The views' fixed places.
constexpr Place HOME_VIEW_PLACE = {0, 0, 800, 480};
constexpr Place POPUP_VIEW_PLACE = {61, 62, 678, 356};

constexpr int SCREEN_WIDTH = 800;
constexpr int SCREEN_HEIGHT = 480;

// DrawTextW flags the screens use: single line, vertically centred, and
// left, centred or right.
constexpr UINT TEXT_LEFT_LINE = 36;
constexpr UINT TEXT_CENTRED_LINE = 37;
constexpr UINT TEXT_RIGHT_LINE = 38;
