#include "shell/copy_data.h"

#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/window_system.h"
#include "settings/launcher_settings.h"
#include "shell/views.h"
#include "shell/window_messages.h"

namespace {

// The lowest signal strength of each level, tested from the top.
constexpr struct {
    float fAbove;
    int nLevel;
} RSSI_LEVELS[] = {{-88.0f, 6}, {-92.0f, 5}, {-97.0f, 4}, {-102.0f, 3}, {-109.0f, 2}, {-120.0f, 1}};

int BaseLevel(float fRssi)
{
    // The modem reports exactly 0.0 when it has no reading.
    if (fRssi == 0.0f) return 0;
    for (const auto& row : RSSI_LEVELS) {
        if (fRssi > row.fAbove) return row.nLevel;
    }
    return 0; // too weak, or not a number
}

int EcioPenalty(float fEcio)
{
    // The modem reports whole decibels; only those exact values cost a bar.
    if (fEcio == -11.0f || fEcio == -12.0f) return 1;
    if (fEcio == -13.0f || fEcio == -14.0f) return 2;
    if (fEcio <= -15.0f) return 3;
    return 0;
}

float ReadFloat(const BYTE* pBytes)
{
    std::uint32_t uBits = static_cast<std::uint32_t>(pBytes[0]) | static_cast<std::uint32_t>(pBytes[1]) << 8 |
                          static_cast<std::uint32_t>(pBytes[2]) << 16 | static_cast<std::uint32_t>(pBytes[3]) << 24;
    float fValue = 0;
    std::memcpy(&fValue, &uBits, sizeof fValue);
    return fValue;
}

void OnModemStatus(HWND hWnd, const BYTE* pBytes)
{
    const int nLevel = AntennaLevel(ReadFloat(pBytes), ReadFloat(pBytes + 4));
    SendMessageW(hWnd, WM_USER_VIEW_NOTIFY, VIEW_ANTENNA_LEVEL, nLevel);
}

void OnCallButton(const BYTE* pBytes, DWORD cbData)
{
    // The text may lack its NUL: a copy with one appended ends it at the
    // record's end.
    std::string strRecord(reinterpret_cast<const char*>(pBytes), cbData);
    const BYTE nButton = pBytes[0];
    const WPARAM wCode = pBytes[1] == 1 ? VIEW_CALL_SHOW : VIEW_CALL_HIDE;
    DispatchToViews(WM_USER_VIEW_NOTIFY, wCode, nButton);
    if (nButton == CALL_BUTTON_TURN) {
        // Stored whether the button is shown or hidden.
        if (LauncherSettings* pSettings = LauncherSettings::GetInstance())
            pSettings->SetNoticeText(strRecord.c_str() + 2);
    }
}

} // namespace

int AntennaLevel(float fRssi, float fEcio)
{
    const int nLevel = BaseLevel(fRssi) - EcioPenalty(fEcio);
    return nLevel < 0 ? 0 : nLevel;
}

LRESULT OnCopyData(HWND hWnd, const COPYDATASTRUCT* pData)
{
    if (pData == nullptr) return 0;
    DWORD cbLayout = 0;
    if (pData->dwData == COPYDATA_CALL_BUTTON) cbLayout = CALL_BUTTON_RECORD_MIN;
    if (pData->dwData == WM_CDMA_STATUS_RSP) cbLayout = MODEM_RECORD_SIZE;
    if (cbLayout == 0) return 0; // a kind of no concern to the launcher
    // A record shorter than its layout is refused rather than read beyond its
    // end; the peer's fault is said on the debug channel.
    if (pData->lpData == nullptr || pData->cbData < cbLayout) {
        NKDbgPrintfW(u"[E] copied-data record %u of %u bytes is shorter than its %u-byte layout; ignored\r\n",
                     static_cast<unsigned>(pData->dwData), static_cast<unsigned>(pData->cbData),
                     static_cast<unsigned>(cbLayout));
        return 0;
    }
    const BYTE* pBytes = static_cast<const BYTE*>(pData->lpData);
    if (pData->dwData == COPYDATA_CALL_BUTTON) {
        OnCallButton(pBytes, pData->cbData);
    } else {
        OnModemStatus(hWnd, pBytes);
    }
    return 0;
}
