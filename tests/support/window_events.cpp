/*
 * Gives readable names for Delivery kinds, a GoogleTest printer for WindowEvent so failed
 * expectations show each event compactly, and the answer an unscripted message box returns.
 */
#include "tests/support/window_events.h"

#include <ostream>

#include "platform/text.h"

const char* DeliveryName(Delivery how)
{
    switch (how) {
    case Delivery::Post:
        return "post";
    case Delivery::Send:
        return "send";
    case Delivery::Notify:
        return "notify";
    case Delivery::SendTimeout:
        return "send-timeout";
    case Delivery::Timer:
        return "timer";
    case Delivery::Paint:
        return "paint";
    case Delivery::System:
        return "system";
    case Delivery::Show:
        return "show";
    case Delivery::Foreground:
        return "foreground";
    }
    // A value outside the enum falls through the switch and prints as "?".
    return "?";
}

void PrintTo(const WindowEvent& event, std::ostream* pOut)
{
    *pOut << "{" << DeliveryName(event.how);
    // For Show events wParam holds the show command.
    if (event.how == Delivery::Show) *pOut << " cmd " << event.wParam;
    // Message parameters are printed only for events that are messages, not for show, foreground
    // and similar events.
    if (event.IsMessage()) {
        *pOut << " msg " << event.uMsg << " wParam " << event.wParam << " lParam " << event.lParam;
    }
    if (event.bCopyData) *pOut << " kind " << event.dwData << " bytes " << event.data.size();
    // Only unanswered events are marked, which keeps the common case short.
    if (!event.bAnswered) *pOut << " unanswered";
    *pOut << " t " << event.dwTime << " #" << event.nSeq << "}";
}

int DefaultMessageBoxAnswer(UINT uType)
{
    // Only the button-set bits are looked at, so icon and other flags do not change the answer;
    // MB_YESNO | MB_ICONQUESTION still gives IDYES.
    switch (uType & 0x0F) {
    case 2:
        return 3; // abort / retry / ignore: abort
    case 3:       // yes / no / cancel
    case MB_YESNO:
        return IDYES;
    case 5:
        return 4; // retry / cancel: retry
    default:
        return IDOK; // OK, OK / cancel
    }
}
