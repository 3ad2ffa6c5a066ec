// Any bytes as the call-button copied-data record (6001: button, shown flag,
// then for the request-turn button a notice text that may lack its NUL): the
// launcher's handler reads no byte beyond the record, refuses a short one and
// keeps no more notice text than the record held.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "settings/launcher_settings.h"
#include "shell/copy_data.h"
#include "shell/window_messages.h"
#include "ui/view_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, size_t nSize)
{
    const HWND hWnd = FuzzWindow();
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    pSettings->m_strNotice.clear();
    std::vector<std::uint8_t> bytes(pData, pData + nSize);
    COPYDATASTRUCT record{COPYDATA_CALL_BUTTON, static_cast<DWORD>(nSize), bytes.data()};
    if (OnCopyData(hWnd, &record) != 0) std::abort();
    if (nSize < CALL_BUTTON_RECORD_MIN || bytes[0] != CALL_BUTTON_TURN) {
        if (!pSettings->m_strNotice.empty()) std::abort();
    } else if (pSettings->m_strNotice.size() > nSize - CALL_BUTTON_RECORD_MIN) {
        std::abort();
    }
    return 0;
}
