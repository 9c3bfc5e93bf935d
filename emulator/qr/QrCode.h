// The QR window's plain parts, which need no window: the code's square of
// dots taken from the LCD pixel buffer, the code's text and what a click on
// it may open, and the window's size arithmetic.
//
// The firmware draws the code on its LCD and hands the code's text (a web
// address, 8-bit text in the Japanese code page) to the host; the program
// contains no QR encoder. The window shows the square of N x N dots (N = 58
// for type 3, 61 for type 11) black on white at an integer zoom z, with 40
// pixels of white round it, so its client area below the tool bar is
// (80 + N z) pixels square.
#pragma once

#include <QImage>
#include <QMargins>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/PlatformTypes.h"

namespace qr {

// White on each side of the code, in window pixels.
inline constexpr int kMargin = 40;
// The code types the firmware announces.
inline constexpr int kType3 = 3;
inline constexpr int kType11 = 11;

// The side N of the code's square in LCD dots: 58 for type 3, 61 for any
// other type.
int CodeSize(int type);

// The code's square, N x N: the dots of the LCD pixel buffer (256 x 64
// bytes, values 0-3) from row 2 and column 64, every non-zero dot (grey or
// black) black, every zero dot white.
QImage CodeImage(const uint8_t* pixels, int n);

// --- The text --------------------------------------------------------------

// The code's text as the window keeps it: length bytes of CP932 text (up to
// a NUL, when one comes first) as wide text; nullopt when the bytes are not
// CP932 (a text that cannot be converted).
std::optional<QString> DecodeText(const char* text, size_t length);

// What a click on the code opens: the text itself when, parsed strictly, it
// is one absolute http or https address with a host (no blank, no control
// character, nothing before or after it); nullopt for anything else (other
// schemes, relative addresses, a text with arguments after a blank, an empty
// text, no text). The address goes to the user's browser through the URL
// seam as one argument: no shell and no file is involved.
std::optional<QString> AddressToOpen(const std::optional<QString>& text);

// --- Sizes and zoom --------------------------------------------------------
// cw and ch are the window's size less its frame, the tool bar and the two
// margins: the room for the code.

// The zoom for a code area of cw x ch pixels: with one of them 0, the other
// one divided by n; with both positive, the smaller (useSmaller) or the
// larger of cw / n and ch / n. 0 when there is none: a negative size, both
// below 1, or a size below one code.
int ZoomFromSize(int cw, int ch, int n, bool useSmaller);

// The zoom at the end of a sizing drag from zoom: when the smaller of the
// two fits keeps the zoom (one side was enlarged), the larger fit decides;
// when it changes the zoom, the smaller decides; 1 when neither gives one.
int ZoomAfterDrag(int cw, int ch, int n, int zoom);

// The zoom of a window resized outside a drag: zoom when its code area is
// exactly n x zoom square, else the smaller side divided by n (at least 1).
int ZoomOfWindow(int cw, int ch, int n, int zoom);

// The largest zoom whose window (code, margins, tool bar of height top and
// the window manager's frame) fits a work area of size work; zoom when not
// even zoom 1 fits.
int FitZoom(QSize work, int n, int top, const QMargins& frame, int zoom);

// The largest window the user may size to: maxTrack with the side that
// allows the larger zoom cut to the other side's zoom, so the window stays
// square round the code. extraW and extraH are the window beyond the code.
QSize MaxTrackSize(QSize maxTrack, int n, int extraW, int extraH);

// The window of size window (without its frame) beside its owner, whose
// rectangle with the frame is ownerFrame, on a screen screenWidth pixels
// wide: on the owner's left when there is more room there, else on its
// right, one pixel apart, frame tops level. frame is the window manager's
// frame round the new window. A screen width of 10 or less counts as 20
// pixels wider.
RECT BesideOwnerRect(const RECT& ownerFrame, int screenWidth, QSize window, const QMargins& frame);

}  // namespace qr
