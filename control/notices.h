// The driver's notices that the controller shows, and the fixed program and
// window names it acts on. Notices are kept here in UTF-16 and go out as 8-bit
// text in the terminal's code page (949), like every text relayed to a peer.
#pragma once

#include <string>

// Notices; each begins with a line break, which the popup and the call
// program both expect.
constexpr const char16_t* NOTICE_ENNAVI_LOCKED = u"\r\n엔나비 사용이 제한된 상태입니다.";
constexpr const char16_t* NOTICE_GINI_LOCKED = u"\r\n지니 사용이 제한된 상태입니다.";
constexpr const char16_t* NOTICE_DMB_LOCKED = u"\r\nDMB 사용이 제한된 상태입니다.";
constexpr const char16_t* NOTICE_CALL_START_FAILED = u"\r\n콜 프로그램을 실행할 수 없습니다.";
constexpr const char16_t* NOTICE_DMB_START_FAILED = u"\r\nDMB를 실행할 수 없습니다.";
constexpr const char16_t* NOTICE_GINI_START_FAILED = u"\r\n지니를 실행할 수 없습니다.";
constexpr const char16_t* NOTICE_SKNAVI_START_FAILED = u"\r\n티맵나비를 실행할 수 없습니다.";
constexpr const char16_t* NOTICE_SD_CARD_FAILED = u"\r\nSD카드를 인식할 수 없습니다.";

// The message box of a shell that cannot be started, and its caption.
constexpr const char16_t* TEXT_EXPLORER_FAILED = u"explorer excute failed [err:%d]";

// Launch item titles and actions with special handling (exact, case-sensitive).
constexpr const char16_t* ITEM_TITLE_DMB = u"dmb";
constexpr const char16_t* ITEM_TITLE_ENNAVI = u"enNavi";
constexpr const char16_t* ITEM_TITLE_GINI = u"Gini";
constexpr const char16_t* ITEM_ACTION_MESSAGE = u"message";
constexpr const char16_t* ITEM_ACTION_EXECUTE = u"excute";

// Programs and windows named by the controller.
constexpr const char16_t* SHELL_EXE_NAME = u"explorer.exe";
constexpr const char16_t* TASKBAR_CLASS = u"HHTaskBar";
constexpr const char16_t* SETUP_TITLE = u"SETUP";
constexpr const char16_t* VIEWER_TITLE = u"DTViewer";
constexpr const char16_t* DTG_TITLE = u"TavoDTG";
constexpr const char16_t* DTG_PATH = u"\\ResidentFlash\\TavoCall\\TavoDTG.exe";
constexpr const char16_t* REAR_CAMERA_PATH = u"\\Residentflash\\programs\\RearCAM.exe";
constexpr const char16_t* R3_PATH = u"\\SDMMC\\R3Ezuraz.exe";

// Start parameters of the DMB player.
constexpr const char16_t* DMB_PARAM_ICON = u"ICON";
constexpr const char16_t* DMB_PARAM_NORMAL = u"NORMAL";
constexpr const char16_t* DMB_PARAM_TPEG = u"-TPEG";

// The notice as the 8-bit text that ShowNotice takes.
std::string NoticeText(const char16_t* pszNotice);
