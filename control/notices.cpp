/*
 * Converts a UTF-16 notice into the 8-bit text ShowNotice relays.
 */
#include "control/notices.h"

#include "platform/text.h"

std::string NoticeText(const char16_t* pszNotice) { return WideToAnsi(pszNotice); }
