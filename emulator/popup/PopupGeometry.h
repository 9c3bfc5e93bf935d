// The pop-up display's window arithmetic as plain functions: the default
// window, the fit into the work area and the size limits. The window calls
// them with its frame sizes (extraW, extraH: the window beyond the LCD
// picture, which is the tool bar's height here) and the picture's base size
// (194 x 73 at scale 1).
#pragma once

#include <QMargins>
#include <QSize>

#include "platform/PlatformTypes.h"

namespace popup {

// The window of the default size: the LCD picture at scale 1 plus the
// frame, with current's top-left corner.
RECT DefaultRect(const RECT& current, int baseW, int baseH, int extraW, int extraH);

// The same rectangle centred on owner.
RECT CentredOn(const RECT& rect, const RECT& owner);

// Moves rect, its own size kept, so that a window of size w x h at its
// top-left corner, with frame round it (the window manager's), lies inside
// work: left when the right edge is at or beyond work's right edge, then
// right onto work's left edge, then up and down the same way. True when any
// of the four rules applied.
bool FitRectToWorkArea(RECT* rect, int w, int h, const QMargins& frame, const RECT& work);

// The smallest window: the picture at its base size plus the frame.
QSize MinWindowSize(int baseW, int baseH, int extraW, int extraH);

// A saved rectangle worth restoring: not all zero, with a width and a
// height. A rectangle read back as empty or inverted means "none".
bool IsUsableRect(const RECT& r);

}  // namespace popup
