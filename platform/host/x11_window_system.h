// The X11 windows family: the launcher's own windows, other programs' windows
// reached through the peer protocol (docs/peer-protocol.md), timers, painting
// over a backing surface and message boxes. Everything runs on one thread.
#pragma once

#include <memory>
#include <string>

#include "platform/window_system.h"

// Posting to this handle reaches every top-level window of the terminal that
// speaks the peer protocol (the launcher's own windows included).
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));

// Connects to the display named by DISPLAY. Null, with the reason in *pError,
// when no X server answers.
std::unique_ptr<IWindowSystem> CreateX11WindowSystem(std::string* pError);

// How the message now being handled by a window procedure came: "post", "send"
// or "notify" when another program delivered it, "local" when this process
// produced it (its own posts and sends, timers, paint, input, creation).
const char* CurrentMessageHow();

// Geometry of the message box, for touch: the box is centred on the screen and
// its buttons sit on its bottom edge.
constexpr int MESSAGE_BOX_WIDTH = 480;
constexpr int MESSAGE_BOX_HEIGHT = 240;
constexpr int MESSAGE_BOX_BUTTON_WIDTH = 120;
constexpr int MESSAGE_BOX_BUTTON_HEIGHT = 48;
constexpr int MESSAGE_BOX_BUTTON_GAP = 20;
constexpr int MESSAGE_BOX_BUTTON_MARGIN = 16;

// A send to another program without a time-out of its own waits at most this
// long: the terminal's programs answer within milliseconds, and a program that
// hangs must not freeze the launcher.
constexpr unsigned SEND_WAIT_LIMIT_MS = 5000;

// The most bytes one copied-data record may carry. The terminal's records are
// a few bytes long; the bound keeps a sender from making a receiver read
// without end. Larger sends are refused on both sides.
constexpr unsigned COPYDATA_MAX_BYTES = 1024 * 1024;
