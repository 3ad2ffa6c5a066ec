// Copied-data records that peers send to the launcher's window: the modem's
// signal quality (shown as an antenna of 0 to 6 bars) and the call buttons of
// the home screen with the request-turn notice text.
#pragma once

#include "platform/wintypes.h"

constexpr DWORD CALL_BUTTON_RECORD_MIN = 2;
constexpr DWORD MODEM_RECORD_SIZE = 8;
constexpr int ANTENNA_LEVEL_MAX = 6;

// Bars for a signal strength (dBm) and pilot quality Ec/Io (dB).
int AntennaLevel(float fRssi, float fEcio);

// WM_COPYDATA of the launcher's window; always 0 for the sender.
LRESULT OnCopyData(HWND hWnd, const COPYDATASTRUCT* pData);
