/*
 * Plain rectangle arithmetic for the pop-up window: a default-size rectangle at a kept corner,
 * centring on the owner, a shift into the work area, a minimum size and a usable-rectangle check.
 */
#include "popup/PopupGeometry.h"

#include "dialogs/WindowPlacement.h"

namespace popup {

RECT DefaultRect(const RECT& current, int baseW, int baseH, int extraW, int extraH) {
    return RECT{current.left, current.top, current.left + extraW + baseW, current.top + extraH + baseH};
}

RECT CentredOn(const RECT& rect, const RECT& owner) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Integer halving of the leftover space, e.g. an owner 0..1000 and w 194 give left 403; a
    // wider rect gets a negative offset.
    const int left = owner.left + (owner.right - owner.left - w) / 2;
    const int top = owner.top + (owner.bottom - owner.top - h) / 2;
    return RECT{left, top, left + w, top + h};
}

bool FitRectToWorkArea(RECT* rect, int w, int h, const QMargins& frame, const RECT& work) {
    if (!rect)
        return false;
    // The window that must fit: w x h at the rectangle's corner, with the
    // frame round it.
    const RECT probe{rect->left - frame.left(), rect->top - frame.top(), rect->left + w + frame.right(),
                     rect->top + h + frame.bottom()};
    RECT moved = probe;
    const bool adjusted = placement::ClipRectToWorkArea(&moved, work);
    // Only the probe's shift is applied, so rect keeps its own size even when w x h differs from
    // it.
    const int dx = moved.left - probe.left, dy = moved.top - probe.top;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return adjusted;
}

QSize MinWindowSize(int baseW, int baseH, int extraW, int extraH) {
    return QSize(baseW + extraW, baseH + extraH);
}

bool IsUsableRect(const RECT& r) {
    return r.right > r.left && r.bottom > r.top;
}

}  // namespace popup
