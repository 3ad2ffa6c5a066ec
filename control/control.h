// The program controller: starting, finding, raising and closing the
// terminal's other programs (programs), telling peer programs about volume
// changes and DMB view changes (peers), relaying the driver's notices through
// the call program or the launcher's own popup (notices), running the action
// codes of buttons and the command messages of peers and timers (commands), and
// the presence tests of the lock file and marker folders it acts on (file
// presence).
//
// The view hook: the controller asks the view manager to repaint the volume
// indicator (commands 402 and 403) through a ViewDispatchFn that the shell
// hands to SetViewDispatch. The view manager's buttons call the controller, so
// the controller must not know the view manager; while no hook is set the
// repaint request is skipped. Everything else the controller tells the screens
// goes as messages to the launcher's window (2028 view codes).
#pragma once

#include "control/commands.h"
#include "control/file_presence.h"
#include "control/notices.h"
#include "control/program_controller.h"
