// The screens: ui/ owns the view manager (which views are open, painting,
// message routing), the widget framework (Widget, ButtonBase), picture
// widgets and buttons (ImageWidget, ImageButton), the home screen with its
// status area, and the popup dialog. It draws only through the platform's
// device contexts and talks to the rest of the launcher through messages to
// the launcher's window and the controller's Execute.
#pragma once

#include "ui/home_view.h"
#include "ui/image_button.h"
#include "ui/image_widget.h"
#include "ui/popup_view.h"
#include "ui/view_codes.h"
#include "ui/view_manager.h"
#include "ui/widget.h"
