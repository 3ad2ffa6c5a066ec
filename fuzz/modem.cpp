// Any bytes as the modem's copied-data record (9991, two little-endian
// floats): the launcher's handler reads no byte beyond the record, refuses a
// short one and shows an antenna of 0 to 6 bars for any pair of numbers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "shell/copy_data.h"
#include "shell/window_messages.h"
#include "ui/view_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    const HWND hWnd = FuzzWindow();
    // An exact-size copy, so that a read beyond the record is caught.
    std::vector<std::uint8_t> bytes(pData, pData + nSize);
    COPYDATASTRUCT record{WM_CDMA_STATUS_RSP, static_cast<DWORD>(nSize), bytes.data()};
    const int nBefore = g_lastViewNotice.nCount;
    if (OnCopyData(hWnd, &record) != 0) std::abort();
    const bool bShown = g_lastViewNotice.nCount != nBefore;
    if (bShown != (nSize >= MODEM_RECORD_SIZE)) std::abort();
    if (bShown && (g_lastViewNotice.wCode != VIEW_ANTENNA_LEVEL || g_lastViewNotice.lValue < 0 ||
                   g_lastViewNotice.lValue > ANTENNA_LEVEL_MAX))
        std::abort();
    return 0;
}
