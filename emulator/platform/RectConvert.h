// The settings' and messages' four-integer rectangle (right and bottom
// exclusive) to and from Qt's.
#pragma once

#include <QRect>

#include "platform/PlatformTypes.h"

namespace platform {

inline RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

inline QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace platform
